#!/usr/bin/env python3
"""The element in trelvo-sim against an independent integration of the same mechanics.

A 1 kg cart on the element to a wall, each law written out here from its formula and integrated
with SciPy's solve_ivp (DOP853 at tight tolerances); trelvo-sim's cart position must follow it.

    against_scipy.py TRELVO_SIM COMPONENT
Exit status 77 (skipped) when SciPy is not installed.
"""
import csv
import math
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from scipy.integrate import solve_ivp
except ImportError:
    print("skipped: SciPy is not installed (Debian package python3-scipy)")
    sys.exit(77)

SIM, COMPONENT = sys.argv[1], sys.argv[2]
MASS = 1.0


def progressive(x, slope, shape):
    # (slope / shape) sinh(shape x): slope at 0, stiffening with |x|.
    return slope / shape * math.sinh(shape * x)


def polynomial(x, slope, multiplier, exponent):
    # sign(x) (slope |x| + multiplier |x|^exponent).
    return math.copysign(slope * abs(x) + multiplier * abs(x) ** exponent, x) if x != 0 else 0.0


CASES = [
    {
        "name": "progressive spring",
        "parameters": "C = 1e4, CPGR = 200, DS0 = 0.01",
        "x0": 0.01, "v0": 0.0, "end": 0.12,
        "force": lambda x, v: progressive(x, 1e4, 200.0),
    },
    {
        "name": "linear spring, progressive friction",
        "parameters": "C = 1e4, KVSC = 10, KPGR = 2",
        "x0": 0.0, "v0": 1.0, "end": 0.12,
        "force": lambda x, v: 1e4 * x + progressive(v, 10.0, 2.0),
    },
    {
        "name": "polynomial spring, polynomial friction",
        "parameters": "C = 1e3, CMUL = 1e7, CEXP = 3, KVSC = 2, KMUL = 20, KEXP = 2",
        "x0": 0.0, "v0": 1.0, "end": 0.12,
        "force": lambda x, v: polynomial(x, 1e3, 1e7, 3.0) + polynomial(v, 2.0, 20.0, 2.0),
    },
]


def simulate(case, folder):
    scenario = os.path.join(folder, "case.toml")
    table = os.path.join(folder, "case.csv")
    with open(scenario, "w") as f:
        f.write(f"""[solver]
end_time = {case['end']}
max_step = 1e-4
min_step = 1e-10
output_interval = 1e-3
rtol = 1e-10
atol = 1e-14
[[node]]
name = "wall"
kind = "fixed"
[[node]]
name = "cart"
kind = "mass"
mass = {MASS}
velocity = {case['v0']}
[[element]]
name = "e"
pins = {{ TR1 = "cart", TR2 = "wall" }}
parameters = {{ {case['parameters']} }}
[output]
signals = ["cart.x", "cart.v"]
""")
    subprocess.run([SIM, scenario, "--component", COMPONENT, "-q", "-o", table], check=True)
    with open(table) as f:
        rows = list(csv.DictReader(f))
    return (np.array([float(r["t"]) for r in rows]), np.array([float(r["cart.x"]) for r in rows]))


def reference(case, times):
    # The element pushes the cart (at TR1) back by its force DF(DS = x, DV = v).
    def motion(t, y):
        return [y[1], -case["force"](y[0], y[1]) / MASS]
    solution = solve_ivp(motion, (0.0, case["end"]), [case["x0"], case["v0"]], method="DOP853",
                         t_eval=times, rtol=1e-12, atol=1e-15)
    assert solution.success, solution.message
    return solution.y[0]


failed = 0
with tempfile.TemporaryDirectory() as folder:
    for case in CASES:
        times, x = simulate(case, folder)
        expected = reference(case, times)
        scale = max(abs(expected).max(), 1e-12)
        worst = abs(x - expected).max() / scale
        ok = worst < 1e-5
        failed += not ok
        print(f"{'ok  ' if ok else 'FAIL'} {case['name']}: largest deviation {worst:.3g} of the "
              f"amplitude {scale:.4g} m over {len(times)} points")
sys.exit(1 if failed else 0)
