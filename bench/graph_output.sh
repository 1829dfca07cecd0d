#!/bin/sh
# What every plot costs on a study of real size: a MATCH step with ASSESS on 8 numeric
# covariates, run with PLOTS=ALL and with PLOTS=NONE on generated data of 10,000 and 100,000
# observations (or of the sizes given). Prints, for each run, the wall time, the processor time
# of all its threads, the peak resident memory and the sizes of output.json, report.html and
# graphs/ (of which the data files), and what the plots added.
# Usage: graph_output.sh BUILD_DIR [SIZES...]   (make bench: 10,000 and 100,000; 1000000 by
# hand, as a run at 10^6 takes minutes)
set -e
build=${1:-build}
shift || true
sizes=${*:-10000 100000}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d /tmp/quarnel-bench-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/data"
program() {
  cat <<PROGRAM
libname bench 'data';
proc quarnel data=bench.d;
  class treat;
  psmodel treat(treated='1') = x1 x2 x3 x4 x5 x6 x7 x8;
  match method=greedy(k=1) distance=lps caliper=0.2;
  assess lps var=(x1 x2 x3 x4 x5 x6 x7 x8) / plots=$1;
run;
PROGRAM
}
program all > "$tmp/all.zuv"
program none > "$tmp/none.zuv"
megabytes() { du -sk "$1" 2>/dev/null | awk '{ printf "%.2f", $1 / 1024 }'; }
data_megabytes() { cat "$1"/*.csv.gz 2>/dev/null | wc -c | awk '{ printf "%.1f", $1 / 1048576 }'; }
# One run: prints "seconds cpu_seconds peak_MB json_MB html_MB graphs_MB data_MB".
run() {
  rm -rf "$tmp/out" "$tmp/work"
  start=$(date +%s.%N)
  /usr/bin/time -f "%M %U %S" -o "$tmp/rss" "$build/zuv" --out "$tmp/out" --work "$tmp/work" "$1" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  set -- $(tail -n 1 "$tmp/rss")
  echo "$(echo "$end $start" | awk '{ printf "%.2f", $1 - $2 }') $(echo "$2 $3" | awk '{ printf "%.2f", $1 + $2 }')" \
    "$(($1 / 1024)) $(megabytes "$tmp/out/output.json")" \
    "$(megabytes "$tmp/out/report.html") $(megabytes "$tmp/out/graphs") $(data_megabytes "$tmp/out/graphs")"
}
line() { printf '%9s %-10s %9s %9s %9s %12s %12s %10s %12s\n' "$@"; }
line rows plots seconds "cpu s" "peak MB" "output.json" "report.html" "graphs/" "data files"
for n in $sizes; do
  /usr/bin/python3 "$here/gen_step_data.py" "$n" "$tmp/data/d.csv"
  set -- $(run "$tmp/none.zuv")
  none_s=$1 none_cpu=$2 none_mb=$3
  line "$n" none "$@"
  set -- $(run "$tmp/all.zuv")
  line "$n" all "$@"
  line "$n" "plots add" "$(echo "$1 $none_s" | awk '{ printf "%.2f", $1 - $2 }')" \
    "$(echo "$2 $none_cpu" | awk '{ printf "%.2f", $1 - $2 }')" "$(($3 - none_mb))"
done
