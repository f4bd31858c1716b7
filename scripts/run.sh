#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts the program.
# Without a display the window is served through Qt's VNC platform on
# 127.0.0.1 (port VDX_VNC_PORT, default 5900).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/deps.sh

build=${VDX_RELEASE_DIR:-$root/build/release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVDX_BUILD_TESTS=OFF -DVDX_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"

# On first run (no connection files yet) an SQLite demo connection is placed
# in the data folder, with a small database beside it.
data="${XDG_CONFIG_HOME:-$HOME/.config}/VandrelDbExplorer"
if ! ls "$data"/*.vdxc >/dev/null 2>&1; then
  umask 077
  mkdir -p "$data" && chmod 700 "$data"
  db="$data/demo.db"
  if [ ! -e "$db" ]; then
    sqlite3 "$db" <<'SQL'
CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL, city TEXT);
CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT NOT NULL, price NUMERIC(10,2));
CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers(id),
                     product_id INTEGER REFERENCES products(id), quantity INTEGER, ordered DATE);
INSERT INTO customers VALUES (1, 'Ann Berg', 'Oslo'), (2, 'Carl Dahl', 'Bergen'), (3, 'Eva Fors', 'Trondheim');
INSERT INTO products VALUES (1, 'Paper, 500 sheets', 4.90), (2, 'Stapler', 12.50), (3, 'Ink, black', 23.00);
INSERT INTO orders VALUES (1, 1, 2, 1, '2024-03-01'), (2, 2, 1, 10, '2024-03-02'), (3, 3, 3, 2, '2024-03-05');
SQL
  fi
  # Text-form strings: a single quote is written as #39 between quoted runs.
  quoted="'$(printf '%s' "$db" | sed "s/'/'#39'/g")'"
  printf "object TVandrelExplorerFile\r\n  ConnectionType = 'TConnectionSQLite'\r\n  Connection.Database = %s\r\n  Description.Strings = (\r\n    'Demo database made by scripts/run.sh')\r\n  ActiveTab = 0\r\nend\r\n" \
    "$quoted" > "$data/Demo.vdxc"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  port=${VDX_VNC_PORT:-5900}
  export QT_QPA_PLATFORM="vnc:addr=127.0.0.1:port=$port:size=1280x800"
  echo "No display: connect a VNC viewer to 127.0.0.1:$port (for example: vncviewer 127.0.0.1::$port)"
fi
exec "$build/workspace/VandrelDbExplorer" "$@"
