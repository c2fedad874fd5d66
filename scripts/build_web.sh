#!/usr/bin/env bash
# Builds the browser version into build/web/site/ (index.html, page.js, game.js, game.wasm and
# data/), the folder a static web host serves as it is. The game's pictures and sounds come from
# a desktop build's game folder, made by its own tools: give that build's folder (default
# build/release, which must be built).
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build/release}
if [ ! -d "$native/game/images" ]; then
  echo "No built game in $native/game: build the desktop game first (cmake --build --preset release)." >&2
  exit 1
fi
data=$(cd "$native/game" && pwd)
# emcc's JavaScript optimiser needs Debian's node modules, which another node first on PATH may not see.
node_modules=$(dpkg -L node-acorn 2>/dev/null | grep -m1 '/nodejs$' || true)
export NODE_PATH="${node_modules:-/usr/share/nodejs}${NODE_PATH:+:$NODE_PATH}"
if [ ! -f build/web/CMakeCache.txt ]; then
  emcmake cmake -S src/platform/web -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DFF_WEB_DATA="$data" >/dev/null
else
  cmake -S src/platform/web -B build/web -DFF_WEB_DATA="$data" >/dev/null
fi
cmake --build build/web -j "${FF_JOBS:-$(nproc)}"
