#!/usr/bin/env bash
# Sets up what Vossik needs on Debian or Ubuntu, builds it, then starts it or runs its tests.
#   ./dev.sh run    build and start Vossik
#   ./dev.sh test   build and run every test
set -euo pipefail
cd "$(dirname "$0")"

packages=(g++ make cmake qt6-base-dev libgtest-dev fonts-dejavu-core)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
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

case "${1:-}" in
  run)
    install_missing
    build
    exec ./build/vossik
    ;;
  test)
    install_missing
    build
    cd build
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j 2
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
