#!/bin/sh
# Times one whole step of zuv (read, levelize, fit, score, region, DataInfo and PSInfo, the
# output data set) on generated data of 100,000 and 1,000,000 observations; prints the wall
# time and the peak resident memory of each run, the peak also against the size of the CSV
# file (match_greedy.sh does the same for the step with matching).
# Usage: whole_step.sh BUILD_DIR [SIZES...]
# The same step's phases, the fit's passes among them, are timed with their peak memory by
# bench_logistic_fit (BM_fit_in_whole_step, 1,000,000 rows).
set -e
build=${1:-build}
shift || true
sizes=${*:-100000 1000000}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d /tmp/quarnel-bench-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/data"
cp "$here/whole_step.zuv" "$tmp/step.zuv"
for n in $sizes; do
  /usr/bin/python3 "$here/gen_step_data.py" "$n" "$tmp/data/d.csv"
  csv=$(stat -c %s "$tmp/data/d.csv")
  rm -rf "$tmp/out" "$tmp/work"
  start=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$tmp/rss" "$build/zuv" --out "$tmp/out" --work "$tmp/work" "$tmp/step.zuv" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  kb=$(tail -n 1 "$tmp/rss")  # after a note of a non-zero exit status
  echo "whole step, $n observations: $(echo "$end - $start" | bc) s, peak $((kb / 1024)) MB," \
    "$(echo "$kb $csv" | awk '{ printf "%.2f", $1 * 1024 / $2 }')x the $((csv / 1048576)) MB CSV file"
done
