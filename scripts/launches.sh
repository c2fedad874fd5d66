#!/usr/bin/env bash
# Launches the game over and over in a private X server while other processes keep every core busy,
# and counts the launches that came up without a window: stopped at start-up, or running unseen.
# Each launch waits for the game's window, presses Escape and waits for the game to end.
#
#   scripts/launches.sh [launches (200)] [busy processes (15)] [game (build/release/game/four-figures)]
#
# Exits non-zero when any launch came up without its window.
set -uo pipefail
cd "$(dirname "$0")/.."

launches="${1:-200}"
busy="${2:-15}"
game="${3:-build/release/game/four-figures}"
if [ ! -x "$game" ]; then
  cmake --preset release >/dev/null && cmake --build build/release -j "$(nproc)" >/dev/null || exit 1
fi
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: install the packages in scripts/deps.sh"; exit 1; }
done

work="$(mktemp -d)"
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$work/display")"

for _ in $(seq "$busy"); do
  sh -c 'while :; do :; done' &
  pids+=($!)
done

windows=0 stopped=0 unseen=0
for launch in $(seq "$launches"); do
  SDL_AUDIODRIVER=dummy "$game" >"$work/out.txt" 2>"$work/err.txt" &
  pid=$!
  outcome=unseen
  for _ in $(seq 400); do  # 20 s
    if [ -n "$(xdotool search --onlyvisible --name '^Four Figures$' 2>/dev/null)" ]; then outcome=window; break; fi
    if ! kill -0 "$pid" 2>/dev/null; then outcome=stopped; break; fi
    sleep 0.05
  done
  case "$outcome" in
    window)
      windows=$((windows + 1))
      xdotool key Escape
      for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done ;;
    stopped)
      stopped=$((stopped + 1))
      echo "launch $launch: stopped without a window: $(tail -1 "$work/out.txt") $(head -c 300 "$work/err.txt")" ;;
    unseen)
      unseen=$((unseen + 1))
      echo "launch $launch: running for 20 s without a window: $(head -c 300 "$work/err.txt")" ;;
  esac
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
done

without=$((stopped + unseen))
echo "$launches launches with $busy busy processes on $(nproc) cores: $windows with a window, $without without" \
  "($stopped stopped at start-up, $unseen running unseen)"
[ "$without" -eq 0 ]
