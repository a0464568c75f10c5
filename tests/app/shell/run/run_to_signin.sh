#!/usr/bin/env bash
# run_to_signin.sh SOURCE_DIR BUILD_DIR
# Runs scripts/run with a fresh run folder under Xvfb until the sign-in window
# "用户登录" is on the screen, takes a screenshot of it into BUILD_DIR and ends
# the program and the servers again.
set -uo pipefail
src=${1:?source}; build=${2:?build}
home=$(mktemp -d); runtime=$(mktemp -d)
shot=$build/signin.png
rm -f "$shot"
cleanup() {
  [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null
  HALVORA_HOME="$home" BUILD_DIR="$build" bash "$src/scripts/run" stop >/dev/null 2>&1
  rm -rf "$home" "$runtime"
}
trap cleanup EXIT

export HALVORA_HOME=$home BUILD_DIR=$build HALVORA_NO_BUILD=1 XDG_RUNTIME_DIR=$runtime
unset QT_QPA_PLATFORM
out=$home/run.out
xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
  bash "$0/scripts/run" >"$1" 2>&1 &
  prog=$!
  for _ in $(seq 1 600); do
    if xwininfo -root -tree 2>/dev/null | grep -q "用户登录"; then
      sleep 1
      import -window root "$2"
      echo "signin-window" >>"$1"
      break
    fi
    kill -0 $prog 2>/dev/null || break
    sleep 0.2
  done
  kill $prog 2>/dev/null
  wait $prog 2>/dev/null
  exit 0' "$src" "$out" "$shot" &
xpid=$!
wait "$xpid"; xpid=
cat "$out"
if grep -q "signin-window" "$out" && [ -s "$shot" ]; then
  echo "screenshot: $shot"
  exit 0
fi
if [ -d "$build/app/shell/halvora/log" ] &&
   find "$build/app/shell/halvora/log" -name '*.log' -newer "$home" -exec grep -l "no sign-in window in this build" {} + \
     2>/dev/null | grep -q .; then
  echo "this build has no sign-in window yet"
  exit 77
fi
echo "the sign-in window did not appear" >&2
exit 1
