#!/usr/bin/env bash
# install_test.sh BUILD_DIR CMAKE: installs the build into an empty folder and
# checks what the desktop reads of it.
set -uo pipefail
build=$1 cmake=$2
id=com.quillmark.VoiceRecorder
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail=0
check() { if ! "$@"; then echo "FAILED: $*" >&2; fail=1; fi; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null || { echo "cmake --install failed" >&2; exit 1; }

check test -x "$prefix/bin/quillmark-recorder"
check test -f "$prefix/share/quillmark/resources/uires.idx"
check test -f "$prefix/share/quillmark/resources/desktop/icons/256.png"
entry=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
check test -f "$entry"
check test -f "$metainfo"
for size in 16 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  check test -f "$icon"
  width=$(od -An -j16 -N4 -tx1 "$icon" 2>/dev/null | tr -d ' \n')  # the PNG header's width
  check test "$((16#${width:-0}))" -eq "$size"
done
check test -f "$prefix/share/icons/hicolor/scalable/apps/$id.svg"

# The entry names the installed icon and the windows' class.
check grep -qx "Icon=$id" "$entry"
check grep -qx "StartupWMClass=$id" "$entry"
# It starts the program by the path it was installed at, also where that
# bin/ is not on the session's PATH; a path with a blank is quoted.
check grep -qx "Exec=$prefix/bin/quillmark-recorder" "$entry"
spaced="$prefix/with space"
"$cmake" --install "$build" --prefix "$spaced" >/dev/null ||
  { echo "cmake --install into a folder with a blank failed" >&2; fail=1; }
check grep -qxF "Exec=\"$spaced/bin/quillmark-recorder\"" "$spaced/share/applications/$id.desktop"

if command -v desktop-file-validate >/dev/null; then
  check desktop-file-validate "$entry"
  check desktop-file-validate "$spaced/share/applications/$id.desktop"
elif [ "${CI:-}" = true ]; then
  echo "desktop-file-validate is not installed (desktop-file-utils)" >&2; fail=1
fi
if command -v appstreamcli >/dev/null; then
  check appstreamcli validate --no-net "$metainfo"
elif [ "${CI:-}" = true ]; then
  echo "appstreamcli is not installed (appstream)" >&2; fail=1
fi
exit $fail
