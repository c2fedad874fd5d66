#!/usr/bin/env bash
# The browser version's benchmark beside the desktop game (tests/web/bench.py): builds both, then
# replays the winning run in headless Chromium and in the desktop game at 1920x1080 (about five
# minutes). Extra arguments go to bench.py (--width, --height, --loads).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ff_install_deps "${FF_BUILD_PACKAGES[@]}" "${FF_TEST_PACKAGES[@]}" "${FF_WEB_PACKAGES[@]}" "${FF_WEB_TEST_PACKAGES[@]}"
cmake --preset release -DFF_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release -j "${FF_JOBS:-$(nproc)}"
scripts/build_web.sh build/release
exec /usr/bin/python3 tests/web/bench.py --site build/web/site --native build/release/game "$@"
