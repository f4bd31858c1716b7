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

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  port=${VDX_VNC_PORT:-5900}
  export QT_QPA_PLATFORM="vnc:addr=127.0.0.1:port=$port:size=1280x800"
  echo "No display: connect a VNC viewer to 127.0.0.1:$port (for example: vncviewer 127.0.0.1::$port)"
fi
exec "$build/workspace/VandrelDbExplorer" "$@"
