#!/usr/bin/env bash
# Builds the Debian package from a configured build folder, installs it with apt, starts the
# installed game by its menu entry's command from another folder under Xvfb, checks that the
# title screen shows, and uninstalls it again. Needs root or password-less sudo.
#   scripts/package_test.sh [build-folder]   (default build/ci)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/xvfb.sh
build=${1:-build/ci}
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "package test: $build is not a configured build folder (cmake --preset ci && cmake --build --preset ci)" >&2
  exit 1
fi

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif sudo -n true 2>/dev/null; then
  sudo=(sudo -n)
else
  echo "package test skipped: installing a package needs root or password-less sudo"
  exit 0
fi

rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/packages/four-figures_*.deb)
echo "Built $deb"
dpkg-deb -f "$deb" Depends

if dpkg-query -W -f='${Status}' four-figures 2>/dev/null | grep -q 'install ok installed'; then
  echo "four-figures is already installed on this machine; not touching it" >&2
  exit 1
fi

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  if dpkg-query -W -f='${Status}' four-figures 2>/dev/null | grep -q 'install ok installed'; then
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq four-figures >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cp "$deb" "$work/"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$work/$(basename "$deb")" </dev/null >/dev/null
desktop=/usr/share/applications/org.fourfigures.FourFigures.desktop
test -f "$desktop"
test -f /usr/share/icons/hicolor/256x256/apps/four-figures.png
appstreamcli validate --no-net /usr/share/metainfo/org.fourfigures.FourFigures.metainfo.xml
command=$(sed -n 's/^Exec=//p' "$desktop")
echo "Menu entry command: $command"

ff_start_xvfb "$work/display" /dev/null -screen 0 1280x720x24 -nolisten tcp -noreset
(cd "$work" && DISPLAY=$display SDL_AUDIODRIVER=dummy exec $command >"$work/out.txt" 2>&1) &
game_pid=$!

# The title picture's golden lettering fills the top centre once the first frames are drawn.
shown=no
for _ in $(seq 600); do  # a minute: a busy machine starts the game slowly
  sleep 0.1
  if import -display "$display" -window root "$work/shot.png" 2>/dev/null; then
    mean=$(convert "$work/shot.png" -crop 600x200+340+40 -format '%[fx:mean]' info: 2>/dev/null || echo 0)
    if awk -v m="$mean" 'BEGIN { exit !(m > 0.05) }'; then shown=yes; break; fi
  fi
done
kill "$game_pid"; wait "$game_pid" 2>/dev/null || true; game_pid=""
if [ "$shown" != yes ]; then
  mkdir -p "$build/package-artifacts"; cp "$work/shot.png" "$work/out.txt" "$build/package-artifacts/" 2>/dev/null || true
  echo "FAILED: the installed game did not show its title screen" >&2
  exit 1
fi
echo "The installed game showed its title screen."

# The level tools: their manual page, and the installed level checked and drawn from another folder.
test -f /usr/share/man/man6/four-figures-level.6 && test -f /usr/share/man/man6/four-figures.6
(cd "$work" && four-figures-level --help >/dev/null)
level_dir=$(dpkg -L four-figures | grep '/textova_mapa.txt$' | head -1 | xargs dirname)
(cd "$work" && four-figures-level check --strict "$level_dir")
(cd "$work" && four-figures-level render "$level_dir" -o "$work/level.png" --scale 0.1 >/dev/null)
test -s "$work/level.png"
echo "The installed level tools ran: the shipped level checks clean and renders."

"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq four-figures </dev/null >/dev/null
for path in /usr/bin/four-figures /usr/bin/four-figures-level /usr/lib/four-figures "$desktop"; do
  if [ -e "$path" ]; then echo "FAILED: $path is left after removal" >&2; exit 1; fi
done
echo "Package test passed: built, installed, started from the menu command, removed cleanly."
