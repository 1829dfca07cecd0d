#!/bin/sh
# Growth of a run with the size of its input: programs of 1,000 and 4,000 steps, and data
# sets of 10,000 and 100,000 columns read and copied to an output data set. Linear growth
# shows as a time ratio near the size ratio (4 and 10). Bar effects x1|...|xk of 7, 9, 11 and
# 13 terms make 2^k - 1 effects (up to 8,191; a statement may have 10,000): each step of 2
# terms should take about 4 times as long (a little more, as the effects grow longer); the
# treatment has one level, so no model is fitted.
set -eu
build=${1:-build}
zuv=$build/zuv
dir=$(mktemp -d "${TMPDIR:-/tmp}/zuv-growth-XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/data"
printf 't,x\n1,2\n0,3\n1,4\n0,1\n' > "$dir/data/obs.csv"

seconds() {  # runs zuv on a program, prints the wall time in seconds
  start=$(date +%s.%N)
  "$zuv" --out "$dir/out" --work "$dir/work" "$1" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
}

steps_program() {
  awk -v n="$1" -v lib="$dir/data" 'BEGIN {
    printf "libname study \x27%s\x27;\n", lib
    for (i = 0; i < n; i++) print "proc quarnel data=study.obs; class t; psmodel t = x;"
  }' > "$dir/steps$1.zuv"
  echo "$dir/steps$1.zuv"
}

wide_program() {
  # Written a field at a time: a line built by appending to it would take time quadratic in n.
  awk -v n="$1" -v out="$dir/data/wide$1.csv" 'BEGIN {
    printf "t,x" > out; for (i = 1; i <= n; i++) printf ",c%d", i > out; print "" > out
    printf "1,2" > out; for (i = 1; i <= n; i++) printf ",%d", i > out; print "" > out
    printf "0,3" > out; for (i = 1; i <= n; i++) printf ",%d", i > out; print "" > out
  }'
  printf "libname study '%s';\nproc quarnel data=study.wide%s; class t; psmodel t = x; output out=work.copy ps=p;\n" \
    "$dir/data" "$1" > "$dir/wide$1.zuv"
  echo "$dir/wide$1.zuv"
}

mkdir -p "$dir/work"
a=$(seconds "$(steps_program 1000)"); b=$(seconds "$(steps_program 4000)")
echo "steps      1000: ${a} s   4000: ${b} s   ratio $(echo "$a $b" | awk '{ printf "%.1f", $2 / ($1 > 0 ? $1 : 1e-9) }') (linear: 4)"
a=$(seconds "$(wide_program 10000)"); b=$(seconds "$(wide_program 100000)")
echo "columns   10000: ${a} s 100000: ${b} s   ratio $(echo "$a $b" | awk '{ printf "%.1f", $2 / ($1 > 0 ? $1 : 1e-9) }') (linear: 10)"

awk 'BEGIN { l = "t"; r = "1"; for (i = 1; i <= 16; i++) { l = l ",x" i; r = r "," i }; print l; print r; print r }' \
  > "$dir/data/bars.csv"
bar_program() {
  awk -v n="$1" -v lib="$dir/data" 'BEGIN {
    printf "libname study \x27%s\x27;\nproc quarnel data=study.bars; class t; psmodel t = x1", lib
    for (i = 2; i <= n; i++) printf "|x%d", i
    print ";"
  }' > "$dir/bar$1.zuv"
  echo "$dir/bar$1.zuv"
}
prev=""
for k in 7 9 11 13; do
  t=$(seconds "$(bar_program $k)")
  ratio=$(echo "${prev:-0} $t" | awk '{ if ($1 > 0) printf "%.1f", $2 / $1 }')
  echo "bar terms $k: $(( (1 << k) - 1 )) effects ${t} s   ratio to $((k - 2)) terms ${ratio:-n/a} (linear: 4)"
  prev=$t
done
