#!/usr/bin/env bash
# Lays every picture of the manifest (and the icon) on one labelled sheet, on the play
# field's near-black, so the art can be judged as a whole. Small pictures are shown at
# twice their size with hard pixels; large ones as they are. A last row puts the terrain
# together as a level would, to show that the pieces join without seams.
# Usage: contact_sheet.sh MANIFEST RUNTIME_DIR OUT.png
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 MANIFEST RUNTIME_DIR OUT.png" >&2; exit 2; }
manifest=$1 runtime=$2 out=$3
montage=${FF_IM_MONTAGE:-montage}
convert=${FF_IM_CONVERT:-convert}
font=$(fc-match -f '%{file}' 'FreeSans' 2>/dev/null || true)
font_opt=()
[ -n "$font" ] && font_opt=(-font "$font")

small=() large=()
missing=0
while read -r name w h _; do
  [ -n "${name:-}" ] || continue
  file="$runtime/images/$name"
  if [ ! -f "$file" ]; then
    echo "contact_sheet: $file is missing" >&2
    missing=1
    continue
  fi
  if [ "$w" -le 64 ] && [ "$h" -le 64 ]; then
    small+=(-label "$name" "$file")
  else
    large+=(-label "$name" "$file")
  fi
done < <(sed 's/#.*//' "$manifest")
large+=(-label "icon.png" "$runtime/icon.png")
[ "$missing" -eq 0 ] || exit 1

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
look=(-background '#0c0f18' -fill '#dfe5f0' "${font_opt[@]}" -pointsize 11)
"$montage" "${look[@]}" -filter point -geometry '128x128+44+8' -tile 8x "${small[@]}" "$tmp/small.png"
"$montage" "${look[@]}" -geometry '+24+8' -tile 2x "${large[@]}" "$tmp/large.png"
# terrain put together: NAME COLUMNS PIECE... (pieces named without tiles/ and .png)
joins=()
join_tiles() {
  local name=$1 cols=$2 files=() p
  shift 2
  for p in "$@"; do files+=("$runtime/images/tiles/$p.png"); done
  "$montage" -background black -geometry +0+0 -tile "${cols}x" "${files[@]}" "$tmp/join_$name.png"
  joins+=(-label "$name" "$tmp/join_$name.png")
}
g=terrain_grass_block
join_tiles "grass block 4x3" 4 ${g}_top_left ${g}_top ${g}_top ${g}_top_right ${g}_left ${g}_center ${g}_center \
  ${g}_right ${g}_bottom_left ${g}_bottom ${g}_bottom ${g}_bottom_right
join_tiles "cloud of 5" 5 terrain_grass_cloud_left terrain_grass_cloud_middle terrain_grass_cloud_middle \
  terrain_grass_cloud_middle terrain_grass_cloud_right
join_tiles "column of 4" 1 terrain_grass_vertical_top terrain_grass_vertical_middle terrain_grass_vertical_middle \
  terrain_grass_vertical_bottom
join_tiles "bar of 4" 4 terrain_grass_horizontal_left terrain_grass_horizontal_middle \
  terrain_grass_horizontal_middle terrain_grass_horizontal_right
join_tiles "bricks 3x3" 3 bricks_brown bricks_brown bricks_brown bricks_brown bricks_brown bricks_brown \
  bricks_brown bricks_brown bricks_brown
join_tiles "blue 3x3" 3 block_blue block_blue block_blue block_blue block_blue block_blue block_blue block_blue \
  block_blue
join_tiles "lava and spikes" 4 lava_top lava_top lava_top lava_top spikes spikes spikes spikes
join_tiles "door" 1 lock_red lock_red
"$montage" "${look[@]}" -geometry '+24+8' -tile x1 -gravity south "${joins[@]}" "$tmp/joins.png"

"$convert" "$tmp/small.png" "$tmp/large.png" "$tmp/joins.png" -background '#0c0f18' -gravity center -append \
  -define png:exclude-chunks=date,time "$out"
echo "contact sheet: $out"
