#!/bin/sh
# Every measurement of the side-by-side table, in one sitting on one machine (run by hand, on a
# quiet machine; never by CI). Each part's contenders take turns round by round and every
# figure is the median of ROUNDS runs:
#   1. the whole step at 10^5, 10^6 and 10^7 rows, zuv on 1 and 4 threads against pandas +
#      statsmodels, data.table + glm (1 and 4 threads) and the plain C++ pipeline, with each
#      run's peak memory (peers.py);
#   2. zuv's peak memory against the CSV file at 10^6 and 10^7 rows, without and with MATCH
#      (whole_step.sh and match_greedy.sh, one run each);
#   3. the host's flow solver as optimal and full matching drive it against bare LEMON
#      NetworkSimplex on the same arcs, at 1,000, 5,000 and 20,000 treated units (three times
#      as many controls, a 0.02-SD caliper), with the heap bytes per arc (bench_flow_solver);
#   4. the phases of the whole step at 10^6 rows with their seconds and peak memory
#      (bench_logistic_fit).
# Usage: sitting.sh BUILD_DIR [ROUNDS]   (default 5 rounds; about an hour on 8 cores)
# BEFORE=DIR times that build's zuv too, in the same rounds (peers.py); PEERS=plain leaves out
# pandas and R; SIZES="100000 1000000" and PARTS="1 2" choose the sizes and the parts run.
# Needs what peers.py needs (Rscript with data.table, python3 with pandas and statsmodels,
# g++ and the reference BLAS for the plain pipeline).
set -e
build=$(cd "${1:-build}" && pwd)
rounds=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
cmake --build "$build" --target zuv benchmarks >/dev/null
echo "machine: $(nproc) cores, $(free -g | awk '/^Mem/ { print $2 }') GB; $(uptime)"
parts=${PARTS:-1 2 3 4}
runs() { case " $parts " in *" $1 "*) return 0 ;; esac; return 1; }
if runs 1; then
  for rows in ${SIZES:-100000 1000000 10000000}; do
    echo
    echo "== 1. whole step, $rows rows, $rounds rounds"
    /usr/bin/python3 "$here/peers.py" "$build" "$rows" "$rounds" step
  done
fi
if runs 2; then
  echo
  echo "== 2. peak memory of the step against the CSV file"
  sh "$here/../whole_step.sh" "$build" 1000000 10000000
  sh "$here/../match_greedy.sh" "$build" 1000000 10000000
fi
if runs 3; then
  echo
  echo "== 3. matching against bare LEMON, $rounds rounds"
  for treated in 1000 5000 20000; do
    "$build/bench_flow_solver" --treated "$treated" --controls $((3 * treated)) --caliper 0.02 --rounds "$rounds"
  done
fi
if runs 4; then
  echo
  echo "== 4. the phases of the whole step, 1,000,000 rows"
  "$build/bench_logistic_fit" --benchmark_filter=BM_fit_in_whole_step --benchmark_repetitions="$rounds" \
    --benchmark_report_aggregates_only=true
fi
echo
echo "load average after: $(uptime)"
