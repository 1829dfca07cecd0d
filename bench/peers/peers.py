#!/usr/bin/python3
"""Times zuv side by side with its peers on generated data: the read of a CSV file of numeric
columns and of the whole-step benchmark's mixed file, by zuv, pandas (C engine) and R's
data.table fread, zuv and fread each on 1 and 4 threads; and the whole step
(bench/whole_step.zuv) against pandas with statsmodels' Logit and fread with glm, each reading
the file, fitting the model, scoring and writing the scored rows, and against a plain C++
pipeline doing the same (plain_pipeline.cpp beside this script, compiled here with g++ and the
reference BLAS). Every run is a process of its own; the contenders take turns round by round and each time is the median of its rounds.
Prints the medians, the time of zuv on as many threads as a peer's as a ratio of the peer's
(pandas and statsmodels run on one), and each run's peak memory against the file and the
table it holds.

Run by hand, never by CI (needs /usr/bin/Rscript with r-cran-data.table, and python3-pandas
and python3-statsmodels): peers.py BUILD_DIR [ROWS] [ROUNDS] [PARTS] (default 1000000 rows,
5 rounds, PARTS "read,step": the reads, the whole step or both; the step runs (ROUNDS + 1) // 2
rounds when the reads run too, else ROUNDS). With BEFORE=DIR in the environment, that build's
zuv takes its turns too, as "before", so a change is timed against what it changes in the same
rounds; with PEERS=plain only the plain C++ pipeline runs beside zuv (the others' memory at
10^7 rows is several times zuv's).

zuv's read is timed as the program `proc quarnel data=bench.d; run;` (after `options
cpucount=N;`, the threads it reads with): the host reads the whole
data set when DATA= opens it, and the step then stops at its first check (no PSMODEL), so the
process does nothing else of weight. zuv's times are of the whole process; the peers' are
taken inside theirs around the work (the interpreter's start and imports left out)."""
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
plain_only = False
NUMERIC_COLUMNS = 20

READ_PANDAS = r'''
import resource, sys, time
import pandas as pd
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
t0 = time.perf_counter()
d = pd.read_csv(sys.argv[1], engine="c")
t1 = time.perf_counter()
print(f"rows={len(d)} read={t1 - t0:.6f} before_kb={before}")
'''

READ_FREAD = r'''
args <- commandArgs(TRUE)
suppressPackageStartupMessages(library(data.table))
setDTthreads(as.integer(args[2]))
hwm <- function() as.numeric(gsub("[^0-9]", "", grep("^VmHWM", readLines("/proc/self/status"), value = TRUE)))
before <- hwm()
t0 <- proc.time()[["elapsed"]]
d <- fread(args[1])
t1 <- proc.time()[["elapsed"]]
cat(sprintf("rows=%d read=%.6f before_kb=%.0f\n", nrow(d), t1 - t0, before))
'''

STEP_PANDAS = r'''
import resource, sys, time
import numpy as np
import pandas as pd
import statsmodels.api as sm
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
t0 = time.perf_counter()
d = pd.read_csv(sys.argv[1], engine="c")
t1 = time.perf_counter()
x = pd.get_dummies(d[[f"x{j}" for j in range(1, 10)] + ["g"]], columns=["g"], drop_first=True, dtype=float)
fit = sm.Logit(d["treat"], sm.add_constant(x)).fit(disp=0)
t2 = time.perf_counter()
ps = fit.predict()
d["ps"] = ps
d["lps"] = np.log(ps / (1 - ps))
d["w"] = np.where(d["treat"] == 1, 1 / ps, 1 / (1 - ps))
d.to_csv(sys.argv[2], index=False)
t3 = time.perf_counter()
print(f"rows={len(d)} read={t1 - t0:.6f} fit={t2 - t1:.6f} rest={t3 - t2:.6f} total={t3 - t0:.6f} before_kb={before}")
'''

STEP_R = r'''
args <- commandArgs(TRUE)
suppressPackageStartupMessages(library(data.table))
setDTthreads(as.integer(args[3]))
hwm <- function() as.numeric(gsub("[^0-9]", "", grep("^VmHWM", readLines("/proc/self/status"), value = TRUE)))
before <- hwm()
t0 <- proc.time()[["elapsed"]]
d <- fread(args[1])
t1 <- proc.time()[["elapsed"]]
d[, g := factor(g)]
fit <- glm(treat ~ x1 + x2 + x3 + x4 + x5 + x6 + x7 + x8 + x9 + g, family = binomial, data = d)
t2 <- proc.time()[["elapsed"]]
ps <- fitted(fit)
d[, ps := ps]
d[, lps := log(ps / (1 - ps))]
d[, w := ifelse(treat == 1, 1 / ps, 1 / (1 - ps))]
fwrite(d, args[2])
t3 <- proc.time()[["elapsed"]]
cat(sprintf("rows=%d read=%.6f fit=%.6f rest=%.6f total=%.6f before_kb=%.0f\n", nrow(d), t1 - t0, t2 - t1, t3 - t2, t3 - t0, before))
'''


