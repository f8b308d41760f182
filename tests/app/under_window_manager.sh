#!/usr/bin/env bash
# under_window_manager.sh WM PROGRAM [ARGS...]: runs a test program on its
# own Xvfb under the window manager WM (openbox, metacity), where a window
# that is unmapped or moved shows as it does on a desktop. Exit 77
# (skipped) without xvfb-run or WM.
set -uo pipefail
if [ "${1:-}" != --on-display ]; then
  wm="${1:?window manager}"
  shift
  command -v xvfb-run >/dev/null && command -v "$wm" >/dev/null || exit 77
  exec xvfb-run -a -s "-screen 0 1280x900x24" bash "$0" --on-display "$wm" "$@"
fi
wm="$2"
shift 2
"$wm" >/dev/null 2>&1 &
wm_pid=$!
# The manager owns the screen once it has set its check window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
# Under AddressSanitizer, strict string checks take libxkbcommon's
# strndup of a counted atom name, which has no NUL, for an overflow.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
fi
QT_QPA_PLATFORM=xcb "$@"
rc=$?
kill "$wm_pid"
exit $rc
