#!/usr/bin/env bash
# Draws the main window's pictures with ImageMagick, at scale 100, 150 and 200
# (NAME.png, NAME@150.png, NAME@200.png), so that no skin is a stretched copy.
# Shapes are written in scale-100 pixels; a button strip holds its states side
# by side: normal, hover, pushed, disabled.
#   resources/image/main/draw.sh    (writes next to itself)
set -euo pipefail
cd "$(dirname "$0")"

accent='#2F7CF6' accent_hover='#5A97F8' accent_pushed='#2467D2'
ink='#666666' ink_dark='#333333' faint='#C8CCD3' alert='#F0564A' warn='#FF9623'
hover_bg='#E4E7EC' pushed_bg='#D9DDE3'

# draw W H SCALE OUT MVG: one picture of W x H (scale-100 pixels).
draw() {
  local w=$1 h=$2 s=$3 out=$4 mvg=$5
  local f
  f=$(awk -v s="$s" 'BEGIN { printf "%g", s / 100 }')
  convert -size "$((w * s / 100))x$((h * s / 100))" xc:none \
    -draw "scale $f,$f stroke-linecap round stroke-linejoin round $mvg" -define png:color-type=6 "$out"
}

# strip NAME W H MVG...: the states of one skin side by side, at every scale.
strip() {
  local name=$1 w=$2 h=$3
  shift 3
  for s in 100 150 200; do
    local parts=() i=0
    for mvg in "$@"; do
      draw "$w" "$h" "$s" "/tmp/draw_${name}_$i.png" "$mvg"
      parts+=("/tmp/draw_${name}_$i.png")
      i=$((i + 1))
    done
    local out=$name.png
    [ "$s" = 100 ] || out=$name@$s.png
    convert "${parts[@]}" +append +repage -depth 8 -define png:color-type=6 "$out"
    rm -f "${parts[@]}"
  done
}

# ---- the record buttons: 64 x 64
ring() { echo "fill '$1' stroke none circle 32,32 32,4"; }
dot() { echo "fill white stroke none circle 32,32 32,19.5 fill '$1' circle 32,32 32,23"; }
bars="fill white stroke none roundrectangle 24,21 29,43 2,2 roundrectangle 35,21 40,43 2,2"
strip record_start 64 64 "$(ring $accent) $(dot $alert)" "$(ring $accent_hover) $(dot $alert)" \
  "$(ring $accent_pushed) $(dot '#D9473C')" "$(ring $faint) $(dot '#E1E4E9')"
strip record_pause 64 64 "$(ring $accent) $bars" "$(ring $accent_hover) $bars" "$(ring $accent_pushed) $bars" \
  "$(ring $faint) $bars"
# Stop: 48 x 48, a red square on a light disc.
stop() { echo "fill '$1' stroke '#D5D8DE' stroke-width 1 circle 24,24 24,3 fill '$2' stroke none roundrectangle 17,17 31,31 3,3"; }
strip record_stop 48 48 "$(stop '#F4F6F9' $alert)" "$(stop '#EBEEF2' $alert)" "$(stop '#E1E5EA' '#D9473C')" \
  "$(stop '#F7F8FA' $faint)"

# ---- volume switches: 24 x 24
mic() { echo "fill '$1' stroke none roundrectangle 9,3 15,14 3,3 fill none stroke '$1' stroke-width 1.6 path 'M 6,11 A 6,6 0 0 0 18,11' line 12,17 12,21 line 8.5,21 15.5,21"; }
speaker() { echo "fill '$1' stroke '$1' stroke-width 1 polygon 4,9.5 8,9.5 13,5.5 13,18.5 8,14.5 4,14.5"; }
waves() { echo "fill none stroke '$1' stroke-width 1.6 path 'M 16,9 A 4.5,4.5 0 0 1 16,15' path 'M 18.5,6.5 A 8,8 0 0 1 18.5,17.5'"; }
slash="fill none stroke '$alert' stroke-width 2 line 5,20 19,4"
cross="fill none stroke '$alert' stroke-width 1.8 line 16,9.5 20.5,14 line 20.5,9.5 16,14"
strip volume_mic 24 24 "$(mic $ink)" "$(mic $accent)" "$(mic $accent_pushed)" "$(mic $faint)"
strip volume_mic_muted 24 24 "$(mic $ink) $slash" "$(mic $accent) $slash" "$(mic $accent_pushed) $slash" \
  "$(mic $faint)"
strip volume_speaker 24 24 "$(speaker $ink) $(waves $ink)" "$(speaker $accent) $(waves $accent)" \
  "$(speaker $accent_pushed) $(waves $accent_pushed)" "$(speaker $faint) $(waves $faint)"
strip volume_speaker_muted 24 24 "$(speaker $ink) $cross" "$(speaker $accent) $cross" \
  "$(speaker $accent_pushed) $cross" "$(speaker $faint)"

