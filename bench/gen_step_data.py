#!/usr/bin/python3
"""Writes N observations for the whole-step benchmark: a treatment drawn from a logistic model
of nine numeric covariates and one three-level CLASS covariate. Usage: gen_step_data.py N FILE"""
import math
import random
import sys

n, path = int(sys.argv[1]), sys.argv[2]
rng = random.Random(20261215)
beta = [0.4, -0.3, 0.25, 0.0, 0.15, -0.2, 0.1, 0.05, -0.1]
shift = {"a": 0.0, "b": 0.3, "c": -0.4}
with open(path, "w") as out:
    out.write("id,treat," + ",".join(f"x{j}" for j in range(1, 10)) + ",g\n")
    for i in range(n):
        x = [rng.gauss(0, 1) for _ in beta]
        x[3] = rng.random() * 50  # a covariate on another scale
        g = rng.choice("abc")
        eta = -0.5 + sum(b * v for b, v in zip(beta, x)) + 0.01 * x[3] + shift[g]
        t = 1 if rng.random() < 1 / (1 + math.exp(-eta)) else 0
        out.write(f"{i + 1},{t}," + ",".join(f"{v:.6f}" for v in x) + f",{g}\n")
