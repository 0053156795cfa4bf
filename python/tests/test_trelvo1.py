"""The Python package against trelvo-sim itself: the checker's JSON, the characteristic's CSV, the
runs' CSV and the sweep table, number for number; stepped runs; bad arguments; threads; and a Dask
cluster of two worker processes giving the threaded sweep's table."""

import csv
import io
import json
import math
import re
import tempfile
import threading

import numpy as np
import pandas as pd
import pytest
import support
from support import EXAMPLES, SCENARIOS, read_csv, same_numbers

import trelvo1


def sim(*arguments):
    return support.sim(*arguments).stdout


# --- the checker ---

ODD_TEXTS = ["", ",", "10k,2O,,,,,,,,,,,2m,-2m", "1e400,NaN,inf", "1M," * 40, "x" * 10000]


@pytest.mark.parametrize("text", ODD_TEXTS)
def test_check_of_a_text_is_trelvo_sims_json(text):
    assert trelvo1.check(text) == json.loads(sim("check", "--json", text))


@pytest.mark.parametrize("name", SCENARIOS)
def test_check_of_a_scenario_is_trelvo_sims_json(name):
    scenario = trelvo1.Scenario.load(EXAMPLES / name)
    assert trelvo1.check(scenario) == json.loads(sim("check", "--json", "--scenario", EXAMPLES / name))


# --- the characteristic ---

@pytest.mark.parametrize(
    "text, sweep, arguments",
    [
        ("10000,5,,,,,,,,,,,0.002,-0.002,0,1", "DS", {"ds": (-0.01, 0.01, 101), "dv": 0.05}),
        ("1000,2,1e5,3,,,,,50,,,,0.001,-0.001", "DV", {"ds": 0.004, "dv": (-0.2, 0.3, 51)}),
    ],
)
def test_characteristic_is_trelvo_sims_curve(text, sweep, arguments):
    frame = trelvo1.characteristic(text, outputs=["FSTF", "FFRC", "KVSCRES"], **arguments)
    swept = arguments["ds"] if sweep == "DS" else arguments["dv"]
    fixed = arguments["dv"] if sweep == "DS" else arguments["ds"]
    header, table = read_csv(
        sim(
            "curve", "--text", text, "--sweep", sweep, "--from", swept[0], "--to", swept[1],
            "--points", swept[2], "--dv" if sweep == "DS" else "--ds", repr(fixed),
            "--outputs", "FSTF", "FFRC", "KVSCRES", "-q",
        )
    )
    assert [frame.index.name] + list(frame.columns) == header
    same_numbers(table, np.column_stack([frame.index.to_numpy(), frame.to_numpy()]))
    assert frame.attrs["units"]["KVSCRES"] == "Ns/m"


# --- runs ---

@pytest.mark.parametrize("name", SCENARIOS)
def test_a_run_is_trelvo_sims_csv(name, tmp_path):
    out = tmp_path / "run.csv"
    sim(EXAMPLES / name, "-o", out, "-q")
    header, table = read_csv(out.read_text())
    result = trelvo1.simulate(trelvo1.Scenario.load(EXAMPLES / name))
    assert ["t"] + list(result.table.columns) == header
    same_numbers(table, np.column_stack([result.table.index.to_numpy(), result.table.to_numpy()]))
    assert result.summary["accepted_steps"] > 0


def test_values_set_on_a_scenario_are_those_of_an_edited_file():
    text = (EXAMPLES / "backlash_contact.toml").read_text()
    scenario = trelvo1.Scenario.from_toml(text, "contact.toml")
    scenario["stop.C"] = 2e4
    scenario["solver.rtol"] = 1e-7
    edited = text.replace("C = 1e4", "C = 2e4").replace("rtol = 1e-6", "rtol = 1e-7")
    assert edited != text
    a = trelvo1.simulate(scenario).table
    b = trelvo1.simulate(trelvo1.Scenario.from_toml(edited, "contact.toml")).table
    same_numbers(b.to_numpy(), a.to_numpy())
    assert not trelvo1.simulate(trelvo1.Scenario.from_toml(text)).table.equals(a)


def test_a_stepped_run_gives_the_whole_runs_rows_and_takes_inputs():
    scenario = trelvo1.Scenario.load(EXAMPLES / "two_mass_chain.toml")
    whole = trelvo1.simulate(scenario).table
    run = trelvo1.Simulation(scenario)
    for t in whole.index[1:50]:
        row = run.advance_to(t)
        same_numbers(whole.loc[t].to_numpy(), row.drop("t").to_numpy())
    # The brake held at -50 N from here on: the car slows more than in the whole run.
    run.set_input("brake", -50.0)
    later = run.advance_to(0.3)
    assert later["car2.v"] < whole.loc[0.3, "car2.v"]
    assert run.finish().summary["accepted_steps"] > 0
    with pytest.raises(RuntimeError):
        run.advance_to(0.4)


