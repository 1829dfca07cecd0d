#!/usr/bin/python3
"""Writes N observations for the matching benchmark: a treatment drawn from a logistic model of
eight numeric covariates, about 28% treated; with "binary", x8 is a 0/1 covariate of a strong
effect and about 30% are treated. Usage: gen_match_data.py N FILE [binary]"""
import math
import random
import sys

n, path = int(sys.argv[1]), sys.argv[2]
binary = len(sys.argv) > 3 and sys.argv[3] == "binary"
rng = random.Random(20261217)
beta = [0.4, -0.3, 0.25, 0.2, 0.15, -0.2, 0.1, 0.9 if binary else -0.1]
intercept = -1.43 if binary else -1.05
with open(path, "w") as out:
    out.write("id,treat," + ",".join(f"x{j}" for j in range(1, 9)) + "\n")
    for i in range(n):
        x = [rng.gauss(0, 1) for _ in beta]
        if binary:
            x[7] = 1.0 if rng.random() < 0.5 else 0.0
        eta = intercept + sum(b * v for b, v in zip(beta, x))
        t = 1 if rng.random() < 1 / (1 + math.exp(-eta)) else 0
        out.write(f"{i + 1},{t}," + ",".join(f"{v:.6f}" for v in x) + "\n")
