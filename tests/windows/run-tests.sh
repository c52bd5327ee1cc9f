#!/usr/bin/env bash
# Runs the Windows test programs of a build under wine.
#   tests/windows/run-tests.sh BUILD_FOLDER TEST_PROGRAM...
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/windows/wine-user.sh

windows_tests() {
  local dir=$1 t
  shift
  for t in "$@"; do
    echo "windows: $t"
    (cd "$dir/tests" && as_windows_user wine ./$t.exe --gtest_brief=1) ||
      { echo "windows: $t failed"; exit 1; }
  done
}

windows_tests "$@"
