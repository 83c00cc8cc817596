#!/usr/bin/env bash
# with_own_home.sh COMMAND [ARGUMENTS...]
# Runs a test that is no test binary (a script, a program of its own) as the
# test binaries run (tests/support/own_home.cpp): HOME, the XDG base folders
# and the runtime folder in a fresh temporary folder, removed afterwards.
set -uo pipefail
root=$(mktemp -d "${TMPDIR:-/tmp}/recorder-test-home-XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
if [ -n "${DISPLAY:-}" ] && [ -z "${XAUTHORITY:-}" ] && [ -f "${HOME:-/nonexistent}/.Xauthority" ]; then
  export XAUTHORITY=$HOME/.Xauthority
fi
for place in HOME:home XDG_DATA_HOME:data XDG_CONFIG_HOME:config XDG_CACHE_HOME:cache \
             XDG_STATE_HOME:state XDG_RUNTIME_DIR:runtime; do
  mkdir -m 0700 "$root/${place#*:}" || exit 1
  export "${place%%:*}=$root/${place#*:}"
done
"$@"