# --- errors and bad arguments ---

def test_scenario_errors_name_their_file_line_element_and_key():
    text = (EXAMPLES / "backlash_contact.toml").read_text().replace("C = 1e4", "CC = 1e4")
    scenario = trelvo1.Scenario.from_toml(text, "typo.toml")
    with pytest.raises(trelvo1.ScenarioError) as caught:
        trelvo1.simulate(scenario)
    error = caught.value
    assert error.file == "typo.toml" and error.line > 0 and error.key == "CC"
    assert error.element == "stop"
    with pytest.raises(trelvo1.ScenarioError) as caught:
        trelvo1.Scenario.load(EXAMPLES / "backlash_contact.toml")["stop.CC"] = 1.0
    assert caught.value.key == "CC" and caught.value.element == "stop" and caught.value.line > 0


STUCK = """[solver]
end_time = 0.2
max_step = 1e-3
min_step = 1e-3
output_interval = 1e-2
rtol = 1e-7
atol = 1e-10
max_newton_iterations = 1
[[node]]
name = "wall"
kind = "fixed"
[[node]]
name = "cart"
kind = "mass"
mass = 1
position = 0.01
[[element]]
name = "spring"
pins = { TR1 = "cart", TR2 = "wall" }
parameters = { C = 1e4, DS0 = 0.01 }
"""


def test_a_run_that_cannot_go_on_says_when_and_why():
    with pytest.raises(trelvo1.SimulationError, match="do not converge at the minimum step at t = 0.001 s"):
        trelvo1.simulate(trelvo1.Scenario.from_toml(STUCK, "stuck.toml"))


def test_strict_runs_refuse_what_the_checker_warns_about():
    text = (EXAMPLES / "backlash_contact.toml").read_text().replace("C = 1e4", 'C = "1M"')
    scenario = trelvo1.Scenario.from_toml(text, "milli.toml")
    trelvo1.simulate(scenario)  # runs, as the element forgives
    with pytest.raises(trelvo1.ParameterWarning) as caught:
        trelvo1.simulate(scenario, strict=True)
    assert caught.value.element == "stop" and caught.value.key == "C"
    assert caught.value.kind == "milli-not-mega" and caught.value.line > 0


BAD_CALLS = [
    ("check of a number", lambda s: trelvo1.check(3.0), TypeError),
    ("check of a text for one element", lambda s: trelvo1.check("1,2", element="x"), TypeError),
    ("unknown key", lambda s: s.__setitem__("stop.NOPE", 1.0), trelvo1.ScenarioError),
    ("unknown owner", lambda s: s.__setitem__("nobody.C", 1.0), trelvo1.ScenarioError),
    ("key without owner", lambda s: s.__setitem__("C", 1.0), KeyError),
    ("NaN value", lambda s: s.__setitem__("stop.C", float("nan")), ValueError),
    ("list value", lambda s: s.__setitem__("stop.C", [1.0]), TypeError),
    ("characteristic of bytes", lambda s: trelvo1.characteristic(b"1,2"), TypeError),
    ("two ranges", lambda s: trelvo1.characteristic("1,2", ds=(0, 1, 3), dv=(0, 1, 3)), ValueError),
    ("NaN range", lambda s: trelvo1.characteristic("1,2", ds=(math.nan, 1, 3)), ValueError),
    ("one point", lambda s: trelvo1.characteristic("1,2", ds=(0, 1, 1)), ValueError),
    ("unknown output", lambda s: trelvo1.characteristic("1,2", outputs=["NOPE"]), ValueError),
    ("sweep of a number", lambda s: trelvo1.sweep(s, {"stop.C": 3.0}), TypeError),
    ("sweep of nothing", lambda s: trelvo1.sweep(s, {}), TypeError),
    ("stepping to NaN", lambda s: trelvo1.Simulation(s).advance_to(math.nan), ValueError),
    ("stepping back", lambda s: trelvo1.Simulation(s).advance_to(-1.0), ValueError),
    ("unknown input", lambda s: trelvo1.Simulation(s).set_input("nope", 1.0), ValueError),
    ("missing file", lambda s: trelvo1.Scenario.load("/nonexistent.toml"), trelvo1.ScenarioError),
    ("bad TOML", lambda s: trelvo1.Scenario.from_toml("[[node"), trelvo1.ScenarioError),
]


