#!/usr/bin/env bash
# run_to_signin.sh SOURCE_DIR BUILD_DIR REMEMBER_LOGIN
# Sets up with scripts/run in a fresh run folder (where no host name resolves,
# when this user may make that so), then runs it under Xvfb until the sign-in window
# "用户登录" is on the screen and takes a screenshot of it (BUILD_DIR/signin.png).
# Then the demonstration account that scripts/run printed is remembered for
# automatic sign-in and the program is started again until its main window
# shows (BUILD_DIR/main.png) without the browser engine loaded (no page needs
# it yet); started once more with the debug log on, it is
# clicked down its menu groups and every group's pop-up must have shown all
# its entries. The program and the servers end afterwards.
# Between the two, the clinic script's Chinese texts are read back from the
# database, and scripts/run is run once more after "scripts/run stop": the
# server starts again on the data it had, and the run keeps the remembered
# sign-in and the other sections of Config.ini, and never shows the database
# password. The setup is Dorvane's: loopback only, no root without password.
# It all runs without a locale (as under "su -" or a clean CI environment):
# nothing may depend on the caller's one.
set -uo pipefail
unset LANG LANGUAGE $(env | sed -n 's/^\(LC_[A-Z_]*\)=.*/\1/p')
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

# The bytes of a text as xprop prints them in format 8x ("0xe7, 0x94, ...").
bytes_8x() { printf '%s' "$1" | od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//; s/\([0-9a-f][0-9a-f]\)/0x\1,/g; s/,$//; s/0x0\([0-9a-f]\)/0x\1/g'; }

# Starts a command under Xvfb, waits until a window whose name holds $3
# appears (then a screenshot into $4, and $2.shown is written) or the command
# ends; $2 gets the command's output. Window names are compared as UTF-8
# bytes (xprop), since xwininfo prints no Chinese name without a UTF-8 locale.
show() { # command-text out caption shot
  xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
    eval "exec $0" >"$1" 2>&1 &
    prog=$!
    want=$4
    has_window() {
      local id
      for id in $(xwininfo -root -tree 2>/dev/null | sed -n "s/^ *\(0x[0-9a-f]*\) \".*/\1/p"); do
        xprop -id "$id" -notype -f _NET_WM_NAME 8x _NET_WM_NAME 2>/dev/null | grep -qF -- "$want" && return 0
      done
      return 1
    }
    for _ in $(seq 1 450); do
      if has_window; then
        sleep 1
        import -window root "$3"
        # Whether the browser engine is loaded into the started program.
        grep -c libQt6WebEngineCore /proc/$prog/maps >"$1.engine" 2>/dev/null
        echo "$2" >"$1.shown"
        break
      fi
      kill -0 $prog 2>/dev/null || break
      sleep 0.2
    done
    kill $prog 2>/dev/null
    wait $prog 2>/dev/null
    exit 0' "$1" "$2" "$3" "$4" "$(bytes_8x "$3")" &
  xpid=$!
  wait "$xpid"; xpid=
}

# The setup, as on a fresh machine where no host name resolves (where this
# user may make the namespaces for it); the servers it starts keep running.
out0=$home/setup.out
HALVORA_NO_START=1 bash "$src/testing/no-name-lookup" bash "$src/scripts/run" >"$out0" 2>&1
rc=$?
if [ $rc -eq 77 ]; then
  HALVORA_NO_START=1 bash "$src/scripts/run" >"$out0" 2>&1
  rc=$?
fi
cat "$out0"
[ $rc -eq 0 ] || { echo "scripts/run could not set up" >&2; exit 1; }

# The database server Dorvane set up in the run folder: on loopback only, its
# root account only with the password it keeps in the installation's
# Config.ini; the test's client reads them from an option file of its own
# that states no character set.
setup_ini=$home/Halvora/Config.ini
db_port=$(sed -n 's/^Port=//p' "$setup_ini" | head -1)
db_pass=$(sed -n 's/^PassWord=//p' "$setup_ini" | head -1)
[ -n "$db_port" ] && [ -n "$db_pass" ] || { echo "Dorvane wrote no port or password into $setup_ini" >&2; exit 1; }
grep -qx 'bind-address=127.0.0.1' "$home/MySql/my.ini" || { echo "the database server is not on loopback only" >&2; exit 1; }
if command -v ss >/dev/null && ss -Hltn "sport = :$db_port" | awk '{print $4}' | grep -qv '^127\.0\.0\.1:'; then
  echo "the database server listens beyond loopback" >&2; exit 1
fi
if mariadb --no-defaults -uroot -h127.0.0.1 -P"$db_port" -e 'select 1' >/dev/null 2>&1 ||
   mariadb --no-defaults -uroot --socket="$home/MySql/mysql.sock" -e 'select 1' >/dev/null 2>&1; then
  echo "root signs in without a password" >&2; exit 1
fi
(umask 077; grep -v '^default-character-set' "$home/client.cnf" >"$home/plain.cnf")
client() { mariadb --defaults-file="$home/plain.cnf" "$@"; }
# Data that later runs keep (in a table of the test's own, which the sync
# service leaves alone as it does every table it cannot select by
# institution and time).
client halvora -e "CREATE TABLE run_kept (id int); INSERT INTO run_kept VALUES (7);
  INSERT INTO tb_data_sync_blacklist (blacklist_tablename) VALUES ('run_kept')" ||
  { echo "no table could be made in the clinic database" >&2; exit 1; }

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

# The clinic script's texts arrived as UTF-8, whatever the locale: a menu
# caption read back from the database as bytes. Both scripts/run's load and
# the script itself state the character set: the script is loaded once more
# by a client that states none (latin1 without a locale).
client -e "CREATE DATABASE script_alone CHARACTER SET utf8mb4" && client script_alone <"$build/db/clinic.sql" ||
  { echo "the database script did not load" >&2; exit 1; }
expected=$(printf '%s' '门诊就诊' | od -An -v -tx1 | tr -d ' \n' | tr 'a-f' 'A-F')
for db in halvora script_alone; do
  caption=$(client -N "$db" -e "SELECT HEX(menu_caption) FROM tb_sys_menu WHERE menu_id = 'M01'")
  if [ "$caption" != "$expected" ]; then
    echo "$db: the menu caption 门诊就诊 is stored as the bytes $caption instead of $expected" >&2
    exit 1
  fi
done
client -e "DROP DATABASE script_alone"

# The remembered sign-in, the mail and the outside-service settings outlive
# another scripts/run, which sets only the keys of the connection.
ini=$(dirname "$program")/Config.ini
"$remember" "$ini" "$account" "$password" || exit 1
printf '[Mail]\nSMTP_Host=smtp.clinic.test\n[OutsideServices]\nMapServiceUrl=https://map.clinic.test/\n' >>"$ini"
sed -i 's/^Port=.*/Port=1/' "$ini"
grep -v '^Port=' "$ini" >"$home/ini.before"
# This time the server was stopped: the run starts it again through
# Dorvane, on the data it had.
HALVORA_HOME="$home" BUILD_DIR="$build" bash "$src/scripts/run" stop || { echo "scripts/run stop failed" >&2; exit 1; }
[ ! -S "$home/MySql/mysql.sock" ] || { echo "scripts/run stop left the database server running" >&2; exit 1; }
out1=$home/run-again.out
HALVORA_NO_START=1 bash "$src/scripts/run" >"$out1" 2>&1 || { cat "$out1"; echo "scripts/run failed the second time" >&2; exit 1; }
cat "$out1"
[ "$(client -N halvora -e 'SELECT id FROM run_kept')" = 7 ] || { echo "the data did not outlive the runs" >&2; exit 1; }
db_port=$(sed -n 's/^Port=//p' "$setup_ini" | head -1)
[ "$(sed -n 's/^PassWord=//p' "$setup_ini" | head -1)" = "$db_pass" ] || { echo "the database password changed" >&2; exit 1; }
# (Only the names of the changed keys are shown: the values hold secrets.)
if ! grep -v '^Port=' "$ini" | diff "$home/ini.before" - >/dev/null; then
  echo "scripts/run changed Config.ini beyond its connection keys:" >&2
  grep -v '^Port=' "$ini" | diff "$home/ini.before" - | sed -n 's/^\([<>] [^=]*\).*/\1/p' >&2
  exit 1
fi
grep -qx "Port=$db_port" "$ini" || { echo "scripts/run did not set the database port" >&2; exit 1; }
[ "$(stat -c %a "$ini")" = 600 ] || { echo "Config.ini is not owner-only" >&2; exit 1; }
[ "$(stat -c %a "$setup_ini")" = 600 ] || { echo "the installation's Config.ini is not owner-only" >&2; exit 1; }
grep -qx "PassWord=$db_pass" "$ini" || { echo "Config.ini lacks the database password" >&2; exit 1; }
if cat "$out0" "$out" "$out1" | grep -qF -- "$db_pass"; then
  echo "scripts/run showed the database password" >&2
  exit 1
fi
out2=$home/main.out
show "env -C '$(dirname "$program")' '$program' no-update" "$out2" "Qirun云医疗 Ver" "$build/main.png"
cat "$out2"
if [ ! -f "$out2.shown" ]; then
  echo "the demonstration account did not reach the main window" >&2
  exit 1
fi
echo "screenshot: $build/main.png"
# No page of the main window needs the browser yet: its engine is not loaded.
if [ "$(cat "$out2.engine" 2>/dev/null)" != 0 ]; then
  echo "the browser engine is loaded at the main window although no page needs it" >&2
  exit 1
fi

# Every menu group's pop-up, opened by a click as a user would, shows all of
# its entries: with the debug log on, the main window writes how many groups
# have entries and, for each pop-up shown, its entries, those shown whole and
# whether it lies inside the window. The clicks run down the group list.
sed -i 's/^LogLevel=.*/LogLevel=100/' "$ini"
logs=$(dirname "$program")/log
# Only what the log files gain from here on counts.
log_sizes=$home/log.sizes
find "$logs" -name '*.log' -printf '%s %p\n' 2>/dev/null >"$log_sizes"
out3=$home/walk.out
xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
  env -C "$(dirname "$0")" "$0" no-update >"$1" 2>&1 &
  prog=$!
  want=$2
  main_window() {
    local id
    for id in $(xwininfo -root -tree 2>/dev/null | sed -n "s/^ *\(0x[0-9a-f]*\) \".*/\1/p"); do
      xprop -id "$id" -notype -f _NET_WM_NAME 8x _NET_WM_NAME 2>/dev/null | grep -qF -- "$want" && { echo "$id"; return 0; }
    done
    return 1
  }
  win=
  for _ in $(seq 1 450); do
    win=$(main_window) && break
    kill -0 $prog 2>/dev/null || break
    sleep 0.2
  done
  if [ -n "$win" ]; then
    sleep 1
    geo=$(xwininfo -id "$win" | sed -n "s/^ *Absolute upper-left \([XY]\): *\(-*[0-9]*\)/\1=\2/p; s/^ *\(Width\|Height\): *\([0-9]*\)/\1=\2/p")
    eval "$geo"
    y=$((Y + 45))
    while [ $y -lt $((Y + Height - 10)) ]; do
      xdotool mousemove $((X + 75)) $y click 1
      sleep 0.15
      y=$((y + 15))
    done
    echo walked >"$1.walked"
  fi
  kill $prog 2>/dev/null
  wait $prog 2>/dev/null
  exit 0' "$program" "$out3" "$(bytes_8x "Qirun云医疗 Ver")" &
xpid=$!
wait "$xpid"; xpid=
sed -i 's/^LogLevel=.*/LogLevel=101/' "$ini"
cat "$out3"
[ -f "$out3.walked" ] || { echo "the main window did not appear for the menu walk" >&2; exit 1; }
walk_log=$(find "$logs" -name '*.log' 2>/dev/null | while read -r f; do
  before=$(awk -v f="$f" '$2 == f { print $1 }' "$log_sizes")
  tail -c +$(( ${before:-0} + 1 )) "$f"
done | tr -d '\r')
groups=$(printf '%s\n' "$walk_log" | sed -n 's/.*TfrmMain.LoadSysMenu menu groups=[0-9]* with-entries=\([0-9]*\).*/\1/p' | tail -1)
popups=$(printf '%s\n' "$walk_log" | grep -o 'menu pop-up [^ ]* entries=[0-9]* whole=[0-9]* inside=[0-9]' | sort -u)
[ -n "$groups" ] || { echo "the main window logged no menu" >&2; exit 1; }
echo "menu groups with entries: $groups"
printf '%s\n' "$popups"
shown=$(printf '%s\n' "$popups" | sed -n 's/^menu pop-up \([^ ]*\) .*/\1/p' | sort -u | grep -c .)
if [ "$shown" -ne "$groups" ]; then
  echo "the walk opened $shown of the $groups pop-ups" >&2
  exit 1
fi
if printf '%s\n' "$popups" | grep -q 'entries=0 \|inside=0'; then
  echo "a pop-up is empty or lies outside the window" >&2
  exit 1
fi
if printf '%s\n' "$popups" | awk '{ split($4, e, "="); split($5, w, "="); if (e[2] != w[2]) bad = 1 } END { exit !bad }'; then
  echo "a pop-up cuts some of its entries" >&2
  exit 1
fi
