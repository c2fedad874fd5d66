#!/usr/bin/env bash
# Runs the real game under valgrind's memcheck in an X server of its own for a scripted play
# (title, walking, a pick-up, a hit, jumping, the space bar, walking back, quitting with Escape)
# and fails on any invalid read or write, any use of an uninitialised value, or any definite leak
# outside the driver libraries named in drivers.supp. Each step waits for a line the game prints
# (its frames are slow under memcheck, and slower still on a busy machine), never for a time.
#   memcheck_game.sh RUNTIME_DIR [ARTIFACT_DIR]
set -euo pipefail
runtime=$1
artifacts=${2:-$(mktemp -d)}
mkdir -p "$artifacts"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/xvfb.sh"
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "${game_pid:-}" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cp -r "$runtime/." "$work/"
# A small level, its things close together: frames are slow under memcheck. Walking right the
# character passes a torch, a heart, a coin and a key, and comes to spikes in the floor.
cat > "$work/textova_mapa.txt" <<'MAP'
xxxxxxxxxxxxxxxxxxxx
x                  x
x  Stsc[           x
xxxxxxxxx,xxxxxxxxxx
MAP
echo "slime::row=2::col_start=12::col_end=15::speed=8" > "$work/enemy.txt"

ff_start_xvfb "$work/display" "$artifacts/xvfb.log" -screen 0 800x600x24 -nolisten tcp -noreset \
  -ardelay 60000 -arinterval 60000
unset XAUTHORITY

log="$artifacts/memcheck.log"
DISPLAY=$display SDL_AUDIODRIVER=dummy valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite \
  --errors-for-leak-kinds=definite --error-exitcode=99 --num-callers=40 --suppressions="$here/drivers.supp" \
  --log-file="$log" "$work/four-figures" >"$artifacts/memcheck.out" 2>"$artifacts/memcheck.err" &
game_pid=$!

key() { DISPLAY=$display xdotool "$@"; }
out="$artifacts/memcheck.out"
# Waits until the game has printed COUNT lines matching the pattern (a whole line), while it runs.
wait_lines() {
  local pattern=$1 count=${2:-1} what=$3
  for _ in $(seq 3000); do
    [ "$(grep -cx -- "$pattern" "$out" 2>/dev/null || true)" -ge "$count" ] && return 0
    kill -0 "$game_pid" 2>/dev/null || { echo "FAILED: the game ended while waiting for $what" >&2; exit 1; }
    sleep 0.1
  done
  echo "FAILED: no $what in 300 s under memcheck" >&2
  exit 1
}
# Wait for the title screen to be drawn: start-up and the first frames under valgrind take a while.
drawn=no
for _ in $(seq 600); do
  kill -0 "$game_pid" 2>/dev/null || break
  if DISPLAY=$display import -window root "$work/shot.png" 2>/dev/null &&
     awk -v m="$(convert "$work/shot.png" -format '%[fx:mean]' info: 2>/dev/null || echo 0)" 'BEGIN { exit !(m > 0.02) }'; then
    drawn=yes; break
  fi
  sleep 0.5
done
[ "$drawn" = yes ] || { echo "FAILED: the title screen never showed under memcheck" >&2; exit 1; }
key key space
# Right past the torch, the heart, the coin and the key onto the spikes.
key keydown Right
wait_lines 'Heart collected! Health: [0-9]*' 1 "heart picked up"
wait_lines 'Damage taken! Health: [0-9]*, invincible for 96 ticks' 1 "hit on the spikes"
key keyup Right
# A jump and a walk back, each lasting frames the invincibility lines count (8 frames apart).
key key Up
wait_lines 'Invincible: 64 ticks remaining' 1 "32 frames after the hit"
key keydown Left
wait_lines 'Invincible: 16 ticks remaining' 1 "80 frames after the hit"
key keyup Left
key key space
wait_lines 'Invincible: 0 ticks remaining' 1 "the end of the invincibility"
# Back onto the spikes for a second hit, then quit.
key keydown Right
wait_lines 'Damage taken! Health: [0-9]*, invincible for 96 ticks' 2 "the second hit"
key keyup Right
key key Escape

status=0
wait "$game_pid" || status=$?
game_pid=""
echo "memcheck exit status: $status"
grep -E "ERROR SUMMARY|definitely lost:|Invalid|uninitialised" "$log" | grep -v "^==[0-9]*== *$" | head -20 || true
if [ "$status" -ne 0 ]; then
  echo "FAILED: memcheck reported errors; see $log" >&2
  exit 1
fi
echo "memcheck: no invalid accesses and no definite leaks of our own"
