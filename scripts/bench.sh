#!/usr/bin/env bash
# Builds the bench preset (Release, build/bench) and runs every benchmark, printing every figure
# and ratio: the frame cost, the tile animation and the loaders on the recording platform; the
# real renderer against a bare SDL loop (under Xvfb with the x11 driver, and headless with the
# dummy driver); start-up time and peak memory of the real game under Xvfb, beside a bare SDL
# program's start-up, and its peak memory over the winning replay; the real stack (the game's own
# loop in the real window, and the shipped game playing its winning replay) against bare SDL loops
# at 1920x1080, 3840x2160 and 7680x4320. Its X servers take the first free display numbers.
# Takes about fifteen minutes. Not part of the tests. The output is also kept in build/bench/bench-output.txt.
# Exits non-zero when a benchmark could not run or a mark was missed.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ff_install_deps "${FF_BUILD_PACKAGES[@]}" libbenchmark-dev libx11-dev xvfb xdotool || exit 1

build=build/bench
mkdir -p "$build"
exec > >(tee "$build/bench-output.txt") 2>&1

echo "Machine: $(nproc) cores (nproc), $(lscpu | sed -n 's/^Model name: *//p' | head -1), load average now$(cut -d' ' -f1-3 /proc/loadavg | sed 's/^/ /')"
echo "== Build (bench preset)"
cmake --preset bench >/dev/null || exit 1
cmake --build --preset bench -j "$(nproc)" >/dev/null || { cmake --build --preset bench; exit 1; }

failed=()

echo
echo "== 1, 2, 5: frame cost, tile animation, loading (recording platform)"
"$build/bench/ff_bench_game" || failed+=("game")

echo
echo "== 2 again, with malloc backing the level with huge pages (GLIBC_TUNABLES=glibc.malloc.hugetlb=1):"
echo "   shows how much of a large level's cost per animated cell is TLB misses"
GLIBC_TUNABLES=glibc.malloc.hugetlb=1 "$build/bench/ff_bench_game" --benchmark_filter='^tile_animation/' \
  | sed -n '/^== /,$p' || failed+=("tile animation with huge pages")

echo
echo "== 7: the solver: the shipped level, generated levels of growing length, maps built to be hard"
"$build/bench/ff_bench_solver" || failed+=("solver")

# Our own X servers, each on a display number it picks itself (-displayfd), stopped on the way out.
xvfb_pids=()
trap 'kill "${xvfb_pids[@]}" 2>/dev/null; wait "${xvfb_pids[@]}" 2>/dev/null' EXIT
# start_xvfb SIZE LOG: sets $started_display to the server it started.
start_xvfb() {
  local number
  number=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -ardelay 60000 -arinterval 60000 3>"$number" >"$2" 2>&1 &
  xvfb_pids+=($!)
  for _ in $(seq 200); do [ -s "$number" ] && break; sleep 0.05; done
  started_display=":$(head -1 "$number")"
  rm -f "$number"
  [ "$started_display" != ":" ] || { echo "Xvfb did not start (see $2)"; exit 1; }
}
start_xvfb 1920x1080 "$build/xvfb.log"
display=$started_display

echo
echo "== 3: the real renderer against a bare SDL loop, Xvfb $display (1920x1080x24), SDL video driver x11"
echo "   (the renderer the game picks there: OpenGL on Mesa's software rasteriser)"
DISPLAY="$display" SDL_VIDEODRIVER=x11 "$build/bench/ff_bench_render" || failed+=("render x11")

echo
echo "== 3 again: SDL video driver dummy, software renderer (no X at all)"
SDL_VIDEODRIVER=dummy "$build/bench/ff_bench_render" || failed+=("render dummy")

# Servers at 4K and 8K for the real-stack figures.
start_xvfb 3840x2160 "$build/xvfb4k.log"
display4k=$started_display
start_xvfb 7680x4320 "$build/xvfb8k.log"
display8k=$started_display

echo
echo "== 6: the real stack, the game's own loop in the real window against bare SDL loops (x11 driver)"
echo "   whole-process processor time a 16.7 ms frame, the game's and the X server's, and the pictures"
echo "   that reached the server, counted from outside by a preloaded counter; marks: 60.0 fps, the"
echo "   title at most 1.2x the cheapest bare clear + present; play and the crowded scenes (coins,"
echo "   enemies, labels) 60 updates and 60 pictures a second, game + X server at most 2x the bare"
echo "   loop's pair (the goal is 1x); every tile drawn (play-uncached) 60 updates a second at"
echo "   1920x1080; in every scene, no frame's drawing longer than 16.7 ms."
echo "   At 7680x4320 the X server itself may not take 60 pictures a second: the figures are shown,"
echo "   and a missed mark there is not a failure."
for d in "$display" "$display4k"; do
  DISPLAY="$d" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$build/bench/ff_bench_stack" || failed+=("real stack on $d")
done
DISPLAY="$display8k" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$build/bench/ff_bench_stack" || true

echo
echo "== 4: start-up and peak memory of the real game, Xvfb $display, SDL_AUDIODRIVER=dummy, 9 runs"
echo "   (the bare program's own median moves by several milliseconds between runs of 5);"
echo "   each run also starts a bare SDL program that shows one picture through its window surface,"
echo "   the least SDL needs on this stack; mark: the game's first frame within 1.3x of the bare one's"
DISPLAY="$display" SDL_AUDIODRIVER=dummy "$build/bench/ff_startup_probe" "$build/game/four-figures" \
  "$build/startup-game.log" 9 10 "$build/bench/ff_bare_window" 1.3 || failed+=("start-up")
echo "   for comparison, the same bare program drawing through SDL's default renderer (OpenGL here):"
DISPLAY="$display" FF_BARE_RENDERER=1 "$build/bench/ff_startup_probe" "$build/bench/ff_bare_window" \
  "$build/startup-bare.log" 9 0 | tail -1 || failed+=("start-up of the bare program")

echo
echo "== 4 again: peak memory of the real game over its winning replay, Xvfb $display (1920x1080);"
echo "   mark: the peak after 120 s within 5 % of the peak after 10 s"
DISPLAY="$display" SDL_AUDIODRIVER=dummy "$build/game/four-figures" --replay tests/replay/win.txt >/dev/null 2>&1 &
game=$!
peak() { awk '/^VmHWM:/ { print $2 }' "/proc/$game/status" 2>/dev/null; }
sleep 10
at10=$(peak)
sleep 110
at120=$(peak)
kill "$game" 2>/dev/null
wait "$game" 2>/dev/null
if [ -n "$at10" ] && [ -n "$at120" ]; then
  echo "   peak memory after 10 s: $((at10 / 1024)) MiB, after 120 s: $((at120 / 1024)) MiB ($(awk -v a="$at10" -v b="$at120" 'BEGIN { printf "%+.1f", (b - a) * 100 / a }') %)"
  [ "$at120" -le $((at10 + at10 / 20)) ] || failed+=("memory over the replay")
else
  echo "   the game did not run for 120 s"
  failed+=("memory over the replay")
fi

echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "Missed a mark or could not run: ${failed[*]}"
  exit 1
fi
echo "Every benchmark ran and every mark was met."
