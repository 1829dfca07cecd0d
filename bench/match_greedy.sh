#!/bin/sh
# Times greedy 1:1 matching with a caliper of 0.2 standard deviations of the logit on generated
# data of 100,000 and 1,000,000 observations: the whole step with and without the MATCH
# statement, whose difference is the matching (driver, search and the records written), and
# the matching step's peak resident memory against the CSV file.
# Usage: match_greedy.sh BUILD_DIR [SIZES...]
set -e
build=${1:-build}
shift || true
sizes=${*:-100000 1000000}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d /tmp/quarnel-bench-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/data"
program() {
  cat <<PROGRAM
libname bench 'data';
proc quarnel data=bench.d;
  class treat g;
  psmodel treat(treated='1') = x1 x2 x3 x4 x5 x6 x7 x8 x9 g;
  $1
run;
PROGRAM
}
program "" > "$tmp/plain.zuv"
program "match method=greedy(k=1) distance=lps caliper=0.2;" > "$tmp/match.zuv"
seconds() {  # the wall time of a run; its peak resident kB in $tmp/rss
  rm -rf "$tmp/out" "$tmp/work"
  start=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$tmp/rss" "$build/zuv" --out "$tmp/out" --work "$tmp/work" "$1" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
for n in $sizes; do
  /usr/bin/python3 "$here/gen_step_data.py" "$n" "$tmp/data/d.csv"
  csv=$(stat -c %s "$tmp/data/d.csv")
  plain=$(seconds "$tmp/plain.zuv")
  match=$(seconds "$tmp/match.zuv")
  kb=$(tail -n 1 "$tmp/rss")  # after a note of a non-zero exit status
  echo "greedy 1:1, caliper 0.2 SD, $n observations: step $match s, without matching $plain s, matching $(echo "$match - $plain" | bc) s;" \
    "peak $((kb / 1024)) MB, $(echo "$kb $csv" | awk '{ printf "%.2f", $1 * 1024 / $2 }')x the $((csv / 1048576)) MB CSV file"
done
