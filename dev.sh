#!/usr/bin/env bash
# Sets up what Vossik needs on Debian or Ubuntu, builds it, then starts it or checks it.
#   ./dev.sh run          build and start Vossik
#   ./dev.sh test         build and run every test
#   ./dev.sh check        the tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
#                         a bounded run of every fuzz target, and the real-map check
#   ./dev.sh fuzz [RUNS]  a long fuzz run: RUNS inputs a target (10,000,000 by default)
#   ./dev.sh package      build the Debian package, validate it, install it, start it, remove it
#   ./dev.sh bench [--small] [FOLDER]
#                         time the file commands against copying the same file (FOLDER needs ~1 GiB)
#   ./dev.sh windows-test build the storage layer, vossik-cli.exe and their tests for Windows with
#                         MinGW-w64, run the tests under wine as an ordinary user, and check that
#                         vossik-cli.exe does to real maps byte for byte what vossik-cli does
#   ./dev.sh windows      build Qt for Windows once (up to 45 minutes), then Vossik for Windows,
#                         run every test under wine, and pack the zip and the installer
#   ./dev.sh web          build the page in the browser into build-web/site/, pack
#                         build-web/vossik-VERSION-web.zip and serve it at http://127.0.0.1:8080/
#   ./dev.sh web-test [--engines chromium,firefox,webkit] [--bench] [--screenshots FOLDER]
#                         build the page, run the tests compiled to WebAssembly under node, and
#                         drive the page in Chromium, Firefox and WebKit against vossik-cli
set -euo pipefail
cd "$(dirname "$0")"

packages=(g++ make cmake qt6-base-dev libgtest-dev libcli11-dev nlohmann-json3-dev fonts-dejavu-core pkg-config
          libfuse3-dev)
fuzz_packages=(clang libclang-rt-14-dev fuse3 strace)
package_packages=(dpkg-dev file desktop-file-utils appstream lintian libxml2-utils)
windows_packages=(g++-mingw-w64-x86-64-posix wine wine64 googletest)
qt_windows_packages=(dpkg-dev ninja-build zip nsis)
web_packages=(emscripten googletest zip)
web_test_packages=(chromium chromium-driver firefox-esr webkit2gtk-driver xvfb python3-selenium python3-websocket)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j 2
}

