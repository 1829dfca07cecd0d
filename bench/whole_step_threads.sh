#!/bin/sh
# The whole step of whole_step.zuv (read, levelize, fit, score, region, tables, the output
# data set) on one and on four threads, at 1,000,000 and 10,000,000 rows: the runs take turns
# (one thread, four threads, and the build named by BEFORE likewise, round after round) and
# each figure is the median wall time of ROUNDS runs, with four threads' median over one
# thread's. Run by hand, on a quiet machine; about 15 minutes with the defaults.
# Usage: whole_step_threads.sh BUILD_DIR [ROUNDS] [SIZES...]   (default 5 rounds, 1000000 10000000)
# BEFORE=DIR times that build's zuv in the same rounds, for the same table beside.
# TMPDIR=DIR holds the data and the work files (several gigabytes at 10,000,000 rows).
set -e
build=$(cd "${1:-build}" && pwd)
rounds=${2:-5}
shift 2 || shift $#
sizes=${*:-1000000 10000000}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-threads-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/data"
for threads in 1 4; do
  { echo "options cpucount=$threads;"; cat "$here/whole_step.zuv"; } >"$tmp/step$threads.zuv"
done
builds="now:$build"
[ -n "$BEFORE" ] && builds="$builds before:$(cd "$BEFORE" && pwd)"

# One run's wall seconds; a run that fails stops the table.
run() {
  rm -rf "$tmp/out" "$tmp/work"
  start=$(date +%s.%N)
  if ! "$1/zuv" --out "$tmp/out" --work "$tmp/work" "$tmp/step$2.zuv" >/dev/null 2>"$tmp/err"; then
    echo "zuv failed ($1, $2 threads):" >&2
    cat "$tmp/err" >&2
    exit 1
  fi
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

echo "machine: $(nproc) cores; $(uptime)"
printf '%-10s %-8s %12s %12s %8s\n' rows build "1 thread, s" "4 threads, s" "4 / 1"
for n in $sizes; do
  /usr/bin/python3 "$here/gen_step_data.py" "$n" "$tmp/data/d.csv"
  : >"$tmp/times"
  for b in $builds; do run "${b#*:}" 1 >/dev/null; done  # a warm-up each: the data file in the page cache
  i=0
  while [ "$i" -lt "$rounds" ]; do
    for b in $builds; do
      for threads in 1 4; do echo "${b%%:*} $threads $(run "${b#*:}" "$threads")" >>"$tmp/times"; done
    done
    i=$((i + 1))
  done
  for b in $builds; do
    name=${b%%:*}
    one=$(awk -v b="$name" '$1 == b && $2 == 1 { print $3 }' "$tmp/times" | median)
    four=$(awk -v b="$name" '$1 == b && $2 == 4 { print $3 }' "$tmp/times" | median)
    printf '%-10s %-8s %12.2f %12.2f %8.2f\n' "$n" "$name" "$one" "$four" "$(echo "$four / $one" | bc -l)"
  done
done
echo "load average after: $(uptime)"
