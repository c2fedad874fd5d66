#!/usr/bin/env bash
# Re-makes the README's screenshots, docs/screenshot-title.png and docs/screenshot-play.png:
# builds the release game (installing what is missing), runs it at 1920x1080 in a private Xvfb with the
# end-to-end harness (tests/e2e/), and saves the title screen and the shipped level a few seconds in, and a map of the whole level.
#
#   scripts/screenshots.sh              build/release, pictures into docs/
#   scripts/screenshots.sh BUILD_DIR    an existing build folder of your own instead
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ff_install_deps "${FF_BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev xvfb xdotool x11-apps x11-xserver-utils python3

build=${1:-build/release}
if [ $# -eq 0 ]; then
  cmake --preset release >/dev/null
fi
cmake --build "$build" --target four-figures four-figures-level -j "$(nproc)"
python3 tests/e2e/screenshots.py --runtime "$build/game" --out docs
# The whole shipped level at a quarter of its size, for the README.
"$build/game/four-figures-level" render assets -o docs/level-map.png --scale 0.25
