#!/usr/bin/env bash
# mariadb_no_hosts.sh SOURCE_DIR
# testing/mariadb sets up and starts its server, and answers over TCP, on a
# machine where neither the host name nor "localhost" resolves.
set -uo pipefail
src=${1:?source}
state=$(mktemp -d)
trap 'bash "$src/testing/mariadb" stop "$state" >/dev/null 2>&1; rm -rf "$state"' EXIT
bash "$src/testing/no-name-lookup" bash -c '
  bash "$0/testing/mariadb" start "$1" || exit 1
  . "$1/mariadb.env"
  mariadb --no-defaults -h "$CLINIC_TEST_MYSQL_HOST" -P "$CLINIC_TEST_MYSQL_PORT" -u "$CLINIC_TEST_MYSQL_USER" \
    -N -e "SELECT 1"' "$src" "$state"
