#!/usr/bin/env bash
# Renders the PNG icons from icons/vossik.svg (needs rsvg-convert, package librsvg2-bin)
# and packs them into the Windows icon vossik.ico (needs icotool, package icoutils).
# Both are committed, so that building Vossik needs neither.
set -euo pipefail
cd "$(dirname "$0")/icons"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" vossik.svg -o "vossik-$size.png"
done
# The large sizes stay PNG inside the icon, as Windows Vista and later read them.
icotool -c -o vossik.ico vossik-16.png vossik-24.png vossik-32.png vossik-48.png vossik-64.png --raw=vossik-128.png \
  --raw=vossik-256.png
