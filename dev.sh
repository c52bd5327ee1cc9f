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
set -euo pipefail
cd "$(dirname "$0")"

packages=(g++ make cmake qt6-base-dev libgtest-dev libcli11-dev nlohmann-json3-dev fonts-dejavu-core)
fuzz_packages=(clang libclang-rt-14-dev)
package_packages=(dpkg-dev file desktop-file-utils appstream lintian libxml2-utils)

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
  *)
    echo "usage: $0 run|test|check|fuzz [RUNS]|package|bench [--small] [FOLDER]" >&2
    exit 2
    ;;
esac
