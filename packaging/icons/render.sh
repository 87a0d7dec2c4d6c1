#!/bin/sh
# Renders the product icon's fixed-size renditions from its scalable form, for after the SVG
# changes (needs rsvg-convert, from librsvg2-bin). The sizes are the build's TARVO_ICON_SIZES.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$here/${size}x${size}"
  rsvg-convert -w "$size" -h "$size" "$here/../tarvodesk.svg" -o "$here/${size}x${size}/tarvodesk.png"
done
