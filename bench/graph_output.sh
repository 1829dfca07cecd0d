#!/bin/sh
# What every plot costs on a study of real size: a MATCH step with ASSESS on 8 numeric
# covariates, run with PLOTS=ALL and with PLOTS=NONE on generated data of each size, on 1 and 4
# threads (OPTIONS THREADS CPUCOUNT=N; each run held to N processors with taskset when it is
# installed, unless PIN=0). The two runs of a pair alternate, RUNS times (default 3), and the table gives the
# medians: wall and processor seconds and peak resident memory of each, their ratios, and the
# size of out/ with every plot beside the input CSV's.
# Usage: graph_output.sh BUILD_DIR [SIZES...]   (default 10000 100000; 1000000 by hand, as a
# run at 10^6 takes a while). RUNS=5 and THREADS="1 4" may be set in the environment.
set -e
build=$(cd "${1:-build}" && pwd)
shift || true
sizes=${*:-10000 100000}
runs=${RUNS:-3}
thread_counts=${THREADS:-1 4}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d /tmp/quarnel-bench-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/data"
program() {  # plots, threads
  cat <<PROGRAM
libname bench 'data';
options threads cpucount=$2;
proc quarnel data=bench.d;
  class treat;
  psmodel treat(treated='1') = x1 x2 x3 x4 x5 x6 x7 x8;
  match method=greedy(k=1) distance=lps caliper=0.2;
  assess lps var=(x1 x2 x3 x4 x5 x6 x7 x8) / plots=$1;
run;
PROGRAM
}
# One run: prints "seconds cpu_seconds peak_MB out_MB".
run() {  # program, threads
  rm -rf "$tmp/out" "$tmp/work"
  pin=""
  if [ "${PIN:-1}" != 0 ] && command -v taskset >/dev/null; then pin="taskset -c 0-$(($2 - 1))"; fi
  start=$(date +%s.%N)
  /usr/bin/time -f "%M %U %S" -o "$tmp/rss" $pin "$build/zuv" --out "$tmp/out" --work "$tmp/work" "$1" \
    >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  set -- $(tail -n 1 "$tmp/rss")
  echo "$end $start $2 $3 $1 $(du -sk "$tmp/out" | cut -f1)" |
    awk '{ printf "%.3f %.3f %.1f %.2f\n", $1 - $2, $3 + $4, $5 / 1024, $6 / 1024 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_of() { awk -v c="$2" '{ print $c }' "$1" | median; }
ratio() { echo "$1 $2" | awk '{ printf "%.2f", ($2 > 0) ? $1 / $2 : 0 }'; }
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); medians of $runs alternating pairs"
printf '%9s %7s | %8s %8s %8s | %8s %8s %8s | %6s %6s %6s | %8s %8s %6s\n' rows threads "none s" "cpu s" "peak MB" \
  "all s" "cpu s" "peak MB" "time x" "cpu x" "mem x" "out/ MB" "CSV MB" "out/x"
for n in $sizes; do
  /usr/bin/python3 "$here/gen_step_data.py" "$n" "$tmp/data/d.csv"
  csv_mb=$(du -k "$tmp/data/d.csv" | awk '{ printf "%.2f", $1 / 1024 }')
  for t in $thread_counts; do
    program none "$t" > "$tmp/none.zuv"
    program all "$t" > "$tmp/all.zuv"
    : > "$tmp/none.txt"
    : > "$tmp/all.txt"
    i=0
    while [ "$i" -lt "$runs" ]; do
      run "$tmp/none.zuv" "$t" >> "$tmp/none.txt"
      run "$tmp/all.zuv" "$t" >> "$tmp/all.txt"
      i=$((i + 1))
    done
    ns=$(column_of "$tmp/none.txt" 1) nc=$(column_of "$tmp/none.txt" 2) nm=$(column_of "$tmp/none.txt" 3)
    as=$(column_of "$tmp/all.txt" 1) ac=$(column_of "$tmp/all.txt" 2) am=$(column_of "$tmp/all.txt" 3)
    ao=$(column_of "$tmp/all.txt" 4)
    printf '%9s %7s | %8s %8s %8s | %8s %8s %8s | %6s %6s %6s | %8s %8s %6s\n' "$n" "$t" "$ns" "$nc" "$nm" \
      "$as" "$ac" "$am" "$(ratio "$as" "$ns")" "$(ratio "$ac" "$nc")" "$(ratio "$am" "$nm")" "$ao" "$csv_mb" \
      "$(ratio "$ao" "$csv_mb")"
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
