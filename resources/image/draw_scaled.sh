#!/usr/bin/env bash
# Draws the scale-150 and scale-200 pictures (NAME@150.png, NAME@200.png) of
# the check box, the radio button (sys/), the floating ball's buttons and the
# menu icons (flow/) after their hand-made scale-100 pictures, so that none is a
# stretched copy. Shapes are written in scale-100 pixels; a strip holds its
# states side by side.
#   resources/image/draw_scaled.sh    (writes into sys/ and flow/)
set -euo pipefail
cd "$(dirname "$0")"

# draw SIZE SCALE OUT MVG: one SIZE x SIZE state; pixel centres stay on pixel centres.
draw() {
  local size=$1 s=$2 out=$3 mvg=$4 f t n
  f=$(awk -v s="$s" 'BEGIN { printf "%g", s / 100 }')
  t=$(awk -v s="$s" 'BEGIN { printf "%g", (s / 100 - 1) / 2 }')
  n=$((size * s / 100))
  convert -size "${n}x${n}" xc:none \
    -draw "translate $t,$t scale $f,$f stroke-linecap round stroke-linejoin round $mvg" -define png:color-type=6 "$out"
}

# strip PATH SIZE MVG...: the states side by side at 150 and 200.
strip() {
  local path=$1 size=$2
  shift 2
  for s in 150 200; do
    local parts=() i=0
    for mvg in "$@"; do
      draw "$size" "$s" "/tmp/draw_scaled_$i.png" "$mvg"
      parts+=("/tmp/draw_scaled_$i.png")
      i=$((i + 1))
    done
    convert "${parts[@]}" +append +repage -depth 8 -define png:color-type=6 -define png:exclude-chunks=date,time \
      "$path@$s.png"
    rm -f "${parts[@]}"
  done
}

# ---- check box and radio button: 14 x 14; normal, hover, pushed, disabled, then the same checked
mark='#2D7BE5'
box() { echo "fill '$2' stroke '$1' stroke-width 1.4 roundrectangle 0.2,0.2 12.8,12.8 1.2,1.2"; }
tick="fill none stroke '$mark' stroke-width 1.8 polyline 3,6.8 5.6,9.4 10.6,4.2"
strip sys/check 14 "$(box '#A8A8A8' white)" "$(box '#5A97EA' white)" "$(box '#5693E9' '#DDEBFB')" \
  "$(box '#D2D2D2' '#F0F0F0')" "$(box '#A8A8A8' white) $tick" "$(box '#5A97EA' white) $tick" \
  "$(box '#5693E9' '#DDEBFB') $tick" "$(box '#D2D2D2' '#F0F0F0') $tick"
ring() { echo "fill '$2' stroke '$1' stroke-width 1.2 circle 6.5,6.5 6.5,0.6"; }
dot="fill '$mark' stroke none circle 6.5,6.5 6.5,2.7"
strip sys/radio 14 "$(ring '#8A8A8A' white)" "$(ring "$mark" white)" "$(ring "$mark" '#DDEBFB')" \
  "$(ring '#C8C8C8' '#F0F0F0')" "$(ring '#8A8A8A' white) $dot" "$(ring "$mark" white) $dot" \
  "$(ring "$mark" '#DDEBFB') $dot" "$(ring '#C8C8C8' '#F0F0F0') $dot"

# ---- the ball's buttons: 32 x 32, a disc in each state's colour with a white mark
ball() {
  local path=$1 mark=$2 parts=()
  for colour in '#E5484D' '#F0686C' '#C33A3F' '#8A8D93'; do
    parts+=("fill '$colour' stroke none circle 16,16 16,1.5 fill white $mark")
  done
  strip "$path" 32 "${parts[@]}"
}
ball flow/btn_start "circle 16,16 16,8.5"
ball flow/btn_pause "rectangle 10.5,9.5 14.5,22.5 rectangle 17.5,9.5 21.5,22.5"
ball flow/btn_stop "rectangle 10.5,10.5 21.5,21.5"

# ---- the ball's and the tray's menu icons: 16 x 16; hide (a bar), open (a window), exit (a cross)
ink="fill none stroke '#555555'"
strip flow/menu_tray_icons 16 "$ink stroke-width 1.6 line 3,8 13,8" "$ink stroke-width 1.6 rectangle 2,3 13,12" \
  "$ink stroke-width 2.2 line 4.3,3.6 11.7,12.4 line 11.7,3.6 4.3,12.4"
