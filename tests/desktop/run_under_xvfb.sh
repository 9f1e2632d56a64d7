#!/usr/bin/env bash
# Runs a command on a virtual X server of its own: starts Xvfb on a display number the server picks
# itself (-displayfd, so parallel runs never collide), runs the command with DISPLAY set to it, and
# stops the server. A missing Xvfb fails the run: the desktop tests must not pass without a screen.
# Usage: run_under_xvfb.sh COMMAND [ARGS...]   (XVFB may name the server program)
set -u
xvfb=${XVFB:-Xvfb}
if ! command -v "$xvfb" >/dev/null 2>&1; then
  echo "FAILED: $xvfb not found: install the Debian package xvfb (scripts/install-deps.sh)"
  exit 1
fi
work=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# 24-bit colour, so a screenshot holds exactly the pixels drawn. The server does not get the
# command's preloads (the sanitizer runtime of the sanitizer build).
env -u LD_PRELOAD "$xvfb" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/server.log" &
server=$!
for _ in $(seq 200); do
  if grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; then break; fi
  if ! kill -0 "$server" 2>/dev/null; then break; fi
  sleep 0.05
done
if ! grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; then
  echo "FAILED: $xvfb did not start:"
  cat "$work/server.log"
  exit 1
fi
export DISPLAY=":$(cat "$work/display")"
"$@"
