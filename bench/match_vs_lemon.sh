#!/bin/sh
# OPTIMAL 1:1 matching through the procedure, as a user runs it (PSDATA LPS=, the default
# caliper), against bare LEMON NetworkSimplex on the whole network of the same problem
# (bench_match_whole_lemon, built by `make bench`). The data: N treated units and 3N controls
# whose logits are drawn from N(0.3, 1) and N(0, 1.2). Prints the procedure's wall and
# processor time (the whole run, which reads the data and computes the balance too), its arcs
# held, its total distance, and the bare side's build and simplex times.
# Usage: match_vs_lemon.sh BUILD_DIR [TREATED...] (default 5000 20000); CALIPER= the caliper as
# MATCH CALIPER= takes it (default 0.25: some 10 million pairs at 5,000 treated, 165
# million at 20,000, beyond the memory of most machines for the bare side; 0.02 holds far fewer).
# KEEP=1 keeps the folder of the runs.
set -e
build=$(cd "${1:-build}" && pwd)
shift || true
sizes=${*:-5000 20000}
tmp=$(mktemp -d /tmp/quarnel-vslemon-XXXXXX)
[ -n "$KEEP" ] || trap 'rm -rf "$tmp"' EXIT
for nt in $sizes; do
  mkdir -p "$tmp/data"
  /usr/bin/python3 - "$nt" "$tmp/data/d.csv" <<'PY'
import random, sys
nt, path = int(sys.argv[1]), sys.argv[2]
rng = random.Random(41)
with open(path, "w") as out:
    out.write("treat,lps\n")
    for _ in range(nt):
        out.write(f"1,{rng.gauss(0.3, 1.0):.9f}\n")
    for _ in range(3 * nt):
        out.write(f"0,{rng.gauss(0.0, 1.2):.9f}\n")
PY
  cat >"$tmp/p.zuv" <<PROGRAM
libname bench 'data';
proc quarnel data=bench.d;
  class treat;
  psdata treatvar=treat(treated='1') lps=lps;
  match method=optimal(k=1) distance=lps caliper=${CALIPER:-0.25};
run;
PROGRAM
  rm -rf "$tmp/out" "$tmp/work"
  (cd "$tmp" && /usr/bin/time -f "%e %U %S %M" -o "$tmp/t" "$build/zuv" --out out --work work --no-graphics p.zuv) \
    >/dev/null 2>&1 || true
  read -r wall user sys kb <<EOT
$(tail -n 1 "$tmp/t")
EOT
  caliper=$(grep -h "Caliper (LPS)" "$tmp/out/listing.txt" | awk '{ print $NF }')
  arcs=$(grep -h "Arcs Held by the Solver" "$tmp/out/listing.txt" | awk '{ print $NF }')
  dist=$(grep -h "Total Absolute Difference" "$tmp/out/listing.txt" | awk '{ print $NF }')
  echo "$nt treated: procedure $wall s (processor $(echo "$user + $sys" | bc) s), peak $((kb / 1024)) MB," \
    "$arcs arcs held, total distance $dist, caliper $caliper"
  echo "  bare LEMON: $("$build/bench_match_whole_lemon" "$tmp/data/d.csv" "$caliper" | tr '\n' ' ')"
done
