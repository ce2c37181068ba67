#!/bin/sh
# SPDX-License-Identifier: MIT
# A window program started where no display can be reached: one line on standard error saying
# why, and exit status 1, as its manual page says (not Qt's abort). Usage: without_display.sh PROGRAM
set -u
program="$1"
name="$(basename "$program")"
err="$(mktemp)"
trap 'rm -f "$err"' EXIT
for platform in "" xcb; do
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_SESSION_TYPE= QT_QPA_PLATFORM="$platform" "$program" </dev/null >/dev/null 2>"$err"
  status=$?
  if [ "$status" -ne 1 ]; then
    echo "QT_QPA_PLATFORM='$platform': exit status $status, expected 1" >&2
    cat "$err" >&2
    exit 1
  fi
  lines=$(wc -l <"$err")
  if [ "$lines" -ne 1 ] || ! grep -qx "$name: cannot open a window: could not connect to display" "$err"; then
    echo "QT_QPA_PLATFORM='$platform': expected one line naming the display, got:" >&2
    cat "$err" >&2
    exit 1
  fi
done
