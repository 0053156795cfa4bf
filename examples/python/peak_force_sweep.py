"""The backlash contact's peak force over the stiffness of its spring: a sweep of stop.C on all
cores, its table as a DataFrame, and the peak |DF| drawn against C.

    python3 examples/python/peak_force_sweep.py [figure.png]
"""

import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np

import trelvo1

here = pathlib.Path(__file__).resolve().parent
scenario = trelvo1.Scenario.load(here.parent / "backlash_contact.toml")
stiffness = np.geomspace(2e3, 2e5, 9)
table = trelvo1.sweep(scenario, {"stop.C": stiffness})
print(table[["stop.C", "status", "steps", "stop.peak_DF"]].to_string(index=False))

figure, axis = plt.subplots(figsize=(6, 4))
axis.loglog(table["stop.C"], table["stop.peak_DF"], "o-")
axis.set_xlabel("stop.C [N/m]")
axis.set_ylabel("peak |DF| [N]")
axis.set_title("A 1 kg cart at 0.5 m/s into a spring behind 2 mm of play")
axis.grid(True, which="both", alpha=0.3)
figure.tight_layout()
target = sys.argv[1] if len(sys.argv) > 1 else "peak_force_sweep.png"
figure.savefig(target, dpi=120)
print(f"figure {target}")
