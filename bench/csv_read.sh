#!/bin/sh
# Times the read of a CSV data set of 1,000,000 rows of 20 numeric columns on 1, 4 and 8
# threads, runs interleaved (the machine is shared), and prints for each the median time of
# the read, its ratio to one thread's, and the run's median peak memory against the table.
# It also says whether every run read the same data set.
# Usage: csv_read.sh BUILD_DIR [ROWS] [ROUNDS]
set -eu
build=${1:-build}
rows=${2:-1000000}
rounds=${3:-5}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/zuv-csvread-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
"$build/bench_csv_read" write "$tmp/d.csv" "$rows"
echo "file: $(($(stat -c %s "$tmp/d.csv") / 1000000)) MB, $rows rows"
for r in $(seq "$rounds"); do
  for t in 1 4 8; do
    /usr/bin/time -f "%M" -o "$tmp/peak" "$build/bench_csv_read" read "$tmp/d.csv" "$t" > "$tmp/out"
    # threads, seconds of the read, peak KB of the run, table MB
    echo "$t $(sed 's/.* in \([0-9.]*\) s, table \([0-9.]*\) MB/\1/' "$tmp/out") $(cat "$tmp/peak")" \
      "$(sed 's/.*table \([0-9.]*\) MB/\1/' "$tmp/out")" >> "$tmp/runs"
    sed 's/.*hash \([0-9a-f]*\),.*/\1/' "$tmp/out" >> "$tmp/hashes"
  done
done
if [ "$(sort -u "$tmp/hashes" | wc -l)" -eq 1 ]; then
  echo "every run read the same data set (hash $(head -1 "$tmp/hashes"))"
else
  echo "the runs read different data sets:"; sort "$tmp/hashes" | uniq -c
fi
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
one=$(awk '$1 == 1 { print $2 }' "$tmp/runs" | median)
for t in 1 4 8; do
  s=$(awk -v t="$t" '$1 == t { print $2 }' "$tmp/runs" | median)
  kb=$(awk -v t="$t" '$1 == t { print $3 }' "$tmp/runs" | median)
  table=$(awk -v t="$t" '$1 == t { print $4; exit }' "$tmp/runs")
  echo "$t threads: median $s s ($(echo "$one $s" | awk '{ printf "%.2f", $1 / $2 }')x one thread), peak $((kb / 1000)) MB, $(echo "$kb $table" | awk '{ printf "%.2f", $1 / 1000 / $2 }')x the $table MB table"
done
