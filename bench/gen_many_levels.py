#!/usr/bin/python3
"""Writes N observations for the many-levels benchmark: a treatment drawn from a logistic model
of eight numeric covariates and one CLASS covariate of L levels (a hospital, say), each level
holding treated and control units; with SEPARATED, every SEPARATED-th level holds treated units
only (quasi-separation). Usage: gen_many_levels.py N L FILE [SEPARATED]"""
import math
import random
import sys

n, levels, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
separated = int(sys.argv[4]) if len(sys.argv) > 4 else 0
rng = random.Random(20261217)
beta = [0.4, -0.3, 0.25, 0.15, -0.2, 0.1, 0.05, -0.1]
effect = [rng.gauss(0, 0.5) for _ in range(levels)]
with open(path, "w") as out:
    out.write("id,treat," + ",".join(f"x{j}" for j in range(1, 9)) + ",h\n")
    for i in range(n):
        h = i % levels
        x = [rng.gauss(0, 1) for _ in beta]
        eta = -0.3 + sum(b * v for b, v in zip(beta, x)) + effect[h]
        # The first two units of a level are one treated and one control, so that no level
        # separates the groups.
        if separated and h % separated == 0:
            t = 1
        elif i < 2 * levels:
            t = 1 if i < levels else 0
        else:
            t = 1 if rng.random() < 1 / (1 + math.exp(-eta)) else 0
        out.write(f"{i + 1},{t}," + ",".join(f"{v:.6f}" for v in x) + f",h{h + 1}\n")
