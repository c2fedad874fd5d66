# Sourced by the scripts that need an X server of their own. Xvfb picks a free display number
# itself and writes it once it accepts clients, so a server someone else started on the machine is
# never taken for ours.
#
#   ff_start_xvfb NUMBER_FILE LOG XVFB_ARGUMENTS...
#
# sets xvfb_pid and display (":N"), or says why and exits 1.
ff_start_xvfb() {
  local number_file=$1 log=$2
  shift 2
  Xvfb -displayfd 3 "$@" 3>"$number_file" >"$log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 300); do
    grep -q '^[0-9][0-9]*$' "$number_file" 2>/dev/null && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "FAILED: Xvfb did not start (see $log)" >&2; exit 1; }
    sleep 0.1
  done
  grep -q '^[0-9][0-9]*$' "$number_file" || { echo "FAILED: Xvfb gave no display number in 30 s" >&2; exit 1; }
  display=":$(cat "$number_file")"
}
