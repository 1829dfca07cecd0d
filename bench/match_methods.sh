#!/bin/sh
# Times the matching methods on generated data of 8 numeric covariates, about 28% treated
# (gen_match_data.py; DATA=binary: x8 a 0/1 covariate, about 30% treated), with the LPS distance
# and the default caliper: greedy 1:1, OPTIMAL K=1 and K=2, FULL(KMAX=3 KMAXTREATED=2),
# VARRATIO(KMIN=1 KMAX=3), and OPTIMAL with the Mahalanobis distance up to 100,000 rows (mahall
# without a caliper); fullnc, varrationc and optimal1nc are FULL, VARRATIO
# and OPTIMAL K=1 without a caliper (within the default one the treated units at high scores
# outnumber the controls near them, and FULL and VARRATIO are refused). Prints per method, size
# and thread count the wall time of the step, its processor time (user and system, which a
# busy machine disturbs less), its peak resident memory (/usr/bin/time) and the arcs the solver
# held (MatchInfo), or "not finished in N s" when the run passes the time limit, or the message
# of a refusal. Usage: match_methods.sh BUILD_DIR [SIZES...]; LIMIT=seconds per run (default
# 900), METHODS="greedy optimal1 ..." to run some of them, THREADS="1 4" the thread counts
# (CPUCOUNT=, THREADS on; default 1).
set -e
build=$(cd "${1:-build}" && pwd)
shift || true
sizes=${*:-10000 100000 1000000}
limit=${LIMIT:-900}
methods=${METHODS:-greedy optimal1 optimal2 full varratio mah mahall}
threads=${THREADS:-1}
data=${DATA:-}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d /tmp/quarnel-match-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/data"
statement() {
  case $1 in
    greedy) echo "match method=greedy(k=1) distance=lps;" ;;
    optimal1) echo "match method=optimal(k=1) distance=lps;" ;;
    optimal2) echo "match method=optimal(k=2) distance=lps;" ;;
    full) echo "match method=full(kmax=3 kmaxtreated=2) distance=lps;" ;;
    varratio) echo "match method=varratio(kmin=1 kmax=3) distance=lps;" ;;
    fullnc) echo "match method=full(kmax=3 kmaxtreated=2) distance=lps caliper=.;" ;;
    varrationc) echo "match method=varratio(kmin=1 kmax=3) distance=lps caliper=.;" ;;
    optimal1nc) echo "match method=optimal(k=1) distance=lps caliper=.;" ;;
    mah) echo "match method=optimal(k=1) distance=mah(lps var=(x1 x2 x3 x4 x5 x6 x7 x8));" ;;
    mahall) echo "match method=optimal(k=1) distance=mah(lps var=(x1 x2 x3 x4 x5 x6 x7 x8)) caliper=.;" ;;
  esac
}
for n in $sizes; do
  /usr/bin/python3 "$here/gen_match_data.py" "$n" "$tmp/data/d.csv" $data
  for m in $methods; do
    case $m in mah*) [ "$n" -gt 100000 ] && continue ;; esac
    for t in $threads; do
    cat >"$tmp/p.zuv" <<PROGRAM
libname bench 'data';
options threads cpucount=$t;
proc quarnel data=bench.d;
  class treat;
  psmodel treat(treated='1') = x1 x2 x3 x4 x5 x6 x7 x8;
  $(statement "$m")
run;
PROGRAM
    rm -rf "$tmp/out" "$tmp/work"
    start=$(date +%s.%N)
    status=0
    (cd "$tmp" && timeout "$limit" /usr/bin/time -f "%U %S %M" -o "$tmp/rss" "$build/zuv" --out out --work work p.zuv) \
      >/dev/null 2>&1 || status=$?
    end=$(date +%s.%N)
    if [ "$status" = 124 ]; then
      echo "$m, $n rows, $t threads: not finished in $limit s"
      continue
    fi
    kb=$(tail -n 1 "$tmp/rss" | awk '{ print $3 }')
    cpu=$(tail -n 1 "$tmp/rss" | awk '{ print $1 + $2 }')
    arcs=$(grep -h "Arcs Held by the Solver" "$tmp/out/listing.txt" 2>/dev/null | awk '{ print $NF }')
    refusal=$(grep -h "^ERROR" "$tmp/out/log.txt" 2>/dev/null | head -n 1 | cut -c1-160)
    echo "$m, $n rows, $t threads: $(echo "$end - $start" | bc) s (processor $cpu s), peak $((kb / 1024)) MB${arcs:+, $arcs arcs held}${refusal:+; $refusal}"
    done
  done
done
