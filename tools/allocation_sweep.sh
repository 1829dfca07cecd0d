#!/bin/sh
# The allocation-fault sweep (AllocationFaults in tests/faults) run again and again, by hand: each
# round runs its four shards, PARALLEL shard runs at a time at nice 10, and any shard run that
# fails or ends by a signal is named, with its output and its core (when the system writes cores
# to the working folder) kept. CPUS (a taskset list, e.g. CPUS=0) pins every run to those cpus,
# so that the drawing threads meet the step's thread in other orders. A run ended by a signal is
# named with the allocation that was failing (ZUV_SWEEP_ONLY=N runs that one alone again).
# ZUV_SWEEP_THREADS=step|helpers and ZUV_SWEEP_STRIDE=K (see the test) go through to every run;
# with ZUV_SWEEP_THREADS set, a failing allocation's number replays its fault exactly.
# Usage: tools/allocation_sweep.sh BUILD_DIR [ROUNDS] [PARALLEL]
# Prints one line per run that did not pass and a summary; exits 1 when any did not.
set -eu
build=$(cd "${1:-build}" && pwd)
rounds=${2:-25}
parallel=${3:-4}
[ -x "$build/test_faults" ] || { echo "no $build/test_faults: build the tests first" >&2; exit 2; }
keep=$(mktemp -d /tmp/allocation-sweep-XXXXXX)
pin=""
[ -n "${CPUS:-}" ] && pin="taskset -c $CPUS"
start=$(date +%s)
# One job per shard run: its number and shard; each runs in a folder of its own for its core.
i=0
while [ "$i" -lt $((rounds * 4)) ]; do
  echo "$i $((i % 4))"
  i=$((i + 1))
done | xargs -P "$parallel" -L 1 sh -c '
  run=$0 shard=$1 dir='"$keep"'/run-$0
  mkdir -p "$dir" && cd "$dir"
  ulimit -c unlimited 2>/dev/null || true
  status=0
  ZUV_SWEEP_TRACE=$dir/allocation nice -n 10 '"$pin"' "'"$build"'/test_faults" --gtest_filter="Shards/AllocationFaults.*/$shard" >output.txt 2>&1 || status=$?
  [ "$status" -ne 0 ] || grep -q "PASSED.* 1 test" output.txt || status=125  # the shard did not run
  if [ "$status" -eq 0 ]; then
    cd .. && rm -rf "$dir"
  elif [ "$status" -gt 128 ]; then
    echo "run $run, shard $shard: ended by signal $((status - 128)) at allocation $(cat allocation 2>/dev/null) (kept in $dir)"
  else
    echo "run $run, shard $shard: failed with $status (kept in $dir)"
  fi
' | tee "$keep/summary.txt"
bad=$(wc -l <"$keep/summary.txt")
echo "$((rounds * 4)) shard runs ($rounds sweeps), $parallel at a time, in $(($(date +%s) - start)) s: $bad not passed"
if [ "$bad" -eq 0 ]; then rm -rf "$keep"; else exit 1; fi
