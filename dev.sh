#!/usr/bin/env bash
# Sets up what Vossik needs on Debian or Ubuntu, builds it, then starts it or checks it.
#   ./dev.sh run          build and start Vossik
#   ./dev.sh test         build and run every test
#   ./dev.sh check        the tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
#                         a bounded run of every fuzz target, and the real-map check
#   ./dev.sh fuzz [RUNS]  a long fuzz run: RUNS inputs a target (10,000,000 by default)
set -euo pipefail
cd "$(dirname "$0")"

packages=(g++ make cmake qt6-base-dev libgtest-dev fonts-dejavu-core)
fuzz_packages=(clang libclang-rt-14-dev)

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
  *)
    echo "usage: $0 run|test|check|fuzz [RUNS]" >&2
    exit 2
    ;;
esac
