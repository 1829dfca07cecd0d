#!/bin/sh
# Times the LaLonde example without an address-space limit and under `ulimit -v` limits that
# still let it end well (the median of five runs each), with the number of memory mappings the
# run asked for and of those refused when strace is installed: under a limit, an allocator that
# reserves a new arena per thread is refused again and again.
# Usage: memory_limit.sh BUILD_DIR [LIMITS_KB...]
set -e
build=$(cd "${1:-build}" && pwd)
shift || true
limits=${*:-150000 100000 80000}
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d /tmp/quarnel-bench-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/examples" "$tmp/out/results"
ln -s "$here/examples/data" "$tmp/examples/data"
cp "$here/examples/lalonde.zuv" "$tmp/examples/"
run() {  # limit (0: none), then the command
  limit=$1
  shift
  (if [ "$limit" -gt 0 ]; then ulimit -v "$limit"; fi; "$@" --out "$tmp/out/run" --work "$tmp/work" "$tmp/examples/lalonde.zuv" >/dev/null 2>&1) || true
}
median() {
  times=""
  for i in 1 2 3 4 5; do
    rm -rf "$tmp/out/run" "$tmp/work"
    start=$(date +%s.%N)
    run "$1" "$build/zuv"
    end=$(date +%s.%N)
    times="$times $(echo "$end - $start" | bc)"
  done
  printf '%.2f' "$(echo $times | tr ' ' '\n' | sort -n | sed -n 3p)"
}
for limit in 0 $limits; do
  line="LaLonde example, limit $([ "$limit" -gt 0 ] && echo "$limit kB" || echo none): $(median "$limit") s"
  if command -v strace >/dev/null; then
    rm -rf "$tmp/out/run" "$tmp/work"
    run "$limit" strace -f -e trace=mmap -o "$tmp/mmaps" "$build/zuv"
    line="$line, $(grep -c 'mmap(' "$tmp/mmaps" || true) mappings, $(grep -c ENOMEM "$tmp/mmaps" || true) refused"
  fi
  echo "$line"
done
