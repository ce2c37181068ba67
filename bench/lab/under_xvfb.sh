#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a lab benchmark on a display of its own: Xvfb on one core, Openbox managing the windows,
# the program pinned to other cores.
# Usage: bench/lab/under_xvfb.sh XVFB_CORE PROGRAM_CORES PROGRAM [ARGS...]
#   e.g. bench/lab/under_xvfb.sh 14 0-13 build/bench/bench/bench_lab rate 7 3
set -uo pipefail
if [ $# -lt 3 ]; then
  echo "usage: $0 XVFB_CORE PROGRAM_CORES PROGRAM [ARGS...]" >&2
  exit 2
fi
xvfb_core="$1"
program_cores="$2"
shift 2
display=":$((90 + RANDOM % 100))"
config=$(mktemp -d)
trap 'kill "$openbox" "$xvfb" 2>/dev/null; wait 2>/dev/null; rm -rf "$config"' EXIT
taskset -c "$xvfb_core" Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$config/xvfb.log" 2>&1 &
xvfb=$!
export DISPLAY="$display"
for _ in $(seq 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
XDG_CONFIG_HOME="$config" taskset -c "$xvfb_core" openbox --sm-disable >"$config/openbox.log" 2>&1 &
openbox=$!
sleep 1
QT_QPA_PLATFORM=xcb taskset -c "$program_cores" "$@"
