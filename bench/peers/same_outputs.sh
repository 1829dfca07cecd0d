#!/bin/sh
# Runs the same programs with two builds of zuv and compares every file they write, byte for
# byte: the LaLonde example, the whole step at 100,000 and 1,000,000 observations, a BY-group
# run, an optimal matching run on 20,000 observations and a full matching run on 3,000 (without
# a caliper: full matching needs a control near every treated unit). A speed change must
# leave every output as it was. Run by hand:
#   same_outputs.sh BUILD_BEFORE BUILD_AFTER [KEEP_DIR]
# With KEEP_DIR the outputs of both builds stay there (BEFORE's are made only when missing, so
# later runs compare against one fixed set). Prints one line per program; exits 1 on any
# difference.
set -e
before=$(cd "$1" && pwd)
after=$(cd "$2" && pwd)
keep=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
tmp=$(mktemp -d /tmp/quarnel-same-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
root=${keep:-$tmp}
mkdir -p "$root/data"

gen() {  # rows file
  [ -f "$2" ] || /usr/bin/python3 "$repo/bench/gen_step_data.py" "$1" "$2"
}
gen 100000 "$root/data/d100k.csv"
gen 1000000 "$root/data/d1m.csv"
gen 20000 "$root/data/d20k.csv"
gen 3000 "$root/data/d3k.csv"
# The BY run reads the 100,000 rows sorted by g (a stable sort keeps the ids in order within g).
[ -f "$root/data/byg.csv" ] || { head -1 "$root/data/d100k.csv"; tail -n +2 "$root/data/d100k.csv" | sort -s -t, -k12,12; } >"$root/data/byg.csv"
cp "$repo/examples/data/lalonde.csv" "$root/data/lalonde.csv"

model='psmodel treat(treated='"'"'1'"'"') = x1 x2 x3 x4 x5 x6 x7 x8 x9'
program() {  # name body
  printf "libname bench '%s';\n%s\n" "$root/data" "$2" >"$root/$1.zuv"
}
sed -e "s|libname study 'data'|libname study '$root/data'|" -e "s|libname results '[^']*'|libname results '$root/results'|" \
  "$repo/examples/lalonde.zuv" >"$root/lalonde.zuv"
for n in 100k 1m; do
  program step$n "proc quarnel data=bench.d$n region=allobs;
  class treat g;
  $model g;
  output out=work.o ps=ps lps=lps atewgt=w;
run;"
done
program by "proc quarnel data=bench.byg region=allobs;
  class treat;
  $model;
  by g;
  strata nstrata=5;
  assess ps var=(x1 x2 x3);
  output out=work.o ps=ps lps=lps atewgt=w strata=s;
run;"
program optimal "proc quarnel data=bench.d20k;
  class treat g;
  $model g;
  match method=optimal(k=1) distance=lps caliper=0.05;
  assess lps var=(x1 x2 x3);
  output out(obs=match)=work.o lps=lps matchid=pair matchwgt=mw;
run;"
program full "proc quarnel data=bench.d3k;
  class treat g;
  $model g;
  match method=full(kmax=3 kmaxtreated=2) distance=lps caliper=.;
  assess lps var=(x1 x2 x3);
  output out(obs=match)=work.o lps=lps matchid=pair matchwgt=mw matchatewgt=maw;
run;"

status=0
for name in lalonde step100k step1m by optimal full; do
  for side in before after; do
    out="$root/out-$side/$name"
    [ "$side" = before ] && [ -n "$keep" ] && [ -f "$out/log.txt" ] && continue
    build=$before
    [ "$side" = after ] && build=$after
    rm -rf "$out" "$root/work" "$root/results"
    mkdir -p "$root/results"
    rc=0
    "$build/zuv" --out "$out" --work "$root/work" "$root/$name.zuv" >/dev/null 2>&1 || rc=$?
    # A run that failed proves nothing, however alike the two builds' files are.
    if [ "$rc" -gt 1 ]; then
      echo "$name: the run of $build failed (exit $rc)"
      status=1
    fi
    # The WORK and RESULTS libraries' data sets, under one name for both builds while they run.
    mv "$root/work" "$out/work-library"
    mv "$root/results" "$out/results-library"
  done
  files=$(cd "$root/out-before/$name" && find . -type f | sort)
  other=$(cd "$root/out-after/$name" && find . -type f | sort)
  if [ "$files" != "$other" ]; then
    echo "$name: the two builds wrote different files"
    status=1
    continue
  fi
  differ=""
  for f in $files; do
    cmp -s "$root/out-before/$name/$f" "$root/out-after/$name/$f" || differ="$differ $f"
  done
  count=$(echo "$files" | wc -l)
  if [ -n "$differ" ]; then
    echo "$name: $count files, differing:$differ"
    status=1
  else
    echo "$name: $count files, all identical"
  fi
done
exit $status