# The page: the libraries compiled with Debian's emscripten, the page's own files
# beside the module, and the zip of them. Prints what a server sends, compressed.
build_web() {
  # Debian's emscripten finds its optimizer's acorn here, whichever node runs it.
  export NODE_PATH=/usr/share/nodejs
  emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-web -j 2
  local version
  version=$(sed -n 's/^project(Vossik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  rm -f "build-web/vossik-$version-web.zip"
  (cd build-web/site && zip -qr9 "../vossik-$version-web.zip" .)
  local total=0 size f
  for f in build-web/site/*; do
    size=$(gzip -9c "$f" | wc -c)
    total=$((total + size))
  done
  echo "web: build-web/site/ and build-web/vossik-$version-web.zip; $total bytes gzip-compressed"
}

build_fuzzers() {
  CXX=clang++ cmake -S . -B build-fuzz -DVOSSIK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-fuzz -j 2
  rm -rf build-fuzz/seeds
  tests/fuzz/make-seeds.sh build-fuzz/seeds
}

# wine as an ordinary user (as_windows_user), with its prefix in the build folder.
source tests/windows/wine-user.sh

# Builds for Windows into build-windows/NAME with the given options, and makes the
# prefix wine runs in: once, before anything is compared, as a fresh one has its own
# things to say.
build_windows() {
  local dir=build-windows/$1 toolchain=()
  shift
  [ -f "$dir/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/windows-x64.cmake)
  cmake -S . -B "$dir" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$dir" -j 2
  mkdir -p "$wine_home"
  [ "$(id -u)" -ne 0 ] || chown 65534:65534 "$wine_home"
  as_windows_user wineboot --init >/dev/null 2>&1
  as_windows_user wineserver --wait
}

# Qt for Windows, built once from Debian's own qt6-base source (the same version as the
# host's Qt, whose moc, uic and rcc it uses) into the user's cache, keyed by its
# version and options: only what Vossik uses, as DLLs, which keeps Qt's LGPL simple.
qt_version=6.4.2
qt_options=(-DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DINPUT_opengl=no -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF
  # Debian's source lacks the Wintab header that tablet events need.
  -DFEATURE_tabletevent=OFF)
qt_prefix=${XDG_CACHE_HOME:-$HOME/.cache}/vossik/qt-$qt_version-windows-$(printf '%s\n' "$qt_version" "${qt_options[@]}" | sha1sum | cut -c1-10)
qt_host=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
mingw_runtime=(/usr/lib/gcc/x86_64-w64-mingw32/12-posix/{libstdc++-6,libgcc_s_seh-1}.dll
               /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll)

# Puts beside the programs in a folder the DLLs and plugins they need, as Windows
# looks for them there (and the cache may be out of the test user's reach).
deploy_windows() {
  local dir=$1
  shift
  mkdir -p "$dir/platforms" "$dir/styles"
  for module in Core Gui Widgets "$@"; do cp "$qt_prefix/bin/Qt6$module.dll" "$dir/"; done
  cp "$qt_prefix/plugins/platforms/qwindows.dll" "$dir/platforms/"
  cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$dir/styles/"
  cp "${mingw_runtime[@]}" "$dir/"
}

build_qt_for_windows() {
  [ -f "$qt_prefix/built" ] && { echo "windows: Qt $qt_version from $qt_prefix"; return; }
  local work apt
  work=$(mktemp -d)
  # A source list of this script's own, so that the machine's apt lists stay as they were.
  mkdir -p "$work/apt/lists/partial" "$work/apt/parts" "$work/apt/cache"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
    >"$work/apt/parts/qt-source.list"
  apt=(apt-get -qq -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/apt/parts"
       -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache")
  "${apt[@]}" update
  (cd "$work" && "${apt[@]}" source --download-only qt6-base 2>/dev/null)
  dpkg-source -x "$work"/qt6-base_"$qt_version"*.dsc "$work/src" >/dev/null
  cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/windows-x64.cmake" \
    -DVOSSIK_WINDOWS_RUNTIME_DLLS=ON "${qt_host[@]}" -DCMAKE_INSTALL_PREFIX="$qt_prefix" -DCMAKE_BUILD_TYPE=Release \
    "${qt_options[@]}" >"$work/configure.log"
  cmake --build "$work/build" --parallel 2
  cmake --install "$work/build" >/dev/null
  cp -r "$work/src/LICENSES" "$qt_prefix/"
  touch "$qt_prefix/built"
  rm -rf "$work"
}

# The zip and the installer: both programs, Qt's DLLs and the plugins Vossik uses,
# the MinGW runtime, README, LICENSE and the licences of Qt.
pack_windows() {
  local version stage files
  version=$(sed -n 's/^project(Vossik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  stage=build-windows/vossik-$version
  rm -rf "$stage" build-windows/vossik-*-windows-x64.zip build-windows/vossik-*-setup.exe
  mkdir -p "$stage/licenses/qt"
  cp build-windows/desktop/vossik.exe build-windows/desktop/vossik-cli.exe "$stage/"
  deploy_windows "$stage"
  x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll
  cp README.md "$stage/README.md"
  cp LICENSE "$stage/LICENSE.txt"
  cp "$qt_prefix"/LICENSES/{LGPL-3.0-only,GPL-3.0-only,GPL-2.0-only,Qt-GPL-exception-1.0}.txt "$stage/licenses/qt/"
  (cd build-windows && zip -qr9 "vossik-$version-windows-x64.zip" "vossik-$version")
  # The uninstaller removes what the installer put there, and nothing else.
  files=build-windows/uninstall-files.nsh
  (cd "$stage" && find . -type f | sed 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|') >"$files"
  (cd "$stage" && find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|') >>"$files"
  makensis -V2 -DVERSION="$version" -DSTAGE="$PWD/$stage" -DFILES="$PWD/$files" \
    -DICON="$PWD/packaging/icons/vossik.ico" -DOUTFILE="$PWD/build-windows/vossik-$version-setup.exe" \
    packaging/windows/vossik.nsi
  ls -l build-windows/vossik-"$version"-windows-x64.zip build-windows/vossik-"$version"-setup.exe
}

case "${1:-}" in
  run)
    install_missing "${packages[@]}"
    build
    exec ./build/vossik
    ;;
  test)
    install_missing "${packages[@]}"
    build
    cd build
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j 2
    ;;
  check)
    install_missing "${packages[@]}" "${fuzz_packages[@]}"
    cmake -S . -B build-asan -DVOSSIK_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build-asan -j 2
    (cd build-asan && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
       UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j 2)
    build_fuzzers
    tests/fuzz/run-targets.sh 1000000 1000000 20000
    if [ -d ../shared/corpus/maps ]; then
      build-fuzz/tests/fuzz/CorpusCheck ../shared/corpus/maps
      tests/cli/corpus.sh ../shared/corpus/maps
      tests/cli/power-cut-on-fuse.sh ../shared/corpus/maps
    else
      echo "No ../shared/corpus/maps here: the real-map check is skipped."
    fi
    ;;
  fuzz)
    install_missing "${packages[@]}" "${fuzz_packages[@]}"
    build_fuzzers
    runs=${2:-10000000}
    tests/fuzz/run-targets.sh "$runs" "$runs" $((runs / 100))
    ;;
  bench)
    install_missing "${packages[@]}"
    build
    shift
    build/vossik-bench "$@"
    ;;
  package)
    install_missing "${packages[@]}" "${package_packages[@]}"
    build
    tests/packaging/check-package.sh
    ;;
  windows-test)
    install_missing "${packages[@]}" "${windows_packages[@]}"
    build
    build_windows cli
    tests/windows/run-tests.sh build-windows/cli core_tests commands_tests savedgame_tests storage_tests
    if [ -d ../shared/corpus/maps ]; then
      tests/windows/compare-cli.sh ../shared/corpus/maps
    else
      echo "No ../shared/corpus/maps here: vossik-cli.exe is not compared on real maps."
    fi
    ;;
  windows)
    install_missing "${packages[@]}" "${windows_packages[@]}" "${qt_windows_packages[@]}"
    build_qt_for_windows
    build_windows desktop -DVOSSIK_WINDOWS_RUNTIME_DLLS=ON -DVOSSIK_QT_PREFIX="$qt_prefix" "${qt_host[@]}"
    deploy_windows build-windows/desktop/tests Test
    # The window tests run headless, on Qt's offscreen platform.
    cp "$qt_prefix/plugins/platforms/qoffscreen.dll" build-windows/desktop/tests/platforms/
    tests/windows/run-tests.sh build-windows/desktop core_tests commands_tests savedgame_tests storage_tests ui_tests
    pack_windows
    ;;
  web)
    install_missing "${web_packages[@]}"
    build_web
    echo "Serving the page at http://127.0.0.1:8080/ (Ctrl-C stops it)"
    cd build-web/site
    exec /usr/bin/python3 -m http.server 8080 --bind 127.0.0.1
    ;;
  web-test)
    install_missing "${packages[@]}" "${web_packages[@]}" "${web_test_packages[@]}"
    build
    build_web
    (cd build-web && ctest --output-on-failure)
    # Debian's python, which has Debian's selenium.
    maps=()
    if [ -d ../shared/corpus/maps ]; then
      maps=(--maps ../shared/corpus/maps)
    else
      echo "No ../shared/corpus/maps here: the page is not tried on real maps."
    fi
    /usr/bin/python3 tests/web/PageTest.py build-web/site build/vossik-cli build/tests/editor-replay "${maps[@]}" "${@:2}"
    ;;
  *)
    echo "usage: $0 run|test|check|fuzz [RUNS]|package|bench [--small] [FOLDER]|windows-test|windows|web|web-test [--engines LIST] [--bench] [--screenshots FOLDER]" >&2
    exit 2
    ;;
esac
