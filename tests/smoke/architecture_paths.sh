#!/usr/bin/env bash
# architecture_paths.sh SOURCE_DIR
# ARCHITECTURE.md stays true to the tree: every folder or file it names (a
# name in backquotes holding a slash) exists, and every test it names as
# Suite.Name is a test of tests/.
set -uo pipefail
src=${1:?source}
map=$src/ARCHITECTURE.md
[ -f "$map" ] || { echo "ARCHITECTURE.md is missing" >&2; exit 1; }
fail=0
names=$(grep -o '`[^`]*`' "$map" | tr -d '`' | sort -u)
checked=0
while IFS= read -r n; do
  [ -n "$n" ] || continue
  case $n in
    build/*) continue ;;            # made by the build
    */*)
      case $n in *' '*) continue ;; esac
      checked=$((checked + 1))
      [ -e "$src/$n" ] || { echo "ARCHITECTURE.md names $n, which is not in the tree" >&2; fail=1; } ;;
    *.*)
      # Suite.TestName
      if printf '%s' "$n" | grep -Eq '^[A-Z][A-Za-z0-9]*\.[A-Z][A-Za-z0-9]*$'; then
        checked=$((checked + 1))
        suite=${n%%.*} test=${n#*.}
        grep -rEq "TEST(_F|_P)?\($suite, *$test\)" "$src/tests" ||
          { echo "ARCHITECTURE.md names the test $n, which tests/ does not have" >&2; fail=1; }
      fi ;;
  esac
done <<< "$names"
[ "$checked" -gt 20 ] || { echo "ARCHITECTURE.md names too few paths and tests ($checked)" >&2; fail=1; }
exit $fail
