#!/usr/bin/env bash
# Runs each fuzz target for its number of inputs; a failed property stops with its input saved.
#   tests/fuzz/run-targets.sh WALK_RUNS OTHER_RUNS SAVEDGAME_RUNS, after the fuzzers are built into build-fuzz/
set -euo pipefail
cd "$(dirname "$0")/../.."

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

fuzz_runs "$@"
