#!/usr/bin/env bash
# readme_layout.sh SOURCE_DIR
# The README's layout table is true to the tree: every folder it names exists,
# and every top folder and every subsystem folder of app/ is named in it.
set -uo pipefail
src=${1:?source}
readme=$src/README.md
table=$(sed -n '/^## Layout/,/^## /p' "$readme" | grep '^| `')
[ -n "$table" ] || { echo "README.md has no layout table" >&2; exit 1; }
fail=0
# Folders named in the first column.
named=$(printf '%s\n' "$table" | cut -d'|' -f2 | grep -o '`[^`]*/`' | tr -d '`' | sed 's|/$||')
for d in $named; do
  [ -d "$src/$d" ] || { echo "README.md lists $d/, which is not in the tree" >&2; fail=1; }
done
# The top folders and app/'s folders of the tree (as git has them, when it can).
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git -C "$src" ls-files)
else
  files=$(cd "$src" && find . -type f ! -path './build*' ! -path './run/*' ! -path './.git/*' | sed 's|^\./||')
fi
for d in $(printf '%s\n' "$files" | grep / | cut -d/ -f1 | sort -u); do
  printf '%s\n' "$named" | grep -qx -- "$d" || { echo "README.md does not list $d/" >&2; fail=1; }
done
app_row=$(printf '%s\n' "$table" | grep '^| `app/`')
for d in $(printf '%s\n' "$files" | grep '^app/[^/]*/' | cut -d/ -f2 | sort -u); do
  printf '%s\n' "$app_row" | grep -qF -- "\`$d\`" || { echo "README.md does not name app/$d" >&2; fail=1; }
done
for d in $(printf '%s\n' "$app_row" | cut -d'|' -f3 | grep -o '`[a-z_]*`' | tr -d '`'); do
  [ -d "$src/app/$d" ] || { echo "README.md names app/$d, which is not in the tree" >&2; fail=1; }
done
exit $fail
