"""A network stepped by a controller written in Python: in the two-mass chain, a position
controller sets the drive's speed every millisecond so that car2 travels 40 mm and stops there,
the run taking the speed as an input between the points. The flat stretches of car2's speed are
its free flight across the hitch's play each time the drive slows down or speeds up; the dip at
0.15 s is the scenario's own brake.

    python3 examples/python/speed_controller.py [figure.png]
"""

import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt

import trelvo1

here = pathlib.Path(__file__).resolve().parent
scenario = trelvo1.Scenario.load(here.parent / "two_mass_chain.toml")

target, gain, top_speed = 0.04, 8.0, 0.2  # m, 1/s, m/s
dt = 1e-3  # s, the controller's period: the scenario's output interval
position = 0.0  # car2's travel, integrated from its speed
commands: list[float] = []
with trelvo1.Simulation(scenario) as run:
    car2 = run.columns.index("car2.v") + 2  # t and h stand first in a row
    row = run.start(as_series=False)
    while row[0] < run.end_time - dt / 2:
        command = max(-top_speed, min(top_speed, gain * (target - position)))
        run.set_input("drive_speed", command)
        # A point within a rounding of an output time lands on it: the rows are the run's own.
        row = run.advance_to(round(row[0] + dt, 9), as_series=False)
        position += row[car2] * dt
        commands.append(command)
    result = run.finish()
print(f"{result.summary['accepted_steps']} steps; car2 at {1e3 * position:.2f} mm at the end")

table = result.table.iloc[1:]  # the rows at the controller's points
travel = table["car2.v"].cumsum() * dt
figure, (distance, speed) = plt.subplots(2, 1, sharex=True, figsize=(7, 5))
distance.plot(table.index, 1e3 * travel, label="car2 travel")
distance.axhline(1e3 * target, color="grey", linestyle=":", label="target")
distance.set_ylabel("[mm]")
distance.legend(loc="best", fontsize="small")
speed.plot(table.index, commands, label="drive speed (controller)")
speed.plot(table.index, table["car2.v"], label="car2.v")
speed.set_ylabel("[m/s]")
speed.set_xlabel("t [s]")
speed.legend(loc="best", fontsize="small")
figure.suptitle(result.title)
figure.tight_layout()
target_file = sys.argv[1] if len(sys.argv) > 1 else "speed_controller.png"
figure.savefig(target_file, dpi=120)
print(f"figure {target_file}")
