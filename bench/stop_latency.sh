#!/bin/sh
# How soon a run acts on a stop in its long waits: the seconds from a SIGTERM to the end of the
# run (exit status 143), in the fit of a propensity model with a CLASS covariate of many levels
# (many_levels.zuv on data of gen_many_levels.py, the signal sent DELAYS seconds after the start)
# and in a wait for a library's lock that another process holds (the run waits up to 10 s; the
# signal comes 2 s after the start, once the step is waiting to put its data set in place).
# Each line gives the median of three runs and the interrupted runs' count.
# Usage: stop_latency.sh BUILD_DIR [ROWS:LEVELS [DELAYS...]]
# The default case is 100000:2000 with delays 0.5 1 1.5 2.
set -e
build=$(cd "${1:-build}" && pwd)
case=${2:-100000:2000}
if [ $# -gt 2 ]; then shift 2; else set --; fi
delays=${*:-0.5 1 1.5 2}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d /tmp/quarnel-stop-XXXXXX)
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$tmp"' EXIT

# One run of PROGRAM, stopped DELAY seconds after its start; prints the seconds from the signal
# to its end, and counts the run in $tmp/interrupted when its log says it was interrupted.
stopped_run() {  # program delay
  rm -rf "$tmp/out" "$tmp/work"
  "$build/zuv" --out "$tmp/out" --work "$tmp/work" "$1" >/dev/null 2>"$tmp/err" &
  pid=$!
  sleep "$2"
  sent=$(date +%s.%N)
  kill -TERM "$pid"
  rc=0
  wait "$pid" || rc=$?
  ended=$(date +%s.%N)
  if [ "$rc" -eq 143 ] && grep -q "interrupted by SIGTERM" "$tmp/out/log.txt"; then echo x >>"$tmp/interrupted"; fi
  echo "$ended - $sent" | bc
}
median_of_three() {  # program delay
  rm -f "$tmp/interrupted"
  times="$(stopped_run "$1" "$2") $(stopped_run "$1" "$2") $(stopped_run "$1" "$2")"
  printf '%.3f s (%s of 3 interrupted)' "$(echo $times | tr ' ' '\n' | sort -n | sed -n 2p)" \
    "$(wc -l <"$tmp/interrupted" 2>/dev/null || echo 0)"
}

mkdir -p "$tmp/fit/data"
cp "$here/many_levels.zuv" "$tmp/fit/step.zuv"
/usr/bin/python3 "$here/gen_many_levels.py" "${case%%:*}" "${case##*:}" "$tmp/fit/data/d.csv" 0
for delay in $delays; do
  echo "fit, ${case%%:*} rows, ${case##*:} levels, SIGTERM after $delay s: $(median_of_three "$tmp/fit/step.zuv" "$delay")"
done

mkdir -p "$tmp/lock/data"
cp "$here/../examples/data/lalonde.csv" "$tmp/lock/data/"
cat >"$tmp/lock/step.zuv" <<'EOF'
libname study 'data';
proc quarnel data=study.lalonde;
  class treat;
  psmodel treat(treated='1') = age educ re74 re75;
  output out=study.scored ps=ps;
run;
EOF
touch "$tmp/lock/data/.zuv.lock"
flock --no-fork "$tmp/lock/data/.zuv.lock" sleep 3600 &
holder=$!
sleep 0.2
echo "library lock held by another process, SIGTERM after 2 s: $(median_of_three "$tmp/lock/step.zuv" 2)"
