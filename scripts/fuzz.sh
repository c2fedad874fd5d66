#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang, ASan + UBSan) and runs each one for the
# given number of seconds (default 60), all at once, each on a scratch copy of its seed corpus:
# the committed corpus never grows. Exits non-zero when any target finds a crash, a hang, a leak
# or a failed check; the inputs that did it are kept under build/fuzz/findings/<target>/.
#
#   scripts/fuzz.sh [seconds-per-target]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
targets=(text_map enemy_list pipeline tiled)
build=build/fuzz
findings="$build/findings"
logs="$build/logs"

cmake --preset fuzz >/dev/null
cmake --build "$build" --target ff_fuzzers -j "$(nproc)"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/ff-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$logs"

declare -A pids
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target" "$findings/$target"
  cp tests/fuzz/corpus/"$target"/* "$scratch/$target/"
  dict=()
  [[ -f tests/fuzz/$target.dict ]] && dict=(-dict="tests/fuzz/$target.dict")
  "$build/tests/fuzz/fuzz_$target" "$scratch/$target" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$target/" >"$logs/$target.log" 2>&1 &
  pids[$target]=$!
done

status=0
for target in "${targets[@]}"; do
  if wait "${pids[$target]}"; then result=ok; else result=FOUND; status=1; fi
  # The last status line carries the coverage (cov), the features (ft) and the executions (#N).
  last="$(grep -E '^#[0-9]+' "$logs/$target.log" | tail -n 1 || true)"
  runs="$(grep -E '^stat::number_of_executed_units' "$logs/$target.log" | awk '{print $2}' || true)"
  printf 'fuzz %-10s %-5s %s executions; %s\n' "$target" "$result" "${runs:-?}" \
    "$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9a-zA-Z]+' <<<"$last" || echo 'no status line')"
  if [[ $result != ok ]]; then
    echo "  see $logs/$target.log; inputs kept in $findings/$target/:"
    ls -1 "$findings/$target" | sed 's/^/    /'
  fi
done
exit "$status"
