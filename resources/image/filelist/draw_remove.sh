#!/usr/bin/env bash
# Draws the list's remove button with ImageMagick at scale 100, 150 and 200
# (btn_remove.png, btn_remove@150.png, btn_remove@200.png), in the line style
# of the row's other buttons; its states side by side: normal, hover (red: it
# removes), pushed, disabled. Shapes are in scale-100 pixels of a 24 x 24 cell.
#   resources/image/filelist/draw_remove.sh    (writes next to itself)
set -euo pipefail
cd "$(dirname "$0")"

colours=('#8A8F99' '#F0564A' '#D9473C' '#C8CCD4')
can() {
  echo "fill none stroke '$1' stroke-width 1.7 stroke-linecap round stroke-linejoin round \
    line 4.5,6.5 19.5,6.5 path 'M 9.5,6.5 L 9.5,3.8 L 14.5,3.8 L 14.5,6.5' \
    path 'M 6.5,6.5 L 7.4,19.8 L 16.6,19.8 L 17.5,6.5' line 10.4,10 10.4,16.4 line 13.6,10 13.6,16.4"
}
for s in 100 150 200; do
  f=$(awk -v s="$s" 'BEGIN { printf "%g", s / 100 }')
  cell=$((24 * s / 100))
  parts=()
  for i in 0 1 2 3; do
    convert -size "${cell}x${cell}" xc:none -draw "scale $f,$f $(can "${colours[$i]}")" "/tmp/draw_remove_$i.png"
    parts+=("/tmp/draw_remove_$i.png")
  done
  out=btn_remove.png
  [ "$s" = 100 ] || out=btn_remove@$s.png
  convert "${parts[@]}" +append +repage -strip -depth 8 -define png:exclude-chunk=date,time PNG32:"$out"
  rm -f "${parts[@]}"
done
