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
#   ./dev.sh web-test     build the page, run the tests compiled to WebAssembly under node, and
#                         drive the page in headless Chromium against vossik-cli
set -euo pipefail
cd "$(dirname "$0")"

packages=(g++ make cmake qt6-base-dev libgtest-dev libcli11-dev nlohmann-json3-dev fonts-dejavu-core pkg-config
          libfuse3-dev)
fuzz_packages=(clang libclang-rt-14-dev fuse3 strace)
package_packages=(dpkg-dev file desktop-file-utils appstream lintian libxml2-utils)
windows_packages=(g++-mingw-w64-x86-64-posix wine wine64 googletest)
qt_windows_packages=(dpkg-dev ninja-build zip nsis)
web_packages=(emscripten googletest zip)
web_test_packages=(chromium chromium-driver python3-selenium)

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

# Runs each fuzz target for its number of inputs; a failed property stops with its input saved.
fuzz_runs() {
  local walks=$1 others=$2 savedgame=$3
  for target in LoadWalk EditWalk RemovalWalk BlockReaders SavedGame NumberEntry Title; do
    local runs=$others
    case $target in *Walk) runs=$walks ;; SavedGame) runs=$savedgame ;; esac
    mkdir -p "build-fuzz/corpus/$target"
    echo "fuzz $target: $runs runs"
    if ! "build-fuzz/tests/fuzz/Fuzz$target" -runs="$runs" -artifact_prefix="build-fuzz/" \
        "build-fuzz/corpus/$target" "build-fuzz/seeds/$target" > "build-fuzz/$target.log" 2>&1; then
      tail -n 40 "build-fuzz/$target.log"
      echo "fuzz $target failed"
      exit 1
    fi
    grep -E '^Done' "build-fuzz/$target.log"
  done
}

