#!/usr/bin/env bash
# Renders the PNG icons from icons/vossik.svg (needs rsvg-convert, package librsvg2-bin).
# The PNGs are committed, so that building Vossik needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")/icons"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" vossik.svg -o "vossik-$size.png"
done
