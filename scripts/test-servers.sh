#!/usr/bin/env bash
# Starts and stops the database servers the tests use: PostgreSQL and MariaDB,
# each on 127.0.0.1 on a free port in a temporary data folder.
#   test-servers.sh start     prints the folder; FOLDER/env holds the settings
#   test-servers.sh stop DIR  stops both servers and removes the folder
#   test-servers.sh restart DIR postgres|mariadb
#                             stops one server, dropping every session, and
#                             starts it again on the same port and data
# Firebird needs no server: the tests open local files with the embedded engine.
set -euo pipefail

PGBIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)

free_port() {
  local p
  for _ in $(seq 1 200); do
    p=$(( 20000 + RANDOM % 20000 ))
    if ! (exec 3<>/dev/tcp/127.0.0.1/$p) 2>/dev/null; then echo "$p"; return 0; fi
  done
  echo "no free port" >&2; return 1
}

# PostgreSQL refuses to run as root: as root it runs as the postgres user.
as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

start_postgres() {
  local dir=$1 port
  port=$(free_port)
  mkdir -p "$dir/pg"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/pg"
  as_pg "$PGBIN/initdb" -D "$dir/pg/data" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
    -E UTF8 --locale=C.UTF-8 >"$dir/pg/initdb.log" 2>&1
  as_pg "$PGBIN/pg_ctl" -D "$dir/pg/data" -l "$dir/pg/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $dir/pg -c fsync=off -c max_connections=200" start >/dev/null
  as_pg psql -h "$dir/pg" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 -q \
    -c "CREATE ROLE vdx LOGIN SUPERUSER PASSWORD 'vdx'" \
    -c "CREATE DATABASE vdx_test OWNER vdx" >/dev/null
  cat >>"$dir/env" <<ENV
export VDX_PG_HOST=127.0.0.1
export VDX_PG_PORT=$port
export VDX_PG_DATABASE=vdx_test
export VDX_PG_USER=vdx
export VDX_PG_PASSWORD=vdx
ENV
}

# Each server keeps its temporary files in a folder of its own: a MariaDB
# server clears every "#sql*" file of its temporary folder when it starts, so
# with a shared /tmp, one server starting (or a test restarting its own)
# deletes the temporary tables another server is reading a result from.
run_mariadbd() {
  local dir=$1 port=$2
  mkdir -p "$dir/my/tmp"
  mariadbd --no-defaults --user="$(id -un)" --datadir="$dir/my/data" --tmpdir="$dir/my/tmp" --port="$port" \
    --bind-address=127.0.0.1 --socket="$dir/my/sock" --pid-file="$dir/my/pid" --skip-log-bin --skip-name-resolve \
    --innodb-flush-log-at-trx-commit=0 --max-connections=200 \
    >>"$dir/my/server.log" 2>&1 &
  for _ in $(seq 1 120); do
    if mariadb --no-defaults -h127.0.0.1 -P"$port" -uroot -e 'select 1' >/dev/null 2>&1; then break; fi
    sleep 0.5
  done
}

stop_mariadbd() {
  local dir=$1
  if [ -f "$dir/my/pid" ]; then
    kill "$(cat "$dir/my/pid")" 2>/dev/null || true
    for _ in $(seq 1 60); do [ -f "$dir/my/pid" ] || break; sleep 0.5; done
  fi
}

restart_one() {
  local dir=$1 which=$2 port
  case "$which" in
    postgres) as_pg "$PGBIN/pg_ctl" -D "$dir/pg/data" -m fast -w -t 60 restart >/dev/null ;;
    mariadb)
      port=$(sed -n 's/^export VDX_MY_PORT=//p' "$dir/env")
      stop_mariadbd "$dir"
      run_mariadbd "$dir" "$port" ;;
    *) echo "restart: postgres or mariadb" >&2; return 2 ;;
  esac
}

start_mariadb() {
  local dir=$1 port user
  port=$(free_port)
  user=$(id -un)
  mkdir -p "$dir/my/tmp"
  mariadb-install-db --user="$user" --datadir="$dir/my/data" --tmpdir="$dir/my/tmp" \
    --auth-root-authentication-method=normal --skip-test-db >"$dir/my/install.log" 2>&1
  run_mariadbd "$dir" "$port"
  mariadb --no-defaults -h127.0.0.1 -P"$port" -uroot -e "
    CREATE DATABASE vdx_test CHARACTER SET utf8mb4;
    CREATE USER 'vdx'@'%' IDENTIFIED BY 'vdx';
    GRANT ALL PRIVILEGES ON *.* TO 'vdx'@'%' WITH GRANT OPTION;"
  cat >>"$dir/env" <<ENV
export VDX_MY_HOST=127.0.0.1
export VDX_MY_PORT=$port
export VDX_MY_DATABASE=vdx_test
export VDX_MY_USER=vdx
export VDX_MY_PASSWORD=vdx
ENV
}

stop_all() {
  local dir=$1
  [ -d "$dir" ] || return 0
  if [ -d "$dir/pg/data" ]; then
    as_pg "$PGBIN/pg_ctl" -D "$dir/pg/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  stop_mariadbd "$dir"
  rm -rf "$dir"
}

case "${1:-}" in
  start)
    dir=$(mktemp -d /tmp/vdx-servers.XXXXXX)
    chmod 755 "$dir"
    : >"$dir/env"
    if ! start_postgres "$dir" >&2 || ! start_mariadb "$dir" >&2; then
      cat "$dir"/*/*.log >&2 2>/dev/null || true
      stop_all "$dir"
      exit 1
    fi
    echo "export VDX_SERVERS_UP=1" >>"$dir/env"
    echo "$dir"
    ;;
  stop)
    stop_all "${2:?folder}"
    ;;
  restart)
    restart_one "${2:?folder}" "${3:?postgres or mariadb}"
    ;;
  *)
    echo "usage: $0 start | stop FOLDER | restart FOLDER postgres|mariadb" >&2; exit 2 ;;
esac