# vossik-cli over copies of real maps: each takes a set, holds it, and gives back
# its own bytes (less any ALOW it had) when the set is taken out again.
corpus_cli() {
  local cli=build/vossik-cli work maps first
  cmake --build build -j 2 --target vossik-cli >/dev/null
  work=$(mktemp -d)
  cp "$1"/*.pud "$work"/
  maps=("$work"/*.pud)
  for map in "${maps[@]}"; do cp "$map" "$map.clean"; done
  "$cli" remove "${maps[@]/%/.clean}" >/dev/null
  first=${maps[0]}
  "$cli" edit "$first" --section "Allowed Units/Buildings" --player 1 --deny Footman >/dev/null
  "$cli" export "$first" "$work/set.vsk" >/dev/null
  "$cli" apply "$work/set.vsk" "${maps[@]}" >/dev/null
  for map in "${maps[@]}"; do
    "$cli" diff "$work/set.vsk" "$map" >/dev/null || { echo "corpus: $map does not hold the set"; exit 1; }
  done
  "$cli" remove "${maps[@]}" >/dev/null
  "$cli" apply --dry-run "$work/set.vsk" "${maps[@]}" >/dev/null
  for map in "${maps[@]}"; do
    cmp -s "$map" "$map.clean" || { echo "corpus: $map is not its own bytes again"; exit 1; }
  done
  echo "corpus: vossik-cli applied, checked and removed a set on ${#maps[@]} maps"
  rm -rf "$work"
}

# vossik-cli's saves on a FUSE file system that keeps a file's bytes in memory until
# the file is synced (build/tests/vossik-lazyfs), its backing folder being what a
# power cut leaves: killed at every call that can change what is on disk, each file
# holds its old or its new bytes, or a copy of the old ones stands beside it; once
# vossik-cli has said "written", the new ones.
lazyfs_cli() {
  local fs=$PWD/build/tests/vossik-lazyfs cli=$PWD/build/vossik-cli work first line call count n cases=0 fs_pid
  if [ ! -e /dev/fuse ] || [ ! -x "$fs" ] || ! command -v strace >/dev/null; then
    echo "lazyfs: no /dev/fuse, vossik-lazyfs or strace here: the power-cut run on FUSE is skipped"
    return
  fi
  cmake --build build -j 2 --target vossik-cli vossik-lazyfs >/dev/null
  work=$(mktemp -d)
  mkdir "$work/start" "$work/mnt"
  find "$1" -maxdepth 1 -name '*.pud' | sort | head -n 8 | xargs -I{} cp {} "$work/start/"
  chmod u+w "$work"/start/*
  first=$(find "$work/start" -name '*.pud' | sort | head -n 1)
  ln "$first" "$work/start/second-name.pud"  # written in place
  head -c 600 /dev/urandom >"$work/start/game.sav"
  "$cli" export "$first" "$work/start/set.vsk" >/dev/null 2>&1
  "$cli" edit "$work/start/set.vsk" --section 1 --player 1 --deny Footman >/dev/null
  first=$(basename "$first")
  local calls=openat,close,write,pwrite64,fsync,fdatasync,syncfs,renameat2,linkat,unlinkat,ftruncate,fchmod,fchown,copy_file_range
  # A fresh disk holding the start, mounted; and the power cut: unmounted, its memory gone.
  mount_fresh() {
    rm -rf "$work/disk" && cp -a "$work/start" "$work/disk"
    "$fs" "$work/disk" "$work/mnt" &
    fs_pid=$!
    until mountpoint -q "$work/mnt"; do sleep 0.01; done
  }
  power_cut() {
    fusermount3 -u "$work/mnt"
    wait "$fs_pid"
  }
  # Each file holds its old or its new bytes (only the new ones after "written"), or
  # a copy of the old ones stands.
  check_disk() {
    local f name
    for f in "$work"/expected/* "$work"/start/*; do
      name=$(basename "$f")
      cmp -s "$work/disk/$name" "$work/expected/$name" 2>/dev/null && continue
      [ -z "${2:-}" ] || { echo "lazyfs: $1: $name lost its new bytes, though vossik-cli said written"; exit 1; }
      [ ! -e "$work/start/$name" ] && [ ! -e "$work/disk/$name" ] && continue
      cmp -s "$work/disk/$name" "$work/start/$name" 2>/dev/null && continue
      cmp -s "$work/disk/.$name.original" "$work/start/$name" 2>/dev/null && continue
      echo "lazyfs: $1: $name holds neither its old nor its new bytes, and no copy stands"
      exit 1
    done
  }
  while IFS= read -r line; do
    rm -rf "$work/expected" && cp -a "$work/start" "$work/expected"
    (cd "$work/expected" && eval "\"\$cli\" $line" >/dev/null 2>&1)
    mount_fresh
    (cd "$work/mnt" && eval "strace -f -qq -o \"\$work/calls\" -e trace=\$calls \"\$cli\" $line" >/dev/null 2>&1)
    power_cut
    check_disk "$line" final
    while read -r count call; do
      for ((n = 1; n <= count; n++)); do
        mount_fresh
        (cd "$work/mnt" &&
          eval "strace -f -qq -o /dev/null -e trace=\$call -e inject=\$call:signal=SIGKILL:when=\$n \"\$cli\" $line" \
            >/dev/null 2>&1) || true
        power_cut
        check_disk "$line, killed at $call #$n"
        cases=$((cases + 1))
      done
    done < <(grep -oE '^[0-9]+ +[a-z0-9_]+\(' "$work/calls" | awk '{print $2}' | tr -d '(' | sort | uniq -c)
  done <<EOF
apply set.vsk *.pud game.sav
remove *.pud
edit $first --section "Allowed Spells" --player 2 --deny Blizzard
edit second-name.pud --section 1 --player 3 --deny Footman
export $first new.vsk
EOF
  echo "lazyfs: vossik-cli killed at each of $cases calls on FUSE left every file old, new or copied; each run that said written left the new"
  rm -rf "$work"
}

# wine as an ordinary user, as Windows players run Vossik: root's wine lets a program
# write a read-only file. Its prefix lives in the build folder.
wine_home=$PWD/build-windows/wine-home
as_windows_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups \
      env HOME="$wine_home" WINEPREFIX="$wine_home/prefix" WINEDEBUG=-all "$@"
  else
    env WINEPREFIX="$wine_home/prefix" WINEDEBUG=-all "$@"
  fi
}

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

# Runs the Windows test programs of a build under wine.
windows_tests() {
  local dir=$1 t
  shift
  for t in "$@"; do
    echo "windows: $t"
    (cd "$dir/tests" && as_windows_user wine ./$t.exe --gtest_brief=1) ||
      { echo "windows: $t failed"; exit 1; }
  done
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

# Runs each command given on stdin (one a line, its words split as the shell splits
# them) with vossik-cli in one copy of the maps and with vossik-cli.exe under wine in
# another, and fails at the first whose exit status, lines or files differ.
compare_cli() {
  local maps=$1 work line side status first
  work=$(mktemp -d)
  chmod 755 "$work"  # for the ordinary user wine runs as
  first=$(ls "$maps"/*.pud | head -n 1)
  for side in linux windows; do
    mkdir "$work/$side"
    cp "$maps"/*.pud "$work/$side/"
    # Names in other scripts, and with a blank.
    cp "$first" "$work/$side/Kärte ü.pud"
    cp "$first" "$work/$side/地图.pud"
    chmod u+w "$work/$side"/*.pud
  done
  [ "$(id -u)" -ne 0 ] || chown -R 65534:65534 "$work/windows"
  local cli=$PWD/build/vossik-cli exe=$PWD/build-windows/cli/vossik-cli.exe count=0
  while IFS= read -r line; do
    status=0; (cd "$work/linux" && eval "\"\$cli\" $line" >../linux.out 2>../linux.err) || status=$?
    echo "exit $status" >>"$work/linux.out"
    status=0; (cd "$work/windows" && eval "as_windows_user wine \"\$exe\" $line" >../windows.out 2>../windows.err) || status=$?
    echo "exit $status" >>"$work/windows.out"
    # Windows ends a line of text with CR LF.
    sed -i 's/\r$//' "$work/windows.out" "$work/windows.err"
    if ! cmp -s "$work/linux.out" "$work/windows.out" || ! cmp -s "$work/linux.err" "$work/windows.err"; then
      echo "windows: vossik-cli $line: the Windows program says otherwise:"
      diff "$work/linux.out" "$work/windows.out" || true
      diff "$work/linux.err" "$work/windows.err" || true
      exit 1
    fi
    if ! diff -r "$work/linux" "$work/windows" >/dev/null; then
      echo "windows: vossik-cli $line: the files differ:"
      diff -rq "$work/linux" "$work/windows" || true
      exit 1
    fi
    count=$((count + 1))
  done
  echo "windows: vossik-cli.exe gave the lines, exit statuses and bytes of vossik-cli in $count commands on $(ls "$work/linux"/*.pud | wc -l) maps"
  rm -rf "$work"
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
    fuzz_runs 1000000 1000000 20000
    if [ -d ../shared/corpus/maps ]; then
      build-fuzz/tests/fuzz/CorpusCheck ../shared/corpus/maps
      corpus_cli ../shared/corpus/maps
      lazyfs_cli ../shared/corpus/maps
    else
      echo "No ../shared/corpus/maps here: the real-map check is skipped."
    fi
    ;;
  fuzz)
    install_missing "${packages[@]}" "${fuzz_packages[@]}"
    build_fuzzers
    runs=${2:-10000000}
    fuzz_runs "$runs" "$runs" $((runs / 100))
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
    desktop-file-validate packaging/vossik.desktop
    xmllint --noout packaging/vossik-mime.xml
    appstreamcli validate --no-net build/packaging/io.github.vossik.Vossik.metainfo.xml
    (cd build && rm -f vossik_*.deb && cpack -G DEB >/dev/null)
    deb=$(ls build/vossik_*.deb)
    contents=$(dpkg-deb -c "$deb")
    for f in usr/bin/vossik usr/bin/vossik-cli usr/share/man/man1/vossik-cli.1.gz usr/share/applications/vossik.desktop usr/share/icons/hicolor/scalable/apps/vossik.svg \
             usr/share/icons/hicolor/48x48/apps/vossik.png usr/share/metainfo/io.github.vossik.Vossik.metainfo.xml \
             usr/share/mime/packages/vossik.xml usr/share/doc/vossik/copyright usr/share/man/man1/vossik.1.gz; do
      grep -q " \./$f\$" <<<"$contents" || { echo "$deb lacks $f"; exit 1; }
    done
    lintian --fail-on error "$deb"
    echo "$deb: contents and lintian fine"
    if dpkg-query -W -f='${Status}' vossik 2>/dev/null | grep -q "install ok installed"; then
      echo "Vossik is installed on this machine already: the install test is skipped."
      exit 0
    fi
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}')
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "./$deb" >/dev/null
    test -f /usr/share/applications/vossik.desktop
    # Started without a display, it must still be running when told to stop.
    status=0
    QT_QPA_PLATFORM=offscreen timeout 5 vossik >/dev/null 2>&1 || status=$?
    vossik-cli --version | grep -q "^vossik-cli " || { echo "the installed vossik-cli does not run"; status=1; }
    DEBIAN_FRONTEND=noninteractive $sudo apt-get remove --purge -y -qq vossik >/dev/null
    [ "$status" -eq 124 ] || { echo "the installed vossik did not start (exit $status)"; exit 1; }
    for f in $files; do
      [ ! -e "$f" ] || { echo "left behind after removal: $f"; exit 1; }
    done
    echo "$deb installs, starts and removes cleanly"
    ;;
  windows-test)
    install_missing "${packages[@]}" "${windows_packages[@]}"
    build
    build_windows cli
    windows_tests build-windows/cli core_tests commands_tests savedgame_tests storage_tests
    if [ -d ../shared/corpus/maps ]; then
      compare_cli ../shared/corpus/maps <<'EOF'
show 4-corners-4p.pud
show --json 地图.pud
export "Kärte ü.pud" plain.vsk
remove *.pud
edit "Kärte ü.pud" --section "Allowed Units/Buildings" --player 1 --deny Footman
edit 地图.pud --section "Allowed Spells" --player 2 --deny Blizzard "Death and Decay"
export "Kärte ü.pud" set.vsk
apply --dry-run set.vsk *.pud
apply set.vsk *.pud
diff set.vsk 地图.pud
diff set.vsk little-ambush-3p.pud
apply set.vsk plain.vsk
show set.vsk
edit set.vsk --copy-player 1
remove *.pud
remove *.pud
show missing.pud
export missing.pud other.vsk
restore 4-corners-4p.pud
EOF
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
    windows_tests build-windows/desktop core_tests commands_tests savedgame_tests storage_tests ui_tests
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
    /usr/bin/python3 tests/web/PageTest.py build-web/site build/vossik-cli
    ;;
  *)
    echo "usage: $0 run|test|check|fuzz [RUNS]|package|bench [--small] [FOLDER]|windows-test|windows|web|web-test" >&2
    exit 2
    ;;
esac
