#!/bin/sh
# Times the peers of a whole step on the benchmark's generated data: R's read.csv and glm, and
# pandas' read_csv and statsmodels' Logit, each the read and the fit of the same model.
# Run by hand, never by CI: peers.sh [SIZES...] (default 100000 1000000).
set -e
here=$(cd "$(dirname "$0")" && pwd)
sizes=${*:-100000 1000000}
tmp=$(mktemp -d /tmp/quarnel-peers-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
for n in $sizes; do
  /usr/bin/python3 "$here/../gen_step_data.py" "$n" "$tmp/d.csv"
  /usr/bin/Rscript -e '
    t0 <- proc.time()[["elapsed"]]
    d <- read.csv(commandArgs(TRUE)[1])
    t1 <- proc.time()[["elapsed"]]
    d$g <- factor(d$g)
    fit <- glm(treat ~ x1 + x2 + x3 + x4 + x5 + x6 + x7 + x8 + x9 + g, family = binomial, data = d)
    t2 <- proc.time()[["elapsed"]]
    cat(sprintf("R, %d observations: read %.2f s, fit %.2f s, together %.2f s\n", nrow(d), t1 - t0, t2 - t1, t2 - t0))
  ' "$tmp/d.csv"
  if /usr/bin/python3 -c "import pandas, statsmodels" 2>/dev/null; then
    /usr/bin/python3 - "$tmp/d.csv" <<'PY'
import sys, time
import pandas as pd
import statsmodels.api as sm
t0 = time.perf_counter()
d = pd.read_csv(sys.argv[1])
t1 = time.perf_counter()
x = pd.get_dummies(d[[f"x{j}" for j in range(1, 10)] + ["g"]], columns=["g"], drop_first=True, dtype=float)
sm.Logit(d["treat"], sm.add_constant(x)).fit(disp=0)
t2 = time.perf_counter()
print(f"pandas and statsmodels, {len(d)} observations: read {t1 - t0:.2f} s, fit {t2 - t1:.2f} s, together {t2 - t0:.2f} s")
PY
  else
    echo "pandas and statsmodels are not installed (python3-pandas, python3-statsmodels)"
  fi
done
