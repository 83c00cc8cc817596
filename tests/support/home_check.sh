#!/usr/bin/env bash
# home_check.sh snapshot|compare FILE
# The home of whoever runs the tests stays as it was: ctest takes a snapshot
# before the first test and compares after the last (each test binary runs
# with a home of its own, tests/support/own_home.cpp; this finds what got
# past that). Looked at: what is right in the home and in its XDG folders and
# desktop folder (an entry made or removed there), and the program's own
# folders and files in them in full (any change). Deeper in other folders
# the user's own programs write all the time, and are left alone.
set -uo pipefail
mode=$1 file=$2
home=${HOME:-}
if [ -z "$home" ] || [ ! -d "$home" ]; then
  echo "no home folder (HOME=$home): nothing to look at"
  exit 0
fi
data=${XDG_DATA_HOME:-$home/.local/share}
config=${XDG_CONFIG_HOME:-$home/.config}
cache=${XDG_CACHE_HOME:-$home/.cache}
state=${XDG_STATE_HOME:-$home/.local/state}
desktop=$(xdg-user-dir DESKTOP 2>/dev/null) || desktop=
[ -n "$desktop" ] || desktop=$home/Desktop

list() {
  local dir own
  for dir in "$home" "$data" "$config" "$config/autostart" "$cache" "$state" "$desktop"; do
    [ -d "$dir" ] && find "$dir" -mindepth 1 -maxdepth 1 -printf 'entry %y %p\n' 2>/dev/null
  done
  for own in "$data/RIRirurOdadudez" "$config/RIRirurOdadudez" "$config/autostart/RIRirurOdadudez.desktop" \
             "$cache/quillmark-$(id -u)" "$desktop/Quillmark Voice Recorder"; do
    [ -e "$own" ] || [ -L "$own" ] || continue
    find "$own" -printf 'changed %y %m %s %T@ %p\n' 2>/dev/null
  done
  return 0
}

case $mode in
  snapshot)
    list | LC_ALL=C sort -u >"$file"
    ;;
  compare)
    if [ ! -f "$file" ]; then
      echo "no snapshot of the home was taken ($file)"
      exit 1
    fi
    now=$(list | LC_ALL=C sort -u)
    if ! changes=$(diff <(cat "$file") <(printf '%s\n' "$now" | sed '/^$/d')); then
      echo "the tests wrote into the home they were started with ($home):"
      printf '%s\n' "$changes" | sed -n 's/^> /  now:    /p; s/^< /  before: /p'
      exit 1
    fi
    echo "the home ($home) is as it was"
    ;;
  *)
    echo "usage: home_check.sh snapshot|compare FILE" >&2
    exit 2
    ;;
esac
