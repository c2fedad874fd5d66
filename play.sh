#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts the game.
# ./play.sh --web builds the browser version instead and serves it on this machine.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
if [ "${1:-}" = "--web" ]; then
  shift
  ff_install_deps "${FF_BUILD_PACKAGES[@]}" "${FF_WEB_PACKAGES[@]}"
  cmake --preset release -DFF_BUILD_TESTS=OFF >/dev/null
  cmake --build --preset release -j "$(nproc)"
  scripts/build_web.sh build/release
  exec python3 scripts/serve_web.py build/web/site "$@"
fi
ff_install_deps "${FF_BUILD_PACKAGES[@]}"
cmake --preset release -DFF_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release -j "$(nproc)"
exec ./build/release/game/four-figures "$@"