@pytest.mark.parametrize("what, call, error", BAD_CALLS, ids=[c[0] for c in BAD_CALLS])
def test_bad_arguments_raise(what, call, error):
    scenario = trelvo1.Scenario.load(EXAMPLES / "backlash_contact.toml")
    with pytest.raises(error):
        call(scenario)


# --- threads, sweeps and Dask ---

def test_runs_on_threads_give_the_numbers_of_runs_one_after_another():
    names = SCENARIOS * 2
    alone = {name: trelvo1.simulate(trelvo1.Scenario.load(EXAMPLES / name)).table for name in SCENARIOS}
    results = {}

    def run(i, name):
        results[i] = trelvo1.simulate(trelvo1.Scenario.load(EXAMPLES / name)).table

    threads = [threading.Thread(target=run, args=(i, n)) for i, n in enumerate(names)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for i, name in enumerate(names):
        same_numbers(alone[name].to_numpy(), results[i].to_numpy())


SWEEP = {"stop.C": [5e3, 1e4, 2e4], "cart.mass": [1.0, 2.0]}


def test_a_sweep_is_trelvo_sims_table():
    scenario = trelvo1.Scenario.load(EXAMPLES / "backlash_contact.toml")
    frame = trelvo1.sweep(scenario, SWEEP)
    out = sim(
        "sweep", EXAMPLES / "backlash_contact.toml", "--set", "stop.C=5000,10000,20000",
        "--set", "cart.mass=1,2", "-q",
    )
    rows = list(csv.reader(io.StringIO(out)))
    assert list(frame.columns) == rows[0]
    assert len(frame) == len(rows) - 1 == 6
    for row, (_, mine) in zip(rows[1:], frame.iterrows()):
        for cell, value in zip(row, mine):
            if isinstance(value, str):
                assert cell == value
            else:
                same_numbers([float(cell) if cell else math.nan], [value])


@pytest.mark.parametrize(
    "values, named",
    [
        ({"stop.CPRG": [1, 2]}, "unknown key 'CPRG' of element 'stop' (did you mean 'CPGR'?)"),
        ({"cart.mas": [1, 2]}, "unknown key 'mas' of node 'cart' (did you mean 'mass'?)"),
        ({"stopp.C": [1, 2]}, "no element or node named 'stopp'"),
    ],
)
def test_a_misspelt_sweep_key_stops_the_sweep_before_it_runs(values, named):
    scenario = trelvo1.Scenario.load(EXAMPLES / "backlash_contact.toml")
    with pytest.raises(ValueError, match=re.escape(named)):
        trelvo1.sweep(scenario, values)


def test_a_value_that_a_run_refuses_fails_that_row_alone():
    scenario = trelvo1.Scenario.load(EXAMPLES / "backlash_contact.toml")
    frame = trelvo1.sweep(scenario, {"cart.mass": [-1.0, 2.0]})
    assert "must be greater than 0" in frame["status"][0]
    assert frame["status"][1] == "ok"


def test_a_sweep_on_a_dask_cluster_gives_the_threaded_table():
    distributed = pytest.importorskip("distributed")
    scenario = trelvo1.Scenario.load(EXAMPLES / "backlash_contact.toml")
    threaded = trelvo1.sweep(scenario, SWEEP)
    with tempfile.TemporaryDirectory() as space:
        with distributed.LocalCluster(
            n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
            dashboard_address=None, local_directory=space, silence_logs=50,
        ) as cluster, distributed.Client(cluster, timeout="60s") as client:
            clustered = trelvo1.sweep(scenario, SWEEP, executor=client)
    pd.testing.assert_frame_equal(threaded, clustered, check_exact=True)


def test_a_sweep_on_any_executor_gives_the_threaded_table():
    from concurrent.futures import ProcessPoolExecutor

    scenario = trelvo1.Scenario.load(EXAMPLES / "backlash_contact.toml")
    with ProcessPoolExecutor(max_workers=2) as pool:
        pooled = trelvo1.sweep(scenario, SWEEP, executor=pool)
    pd.testing.assert_frame_equal(trelvo1.sweep(scenario, SWEEP), pooled, check_exact=True)


def test_a_result_draws_its_figure():
    result = trelvo1.simulate(trelvo1.Scenario.load(EXAMPLES / "backlash_contact.toml"))
    figure = result.plot()
    labels = [axis.get_ylabel() for axis in figure.axes]
    assert "step [s]" in labels and "[m/s]" in labels
