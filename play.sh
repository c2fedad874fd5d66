#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts the game.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ff_install_deps "${FF_BUILD_PACKAGES[@]}"
cmake --preset release -DFF_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release -j "$(nproc)"
exec ./build/release/game/four-figures "$@"
