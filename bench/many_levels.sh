#!/bin/sh
# Times the step of many_levels.zuv (a propensity model with one CLASS covariate of L levels
# and eight numeric covariates, PSWEIGHT, the output data set) on data of gen_many_levels.py:
# wall time, processor time (user and system; what the run took on a shared machine), peak
# resident memory and the fit's iterations of each case.
# Usage: many_levels.sh BUILD_DIR [ROWS:LEVELS ...]
# The default cases are 100000:20 100000:200 100000:2000 100000:5000 1000000:500. LIMIT (in
# seconds, 1800 unless set) ends a run that takes longer; ITERATIONS=1 runs each case once more
# under gdb to count the fit's iterations (the calls of its convergence test); SEPARATED=m makes
# every m-th level hold treated units only (quasi-separation: warning 232).
set -e
build=${1:-build}
shift || true
cases=${*:-100000:20 100000:200 100000:2000 100000:5000 1000000:500}
limit=${LIMIT:-1800}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d /tmp/quarnel-levels-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/data"
cp "$here/many_levels.zuv" "$tmp/step.zuv"
for c in $cases; do
  n=${c%%:*}
  levels=${c##*:}
  /usr/bin/python3 "$here/gen_many_levels.py" "$n" "$levels" "$tmp/data/d.csv" ${SEPARATED:-0}
  rm -rf "$tmp/out" "$tmp/work"
  start=$(date +%s.%N)
  rc=0
  /usr/bin/time -f "%U %S %M" -o "$tmp/rss" timeout -k 30 "$limit" "$build/zuv" --out "$tmp/out" --work "$tmp/work" \
    "$tmp/step.zuv" >/dev/null 2>"$tmp/err" || rc=$?
  end=$(date +%s.%N)
  set -- $(tail -n 1 "$tmp/rss")  # after a note of a non-zero exit status
  cpu=$(echo "$1 + $2" | bc)
  kb=$3
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    outcome="stopped after $limit s"
  else
    outcome="$(echo "$end - $start" | bc) s ($cpu s of processor time), exit status $rc"
  fi
  notes=$(grep -c -E "^(NOTE|WARNING)" "$tmp/out/log.txt" 2>/dev/null || true)
  line="$n rows, $levels levels${SEPARATED:+, every ${SEPARATED}th all treated}: $outcome, peak $((kb / 1024)) MB, $notes notes and warnings"
  if [ "${ITERATIONS:-0}" = 1 ] && [ "$rc" -ne 124 ] && [ "$rc" -ne 137 ]; then
    rm -rf "$tmp/out" "$tmp/work"
    hits=$(gdb -batch -ex 'set breakpoint pending on' -ex 'break qrn_lr_converged' -ex 'ignore 1 1000000' \
      -ex run -ex 'info breakpoints' --args "$build/zuv" --out "$tmp/out" --work "$tmp/work" "$tmp/step.zuv" \
      2>/dev/null | sed -n 's/.*already hit \([0-9]*\) time.*/\1/p' | head -n 1)
    line="$line, ${hits:-?} iterations"
  fi
  echo "$line"
done
