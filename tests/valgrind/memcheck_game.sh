#!/usr/bin/env bash
# Runs the real game under valgrind's memcheck in a real X server for about 20 seconds of scripted
# play (title, walking, jumping, the space bar, a pick-up, a hit, quitting with Escape) and fails on
# any invalid read or write, any use of an uninitialised value, or any definite leak outside the
# driver libraries named in drivers.supp.
#   memcheck_game.sh RUNTIME_DIR [ARTIFACT_DIR]
set -euo pipefail
runtime=$1
artifacts=${2:-$(mktemp -d)}
mkdir -p "$artifacts"
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
display=":$((200 + $$ % 500))"
xvfb_pid=""
cleanup() {
  [ -n "${game_pid:-}" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cp -r "$runtime/." "$work/"
# A small level, its things close together: frames are slow under memcheck. Walking right the
# character passes a torch, a heart, a coin and a key, and comes to spikes.
cat > "$work/textova_mapa.txt" <<'MAP'
xxxxxxxxxxxxxxxxxxxx
x                  x
x  Stsc[ ,         x
xxxxxxxxxxxxxxxxxxxx
MAP
echo "slime::row=2::col_start=12::col_end=15::speed=8" > "$work/enemy.txt"

Xvfb "$display" -screen 0 800x600x24 -nolisten tcp -ardelay 60000 -arinterval 60000 >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done

log="$artifacts/memcheck.log"
DISPLAY=$display SDL_AUDIODRIVER=dummy valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite \
  --errors-for-leak-kinds=definite --error-exitcode=99 --num-callers=40 --suppressions="$here/drivers.supp" \
  --log-file="$log" "$work/four-figures" >"$artifacts/memcheck.out" 2>&1 &
game_pid=$!

key() { DISPLAY=$display xdotool "$@"; }
# Wait for the title screen to be drawn: start-up and the first frames under valgrind take a while.
drawn=no
for _ in $(seq 240); do
  kill -0 "$game_pid" 2>/dev/null || break
  if DISPLAY=$display import -window root "$work/shot.png" 2>/dev/null &&
     awk -v m="$(convert "$work/shot.png" -format '%[fx:mean]' info: 2>/dev/null || echo 0)" 'BEGIN { exit !(m > 0.02) }'; then
    drawn=yes; break
  fi
  sleep 0.5
done
[ "$drawn" = yes ] || { echo "FAILED: the title screen never showed under memcheck" >&2; exit 1; }
key key space; sleep 1
key keydown Right; sleep 5; key keyup Right
key key Up; sleep 2
key keydown Left; sleep 4; key keyup Left
key key space; sleep 2
key keydown Right; sleep 4; key keyup Right
key key Escape

status=0
wait "$game_pid" || status=$?
game_pid=""
echo "memcheck exit status: $status"
grep -E "ERROR SUMMARY|definitely lost:|Invalid|uninitialised" "$log" | grep -v "^==[0-9]*== *$" | head -20 || true
grep -q "Heart collected\|Damage taken\|HELLO" "$artifacts/memcheck.out" || { echo "the scripted play did not reach the level" >&2; exit 1; }
if [ "$status" -ne 0 ]; then
  echo "FAILED: memcheck reported errors; see $log" >&2
  exit 1
fi
echo "memcheck: no invalid accesses and no definite leaks of our own"
