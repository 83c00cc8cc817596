#!/usr/bin/env bash
# Draws the program's icon (NN.png) in the hicolor sizes from the same shapes
# as com.quillmark.VoiceRecorder.svg (a grey ring round a red dot, in a 64 x 64
# box), each drawn at its own size rather than stretched.
#   resources/desktop/icons/draw_icons.sh
set -euo pipefail
cd "$(dirname "$0")"
for n in 16 24 32 48 64 128 256; do
  big=$((n * 4))
  f=$(awk -v n="$big" 'BEGIN { printf "%g", n / 64 }')
  convert -size "${big}x${big}" xc:none \
    -draw "scale $f,$f fill none stroke #424242 stroke-width 8 circle 32,32 32,8.5 stroke none fill #e53935 circle 32,32 32,18.5" \
    -resize "${n}x${n}" -depth 8 -define png:color-type=6 "$n.png"
done