def write_numeric_file(path, rows):
    rng = random.Random(20261215)
    with open(path, "w") as out:
        out.write(",".join(f"v{j}" for j in range(1, NUMERIC_COLUMNS + 1)) + "\n")
        for _ in range(rows):
            out.write(",".join(f"{rng.gauss(0, 1):.6f}" for _ in range(NUMERIC_COLUMNS)) + "\n")


def timed(command, cwd):
    """Runs a command under /usr/bin/time; its wall seconds, peak resident kB and stdout."""
    rss_file = os.path.join(cwd, "rss")
    start = os.times().elapsed
    result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss_file] + command, cwd=cwd,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    wall = os.times().elapsed - start
    with open(rss_file) as f:
        peak_kb = int(f.read().split()[-1])
    return wall, peak_kb, result


def fields(text):
    return {k: float(v) for k, v in re.findall(r"(\w+)=([0-9.]+)", text)}


class Contender:
    def __init__(self, name, run, threads=1):
        self.name, self.run, self.threads = name, run, threads
        self.times, self.peaks, self.grown, self.parts = [], [], [], {}

    def once(self):
        seconds, peak_kb, grown_kb, parts = self.run()
        self.times.append(seconds)
        self.peaks.append(peak_kb)
        self.grown.append(grown_kb)
        for k, v in parts.items():
            self.parts.setdefault(k, []).append(v)


def zuv_runner(build, work, program, data_dir, base_kb, expect):
    def run():
        out, wrk = os.path.join(work, "out"), os.path.join(work, "work")
        subprocess.run(["rm", "-rf", out, wrk], check=True)
        wall, peak_kb, result = timed([os.path.join(build, "zuv"), "--out", out, "--work", wrk, program], data_dir)
        with open(os.path.join(out, "log.txt")) as f:
            log = f.read()
        if expect not in log:
            sys.exit(f"zuv did not run as expected ({program}):\n{log}")
        return wall, peak_kb, peak_kb - base_kb, {}
    return run


def peer_runner(command, cwd, time_key):
    def run():
        _, peak_kb, result = timed(command, cwd)
        if result.returncode != 0:
            sys.exit(f"{' '.join(command[:2])} failed:\n{result.stderr}")
        got = fields(result.stdout)
        parts = {k: got[k] for k in ("read", "fit", "rest") if k in got}
        return got[time_key], peak_kb, peak_kb - got["before_kb"], parts
    return run


def rounds(contenders, count):
    for r in range(count):
        order = contenders if r % 2 == 0 else list(reversed(contenders))  # no one always first
        for c in order:
            c.once()


def report(title, contenders, file_bytes, table_bytes):
    zuvs = {c.threads: c for c in contenders if c.name.startswith("zuv,")}
    mb = 1024 * 1024
    print(f"\n{title}: file {file_bytes / mb:.0f} MiB, table {table_bytes / mb:.0f} MiB "
          f"(8 bytes a number, 1 a character)")
    print(f"{'':24}{'median s':>10}{'zuv ratio':>11}{'peak MiB':>10}{'grown MiB':>11}"
          f"{'grown/file':>12}{'grown/table':>13}  parts (median s)")
    for c in contenders:
        t = statistics.median(c.times)
        peak = statistics.median(c.peaks) * 1024
        grown = statistics.median(c.grown) * 1024
        parts = ", ".join(f"{k} {statistics.median(v):.2f}" for k, v in c.parts.items())
        zuv = zuvs[c.threads]
        ratio = "" if c is zuv else f"{statistics.median(zuv.times) / t:.2f}"
        print(f"{c.name:24}{t:10.2f}{ratio:>11}{peak / mb:10.0f}{grown / mb:11.0f}"
              f"{grown / file_bytes:12.2f}{grown / table_bytes:13.2f}  {parts}")
    plain = [c for c in contenders if c.name == "plain C++ pipeline"]
    if plain and 4 in zuvs:
        print(f"zuv on 4 threads over the plain C++ pipeline: "
              f"{statistics.median(zuvs[4].times) / statistics.median(plain[0].times):.2f}")
    spreads = ", ".join(f"{c.name} {min(c.times):.2f}-{max(c.times):.2f} s" for c in zuvs.values())
    print(f"(zuv ratio: the median time of zuv on the peer's threads over the peer's; below 1, zuv is "
          f"the quicker. grown: the peak less the process's size before the work. Rounds: {spreads})")


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: peers.py BUILD_DIR [ROWS] [ROUNDS] [PARTS]")
    build = os.path.abspath(sys.argv[1])
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    parts = set((sys.argv[4] if len(sys.argv) > 4 else "read,step").split(","))
    tmp = tempfile.mkdtemp(prefix="quarnel-peers-")
    try:
        run_all(build, rows, count, parts, tmp)
    finally:
        subprocess.run(["rm", "-rf", tmp])


