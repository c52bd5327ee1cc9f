#!/usr/bin/env bash
# vossik-cli over copies of real maps: each takes a set, holds it, and gives back
# its own bytes (less any ALOW it had) when the set is taken out again.
#   tests/cli/corpus.sh MAPS_FOLDER
set -euo pipefail
cd "$(dirname "$0")/../.."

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

corpus_cli "$@"
