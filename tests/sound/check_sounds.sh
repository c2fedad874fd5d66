#!/usr/bin/env bash
# Checks the sounds the build rendered.   check_sounds.sh SOUND_DIR FF_SYNTH SCORE_DIR
# Measurements come from `ff-synth --analyse`, which decodes with libvorbisfile.
set -euo pipefail
dir=$1 synth=$2 scores=$3
effects=(sfx_jump sfx_coin sfx_gem sfx_hurt)
tracks=(intro first win)
passed=0 failed=0

expect() {  # description, awk condition
    if awk "BEGIN { exit !($2) }"; then
        passed=$((passed + 1))
    else
        echo "FAIL: $1   ($2)"
        failed=$((failed + 1))
    fi
}

declare -A m  # m[name.key] = value
for name in "${effects[@]}" "${tracks[@]}"; do
    file=$dir/$name.ogg
    if [[ ! -f $file ]]; then
        expect "$name.ogg exists (build the 'sounds' target first)" 0
        continue
    fi
    if ! out=$("$synth" --analyse "$file" 2>&1); then
        expect "$name.ogg decodes: $out" 0
        continue
    fi
    while read -r key value; do m[$name.$key]=$value; done <<<"$out"
    echo "$name: $(tr '\n' ' ' <<<"$out")"
    expect "$name: 44100 Hz" "${m[$name.rate]} == 44100"
    # Headroom: a track and an effect together then stay under the game's output limiter (-3 dBFS).
    expect "$name: peak at or below -6 dBFS" "${m[$name.peak_db]} <= -6"
done

for name in "${effects[@]}"; do
    [[ -n ${m[$name.seconds]:-} ]] || continue
    expect "$name: shorter than 0.6 s" "${m[$name.seconds]} < 0.6"
    # A click is a first or last sample far from silence.
    expect "$name: starts from silence" "${m[$name.start_level]} <= 0.02"
    expect "$name: fades to silence" "${m[$name.end_level]} <= 0.02"
done

for name in "${tracks[@]}"; do
    [[ -n ${m[$name.seconds]:-} ]] || continue
    # The jump from the last sample back to the loop start, against the steps around it:
    # a seam rendered without its tails jumps several times further than its neighbours.
    expect "$name: loops without a click" "${m[$name.seam_step]} <= 2 * ${m[$name.seam_neighbours]}"
done
[[ -n ${m[intro.seconds]:-} ]] && expect "intro: a 20 to 40 s loop" "${m[intro.seconds]} >= 20 && ${m[intro.seconds]} <= 40"
[[ -n ${m[first.seconds]:-} ]] && expect "first: at least 45 s before it repeats" "${m[first.seconds]} >= 45"
if [[ -n ${m[win.seconds]:-} ]]; then
    expect "win: LOOPSTART and LOOPLENGTH written" "${m[win.tagged]} == 1"
    expect "win: the fanfare comes before the loop" "${m[win.loop_start]} > 0"
    expect "win: the loop runs to the end of the file" \
        "${m[win.loop_start]} + ${m[win.loop_length]} == ${m[win.samples]}"
fi

spread() {  # names -> "min max mean" of their RMS
    local values=()
    for name in "$@"; do [[ -n ${m[$name.rms_db]:-} ]] && values+=("${m[$name.rms_db]}"); done
    printf '%s\n' "${values[@]}" | awk 'NR == 1 { lo = hi = $1 } { lo = $1 < lo ? $1 : lo; hi = $1 > hi ? $1 : hi; s += $1 }
                                        END { print lo, hi, s / NR }'
}
read -r elo ehi emean < <(spread "${effects[@]}") || true
read -r tlo thi tmean < <(spread "${tracks[@]}") || true
expect "effects at one loudness (RMS $elo..$ehi dBFS)" "$ehi - $elo <= 1.5"
expect "tracks at one loudness (RMS $tlo..$thi dBFS)" "$thi - $tlo <= 1.5"
expect "tracks 3 to 6 dB below the effects (means $tmean, $emean)" \
    "$emean - $tmean >= 3 && $emean - $tmean <= 6 && $thi < $elo"

# Rendering again gives the same bytes as the build did.
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
for name in "${effects[@]}" "${tracks[@]}"; do
    "$synth" "$scores/$name.score" "$fresh/$name.ogg" >/dev/null &
done
wait
for name in "${effects[@]}" "${tracks[@]}"; do
    [[ -f $dir/$name.ogg ]] || continue
    if cmp -s "$dir/$name.ogg" "$fresh/$name.ogg"; then
        passed=$((passed + 1))
    else
        expect "$name: a fresh render gives the same bytes (or the build is out of date)" 0
    fi
done

echo "sound_files: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