def compile_plain_pipeline(tmp):
    binary = os.path.join(tmp, "plain_pipeline")
    subprocess.run(["g++", "-O2", "-std=c++20", "-o", binary, os.path.join(HERE, "plain_pipeline.cpp"), "-lblas"],
                   check=True)
    return binary


def zuv_contenders(build, d, program, base_kb, expect):
    """zuv on 1 and 4 threads, and the build named by BEFORE beside it when one is."""
    builds = [("zuv", build)]
    if os.environ.get("BEFORE"):
        builds.append(("zuv before", os.path.abspath(os.environ["BEFORE"])))
    return [Contender(f"{name}, {threads} thread{'s' if threads > 1 else ''}",
                      zuv_runner(b, d, os.path.join(d, f"{program}{threads}.zuv"), d, base_kb, expect), threads)
            for name, b in builds for threads in (1, 4)]


def run_all(build, rows, count, parts, tmp):
    global plain_only
    plain_only = os.environ.get("PEERS") == "plain"
    scripts = {}
    for name, text in (("read.py", READ_PANDAS), ("read.R", READ_FREAD), ("step.py", STEP_PANDAS), ("step.R", STEP_R)):
        scripts[name] = os.path.join(tmp, name)
        with open(scripts[name], "w") as f:
            f.write(text)
    with open(os.path.join(HERE, "..", "whole_step.zuv")) as f:
        step_program = f.read()
    print(f"{rows} rows, {count} rounds; load average before: {os.getloadavg()[0]:.1f}")

    files = {}
    for kind in ("numeric", "mixed", "tiny"):
        os.makedirs(os.path.join(tmp, kind, "data"))
        files[kind] = os.path.join(tmp, kind, "data", "d.csv")
    write_numeric_file(files["numeric"], rows)
    subprocess.run(["/usr/bin/python3", os.path.join(HERE, "..", "gen_step_data.py"), str(rows), files["mixed"]], check=True)
    subprocess.run(["/usr/bin/python3", os.path.join(HERE, "..", "gen_step_data.py"), "2", files["tiny"]], check=True)
    for kind in files:
        d = os.path.dirname(os.path.dirname(files[kind]))
        for threads in (1, 4):
            options = f"options cpucount={threads};\n"
            with open(os.path.join(d, f"read{threads}.zuv"), "w") as f:
                f.write(options + "libname bench 'data';\nproc quarnel data=bench.d;\nrun;\n")
            with open(os.path.join(d, f"step{threads}.zuv"), "w") as f:
                f.write(options + step_program)
    read_check = "A PSMODEL statement or a PSDATA statement is required"
    tiny = os.path.dirname(os.path.dirname(files["tiny"]))
    _, zuv_base_kb, _ = timed([os.path.join(build, "zuv"), "--out", os.path.join(tiny, "out"),
                               "--work", os.path.join(tiny, "work"), os.path.join(tiny, "read1.zuv")], tiny)

    for kind, columns, char_bytes in (("numeric", NUMERIC_COLUMNS, 0), ("mixed", 11, 1)) if "read" in parts else ():
        d = os.path.dirname(os.path.dirname(files[kind]))
        contenders = zuv_contenders(build, d, "read", zuv_base_kb, read_check)
        if not plain_only:
            contenders += [
                Contender("pandas (C engine)", peer_runner(["/usr/bin/python3", scripts["read.py"], files[kind]], d, "read")),
                Contender("fread, 1 thread", peer_runner(["/usr/bin/Rscript", scripts["read.R"], files[kind], "1"], d, "read")),
                Contender("fread, 4 threads", peer_runner(["/usr/bin/Rscript", scripts["read.R"], files[kind], "4"], d, "read"), 4),
            ]
        rounds(contenders, count)
        report(f"Read of {rows} x {columns + (char_bytes > 0)} {kind} columns", contenders,
               os.path.getsize(files[kind]), rows * (columns * 8 + char_bytes))

    if "step" not in parts:
        return
    d = os.path.dirname(os.path.dirname(files["mixed"]))
    scored = os.path.join(tmp, "scored.csv")
    contenders = zuv_contenders(build, d, "step", zuv_base_kb, "Data set WORK.O has")
    if not plain_only:
        contenders += [
            Contender("pandas + statsmodels", peer_runner(["/usr/bin/python3", scripts["step.py"], files["mixed"], scored], d, "total")),
            Contender("fread + glm, 1 thread", peer_runner(["/usr/bin/Rscript", scripts["step.R"], files["mixed"], scored, "1"], d, "total")),
            Contender("fread + glm, 4 threads", peer_runner(["/usr/bin/Rscript", scripts["step.R"], files["mixed"], scored, "4"], d, "total"), 4),
        ]
    contenders.append(Contender("plain C++ pipeline", peer_runner([compile_plain_pipeline(tmp), files["mixed"], scored], d, "total")))
    rounds(contenders, max(1, (count + 1) // 2) if "read" in parts else count)
    report(f"Whole step on {rows} rows (read, fit, scores, the scored rows written)", contenders,
           os.path.getsize(files["mixed"]), rows * (11 * 8 + 1))
    print(f"\nload average after: {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
