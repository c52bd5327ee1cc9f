#!/usr/bin/env bash
# Writes the fuzzers' seed inputs into the folder given, one subfolder a target.
set -euo pipefail
out=$1
mkdir -p "$out"/{LoadWalk,EditWalk,RemovalWalk,BlockReaders,SavedGame,NumberEntry,Title}

# A section: four-character name, little-endian length, then that many bytes.
section() {
  local name=$1 length=$2 fill=${3:-'\0'}
  printf '%s' "$name"
  printf "\\x$(printf %02x $((length & 255)))\\x$(printf %02x $((length >> 8 & 255)))"
  printf "\\x$(printf %02x $((length >> 16 & 255)))\\x$(printf %02x $((length >> 24 & 255)))"
  head -c "$length" /dev/zero | tr '\0' "$fill"
}

maps() {
  { section TYPE 10 'W'; section SIDE 16; section UNIT 40 'u'; } > "$1/plain.pud"
  { section TYPE 10 'W'; section ALOW 384 '\377'; section SIDE 16; } > "$1/alow-before-side.pud"
  { section TYPE 10 'W'; section SIDE 16; section ALOW 384 '\001'; } > "$1/alow-last.pud"
  { section ALOW 384; section SIDE 16; section ALOW 100; section SIDE 8; } > "$1/two-alow-two-side.pud"
  { section TYPE 10 'W'; section ALOW 383; section SIDE 16; } > "$1/short-alow.pud"
  { section TYPE 10 'W'; section SIDE 16; printf 'xyz'; } > "$1/stray-bytes.pud"
  { section TYPE 10 'W'; printf 'BIG \377\377\377\177'; section SIDE 16; } > "$1/long-length.pud"
  : > "$1/empty.pud"
}
for target in LoadWalk EditWalk RemovalWalk; do maps "$out/$target"; done

head -c 384 /dev/zero > "$out/BlockReaders/set.vsk"
head -c 436 /dev/zero | tr '\0' 'g' > "$out/BlockReaders/game.sav"
printf 'S' > "$out/SavedGame/stretched"
printf 'My game\032rest' > "$out/SavedGame/short-title"
printf '\001$FFFF' > "$out/NumberEntry/hex"
printf '\000  -0' > "$out/NumberEntry/signed-zero"
printf '\000255' > "$out/NumberEntry/decimal"
printf 'A title that is longer than thirty-one characters' > "$out/Title/long"
printf 'Caf\351' > "$out/Title/latin1"