# ---- tool buttons (settings, scheduled tasks, file list): 28 x 28, drawn
# on a 32 grid
bg() { [ -n "$1" ] && echo "fill '$1' stroke none roundrectangle 1,1 31,31 6,6"; }
sliders() { echo "fill none stroke '$1' stroke-width 1.6 line 8,11 24,11 line 8,16 24,16 line 8,21 24,21 fill '$1' stroke none circle 20,11 20,8.6 circle 12,16 12,13.6 circle 18,21 18,18.6"; }
clock() { echo "fill none stroke '$1' stroke-width 1.6 circle 16,16 16,7.5 polyline 16,11 16,16 19.5,18"; }
list() { echo "fill none stroke '$1' stroke-width 1.6 line 12,10.5 24,10.5 line 12,16 24,16 line 12,21.5 24,21.5 fill '$1' stroke none circle 8.5,10.5 8.5,9.3 circle 8.5,16 8.5,14.8 circle 8.5,21.5 8.5,20.3"; }
for icon in sliders clock list; do
  g="scale 0.875,0.875"
  strip "tool_$icon" 28 28 "$g $($icon $ink)" "$g $(bg $hover_bg) $($icon $accent)" \
    "$g $(bg $pushed_bg) $($icon $accent_pushed)" "$g $($icon $faint)"
done

# ---- caption buttons: 32 x 32, a 10 x 10 glyph in the middle
menu() { echo "fill none stroke '$1' stroke-width 1.5 line 11,12 21,12 line 11,16 21,16 line 11,20 21,20"; }
minimise() { echo "fill none stroke '$1' stroke-width 1.5 line 11,16.5 21,16.5"; }
maximise() { echo "fill none stroke '$1' stroke-width 1.4 rectangle 11.5,11.5 20.5,20.5"; }
restore() { echo "fill none stroke '$1' stroke-width 1.4 rectangle 11.5,13.5 18.5,20.5 polyline 13.5,11.5 20.5,11.5 20.5,18.5"; }
close() { echo "fill none stroke '$1' stroke-width 1.5 line 11.5,11.5 20.5,20.5 line 20.5,11.5 11.5,20.5"; }
cell() { [ -n "$1" ] && echo "fill '$1' stroke none rectangle 0,0 32,32"; }
for glyph in menu minimise maximise restore; do
  strip "caption_$glyph" 32 32 "$($glyph $ink)" "$(cell $hover_bg) $($glyph $ink_dark)" \
    "$(cell $pushed_bg) $($glyph $ink_dark)" "$($glyph $faint)"
done
strip caption_close 32 32 "$(close $ink)" "$(cell $alert) $(close white)" "$(cell '#D9473C') $(close white)" \
  "$(close $faint)"

# ---- small signs: 16 x 16
warning() { echo "fill '$1' stroke '$1' stroke-width 1 polygon 8,1.8 14.8,14 1.2,14 fill none stroke white stroke-width 1.6 line 8,6 8,9.6 fill white stroke none circle 8,11.9 8,11.05"; }
strip sign_warning 16 16 "$(warning $warn)"
strip pitch_error 16 16 "$(warning $warn)" "$(warning '#FFAD4D')" "$(warning '#E5831A')" "$(warning $faint)"
tune() { echo "fill none stroke '$1' stroke-width 1.3 line 3,5 13,5 line 3,11 13,11 fill '$1' stroke none circle 10,5 10,3.2 circle 6,11 6,9.2"; }
strip pitch_settings 16 16 "$(tune $ink)" "$(tune $accent)" "$(tune $accent_pushed)" "$(tune $faint)"

# ---- the volume sliders: a rounded rail, its filled part and a thumb
strip slider_rail 12 4 "fill '#E1E4E9' stroke none roundrectangle 0,0 11.99,3.99 2,2"
strip slider_fill 12 4 "fill '$accent' stroke none roundrectangle 0,0 11.99,3.99 2,2"
thumb() { echo "fill '$1' stroke '$2' stroke-width 1.6 circle 7,7 7,1.6"; }
strip slider_thumb 14 14 "$(thumb white $accent)" "$(thumb '#EAF2FE' $accent)" "$(thumb $accent $accent)" \
  "$(thumb white $faint)"

# ---- the idle page: a microphone in a soft disc, 96 x 96
strip idle_mic 96 96 "fill '#EAF2FE' stroke none circle 48,48 48,4 fill '$accent' roundrectangle 39,22 57,54 9,9 fill none stroke '$accent' stroke-width 3.5 path 'M 31,46 A 17,17 0 0 0 65,46' line 48,63 48,72 line 39,73 57,73"

# ---- the combo boxes' drop button: 20 x 20, a chevron
chevron() { echo "fill none stroke '$1' stroke-width 1.5 polyline 6.5,8.5 10,12 13.5,8.5"; }
strip combo_drop 20 20 "$(chevron $ink)" "$(chevron $accent)" "$(chevron $accent_pushed)" "$(chevron $faint)"
