#!/usr/bin/env bash
# The long soak: builds the soak test in build/harden and plays each level (the soak's own test
# level, the shipped level and the fuzzer-grown one) for the given number of frames (default
# one million) on seeded random input, checking the state after every frame.
#
#   scripts/soak.sh [frames-per-level] [seed]
set -euo pipefail
cd "$(dirname "$0")/.."

frames="${1:-1000000}"
build=build/harden

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFF_BUILD_ASSETS=OFF >/dev/null
cmake --build "$build" --target ff_soak -j "$(nproc)"
FF_SOAK_FRAMES="$frames" FF_SOAK_SEED="${2:-20250611}" "$build/tests/soak/ff_soak"
