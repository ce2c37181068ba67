#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a test program on the X display with Openbox managing its windows: starts openbox, waits
# until it takes requests, runs the program, stops openbox. The program's exit status is the
# script's. Usage: with_openbox.sh WAIT_FOR_WINDOW_MANAGER PROGRAM [ARGS...]
set -uo pipefail
wait_for_wm="$1"
shift
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
# No user's configuration and no session: Openbox's defaults, as Debian ships them.
XDG_CONFIG_HOME="$config" openbox --sm-disable >"$config/openbox.log" 2>&1 &
openbox=$!
if ! "$wait_for_wm" 10000; then
  cat "$config/openbox.log" >&2
  kill "$openbox" 2>/dev/null
  exit 1
fi
"$@"
status=$?
kill "$openbox" 2>/dev/null
wait "$openbox" 2>/dev/null
exit "$status"
