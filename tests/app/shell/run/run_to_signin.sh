#!/usr/bin/env bash
# run_to_signin.sh SOURCE_DIR BUILD_DIR REMEMBER_LOGIN
# Runs scripts/run with a fresh run folder under Xvfb until the sign-in window
# "用户登录" is on the screen and takes a screenshot of it (BUILD_DIR/signin.png).
# Then the demonstration account that scripts/run printed is remembered for
# automatic sign-in and the program is started again until its main window
# shows (BUILD_DIR/main.png). The program and the servers end afterwards.
set -uo pipefail
src=${1:?source}; build=${2:?build}; remember=${3:?remember_login}
home=$(mktemp -d); runtime=$(mktemp -d)
program=$build/app/shell/halvora/Halvora
rm -f "$build/signin.png" "$build/main.png"
cleanup() {
  [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null
  HALVORA_HOME="$home" BUILD_DIR="$build" bash "$src/scripts/run" stop >/dev/null 2>&1
  rm -rf "$home" "$runtime"
}
trap cleanup EXIT

export HALVORA_HOME=$home BUILD_DIR=$build HALVORA_NO_BUILD=1 XDG_RUNTIME_DIR=$runtime
unset QT_QPA_PLATFORM

# Starts a command under Xvfb, waits until a window whose name holds $3
# appears (then a screenshot into $4, and $2.shown is written) or the command
# ends; $2 gets the command's output.
show() { # command-text out caption shot
  xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
    eval "exec $0" >"$1" 2>&1 &
    prog=$!
    for _ in $(seq 1 450); do
      if xwininfo -root -tree 2>/dev/null | grep -q "$2"; then
        sleep 1
        import -window root "$3"
        echo "$2" >"$1.shown"
        break
      fi
      kill -0 $prog 2>/dev/null || break
      sleep 0.2
    done
    kill $prog 2>/dev/null
    wait $prog 2>/dev/null
    exit 0' "$1" "$2" "$3" "$4" &
  xpid=$!
  wait "$xpid"; xpid=
}

out=$home/run.out
show "bash '$src/scripts/run'" "$out" "用户登录" "$build/signin.png"
cat "$out"
if [ ! -f "$out.shown" ]; then
  if [ -d "$build/app/shell/halvora/log" ] &&
     find "$build/app/shell/halvora/log" -name '*.log' -newer "$home" -exec grep -l "no sign-in window in this build" {} + \
       2>/dev/null | grep -q .; then
    echo "this build has no sign-in window yet"
    exit 77
  fi
  echo "the sign-in window did not appear" >&2
  exit 1
fi
echo "screenshot: $build/signin.png"

account=$(sed -n 's/^run: sign in as "\(.*\)" with the password .*/\1/p' "$out")
password=$(sed -n 's/^run: sign in as ".*" with the password "\(.*\)"$/\1/p' "$out")
[ -n "$account" ] && [ -n "$password" ] || { echo "scripts/run showed no demonstration account" >&2; exit 1; }
"$remember" "$(dirname "$program")/Config.ini" "$account" "$password" || exit 1
out2=$home/main.out
show "env -C '$(dirname "$program")' '$program' no-update" "$out2" "Qirun云医疗 Ver" "$build/main.png"
cat "$out2"
if [ ! -f "$out2.shown" ]; then
  echo "the demonstration account did not reach the main window" >&2
  exit 1
fi
echo "screenshot: $build/main.png"
