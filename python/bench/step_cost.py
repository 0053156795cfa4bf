"""What a step of a controller loop costs in Python against the engine's own stepped run: the
two-mass chain stepped by 1 ms with its drive speed set before every step, in the engine alone
(the tests' reference module, one call for the whole loop), and from Python with light rows
(advance_to(t, as_series=False)) and with pandas Series; once with a speed that changes at every
step (the solver restarts each time) and once with one that holds (the engine's cheapest steps,
where Python's share is largest). The ways are interleaved and repeated, and the medians are
compared within this one run.

    PYTHONPATH=build/linux/python:build/linux/python/tests python3 python/bench/step_cost.py [repeats]
"""

import pathlib
import statistics
import sys
import time

from _stepped_reference import stepped_run

import trelvo1

SCENARIO = pathlib.Path(__file__).resolve().parents[2] / "examples" / "two_mass_chain.toml"
STEPS = 600


def speeds(n, changing):
    return [0.2 * (1 + (k % 7) / 10) if changing else 0.2 for k in range(n)]


def engine(scenario, changing):
    points = [round((k + 1) * 1e-3, 9) for k in range(STEPS)]
    stepped_run(scenario.text, scenario.name, "drive_speed", points, speeds(STEPS, changing))


def python(scenario, changing, as_series):
    run = trelvo1.Simulation(scenario)
    t = 0.0
    for speed in speeds(STEPS, changing):
        run.set_input("drive_speed", speed)
        t = round(t + 1e-3, 9)
        run.advance_to(t, as_series=as_series)
    run.close()


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    scenario = trelvo1.Scenario.load(SCENARIO)
    for changing in (True, False):
        ways = {
            "engine alone": lambda: engine(scenario, changing),
            "light rows": lambda: python(scenario, changing, False),
            "Series rows": lambda: python(scenario, changing, True),
        }
        times = {name: [] for name in ways}
        for _ in range(repeats):
            for name, way in ways.items():
                started = time.perf_counter()
                way()
                times[name].append((time.perf_counter() - started) / STEPS)
        base = statistics.median(times["engine alone"])
        print("drive speed", "changing at every step" if changing else "held")
        for name, measured in times.items():
            median = statistics.median(measured)
            print(f"  {name:13s} {1e6 * median:7.2f} us per step  {median / base:5.2f} x the engine's")


if __name__ == "__main__":
    main()
