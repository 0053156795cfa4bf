"""Ctrl-C and threads: SIGINT sent into a long advance_to, simulate or sweep raises
KeyboardInterrupt within a second and leaves no thread behind; one Simulation used from two
threads refuses the second thread's calls instead of letting them in on the run."""

import json
import os
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest
from support import EXAMPLES, same_numbers

import trelvo1

# A child that starts a long call (about 10 s if nothing stops it), says so, and on
# KeyboardInterrupt reports what it left: the run's state, the threads, the rows finish() gives.
CHILD = r"""
import json, sys, threading, time
import trelvo1
scenario = trelvo1.Scenario.load(sys.argv[1])
scenario["solver.end_time"] = 1500.0
call = sys.argv[2]
run = trelvo1.Simulation(scenario)
print("started", flush=True)
try:
    if call == "advance_to":
        run.advance_to(1500.0)
    elif call == "simulate":
        trelvo1.simulate(scenario)
    else:
        trelvo1.sweep(scenario, {"stop.C": [1e4, 2e4, 3e4, 4e4]})
    print(json.dumps({"interrupted": False}), flush=True)
except KeyboardInterrupt as stopped:
    report = {"interrupted": True, "notes": getattr(stopped, "__notes__", []), "state": run.state,
              "threads": threading.active_count()}
    report["rows"] = len(run.finish().table)
    print(json.dumps(report), flush=True)
"""


@pytest.mark.parametrize("call", ["advance_to", "simulate", "sweep"])
def test_ctrl_c_stops_a_long_call_within_a_second(call, tmp_path):
    script = tmp_path / "child.py"
    script.write_text(CHILD)
    child = subprocess.Popen(
        [sys.executable, str(script), str(EXAMPLES / "backlash_contact.toml"), call],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
        env=dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(trelvo1.__file__))),
    )
    try:
        assert child.stdout.readline().strip() == "started", child.stderr.read()
        time.sleep(0.5)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        line = child.stdout.readline()
        answered = time.monotonic() - sent
        child.wait(timeout=30)
    finally:
        child.kill()
    report = json.loads(line)
    assert report["interrupted"], "the call ended before the signal"
    assert answered < 1.0, f"{call} answered Ctrl-C after {answered:.2f} s"
    assert report["threads"] == 1, "a thread was left running"
    if call == "advance_to":
        assert report["state"] == "interrupted" and report["rows"] == 1
        assert "finish() gives its rows up to there" in report["notes"][0]
    if call == "simulate":
        assert report["notes"][0].startswith("the run was stopped at t = ")


def long_run():
    scenario = trelvo1.Scenario.load(EXAMPLES / "backlash_contact.toml")
    scenario["solver.end_time"] = 60.0
    return scenario


def test_a_second_thread_is_refused_while_a_call_runs():
    scenario = long_run()
    alone = trelvo1.Simulation(scenario).advance_to(40.0)
    run = trelvo1.Simulation(scenario)
    done = {}
    first = threading.Thread(target=lambda: done.update(row=run.advance_to(40.0)))
    first.start()
    seen = False
    while first.is_alive() and not seen:  # until the first thread's call is seen running
        try:
            run.time
        except RuntimeError:
            seen = True
    assert seen, "no call was refused while the first thread's call ran"
    refused = {}
    for name, call in {
        "advance_to": lambda: run.advance_to(50.0),
        "finish": run.finish,
        "set_input": lambda: run.set_input("nothing", 1.0),
        "start": run.start,
        "time": lambda: run.time,
        "len": lambda: len(run),
        "close": run.close,
    }.items():
        with pytest.raises(RuntimeError) as caught:
            call()
        refused[name] = str(caught.value)
    assert first.is_alive(), "the first call ended before every call was tried"
    first.join()
    for name, message in refused.items():
        assert "in use on another thread (advance_to() is running)" in message, name
    same_numbers(alone.to_numpy(), done["row"].to_numpy())
    assert run.state == "running" and "in use" not in repr(run)
    assert len(run.finish().table) == 2


def test_two_threads_stepping_one_simulation_never_fail_numerically():
    for trial in range(50):
        run = trelvo1.Simulation(EXAMPLES / "backlash_contact.toml")
        outcomes = []

        def step(offset):
            for k in range(1, 40):
                try:
                    run.advance_to(min(0.09, (2 * k + offset) * 1e-3))
                    outcomes.append("ok")
                except RuntimeError:
                    outcomes.append("refused")
                except ValueError:
                    outcomes.append("behind")  # the other thread stepped past this point

        threads = [threading.Thread(target=step, args=(o,)) for o in (0, 1)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        times = run.finish().table.index.to_numpy()
        assert np.all(np.diff(times) > 0), f"trial {trial}: rows out of order"
        assert outcomes.count("ok") == len(times) - 1
