"""Stepped runs: finish() gives the run's rows, which are the whole run's where the points are its
output times (stepping by round(t + dt, 9) lands on them); an input that jumps restarts the
solver as the engine's own stepped run does; the run's life from start to finish; Result.at."""

import math

import numpy as np
import pandas as pd
import pytest
from _stepped_reference import stepped_run
from support import EXAMPLES, SCENARIOS, same_numbers

import trelvo1


def output_times(scenario):
    """The points a controller steps to: round(t + dt, 9), the decimals a user writes."""
    dt, end = scenario["solver.output_interval"], scenario["solver.end_time"]
    t, points = 0.0, []
    while t < end - dt / 2:
        t = min(end, round(t + dt, 9))
        points.append(t)
    return points


@pytest.mark.parametrize("name", SCENARIOS)
def test_finish_gives_the_whole_runs_rows(name):
    scenario = trelvo1.Scenario.load(EXAMPLES / name)
    whole = trelvo1.simulate(scenario)
    run = trelvo1.Simulation(scenario)
    for t in output_times(scenario):
        run.advance_to(t)
    stepped = run.finish()
    assert list(stepped.table.columns) == list(whole.table.columns)
    same_numbers(whole.table.index.to_numpy(), stepped.table.index.to_numpy())
    same_numbers(whole.table.to_numpy(), stepped.table.to_numpy())
    assert stepped.summary["accepted_steps"] == whole.summary["accepted_steps"]
    assert stepped.table.attrs["units"] == whole.table.attrs["units"]


def test_every_step_of_a_stepped_run_is_the_whole_runs():
    scenario = trelvo1.Scenario.load(EXAMPLES / "backlash_contact.toml")
    whole = trelvo1.simulate(scenario, every_step=True)
    run = trelvo1.Simulation(scenario, every_step=True)
    for t in output_times(scenario):
        run.advance_to(t)
    stepped = run.finish().table
    assert len(stepped) == len(whole.table) > len(output_times(scenario)) + 1
    same_numbers(whole.table.to_numpy(), stepped.to_numpy())


def test_finish_draws_the_runs_rows():
    scenario = trelvo1.Scenario.load(EXAMPLES / "backlash_contact.toml")
    run = trelvo1.Simulation(scenario)
    for t in output_times(scenario)[:100]:
        run.advance_to(t)
    result = run.finish()
    assert len(result.table) == 101
    figure = result.plot()
    drawn = [line for axis in figure.axes[:-1] for line in axis.get_lines()]
    assert drawn and all(len(line.get_xdata()) == 101 for line in drawn)
    assert figure._suptitle.get_text() == scenario.title


# Inputs that jump at 2 ms and at 5 ms; each point's value holds from the point before.
POINTS = [k * 1e-3 for k in range(1, 11)]
BRAKES = [0.0, 0.0, -30.0, -30.0, -30.0, 5.0, 5.0, 5.0, 5.0, 5.0]


def test_an_input_that_jumps_restarts_the_solver_as_the_engines_stepped_run():
    scenario = trelvo1.Scenario.load(EXAMPLES / "two_mass_chain.toml")
    expected = stepped_run(scenario.text, scenario.name, "brake", POINTS, BRAKES)
    run = trelvo1.Simulation(scenario)
    rows = []
    for t, brake in zip(POINTS, BRAKES):
        run.set_input("brake", brake)
        rows.append(run.advance_to(t, as_series=False))
    np.testing.assert_allclose(np.array(rows), expected, rtol=1e-12, atol=0)
    # Without the jumps the numbers differ: the comparison sees the inputs at all.
    steady = stepped_run(scenario.text, scenario.name, "brake", POINTS, [0.0] * len(POINTS))
    assert not np.allclose(steady, expected, rtol=1e-9, atol=0)


def test_a_light_row_is_the_series_as_an_array():
    scenario = trelvo1.Scenario.load(EXAMPLES / "two_mass_chain.toml")
    series_run, array_run = trelvo1.Simulation(scenario), trelvo1.Simulation(scenario)
    assert list(series_run.start().index) == ["t", "h"] + series_run.columns
    same_numbers(series_run.start().to_numpy(), array_run.start(as_series=False))
    for t in POINTS:
        series = series_run.advance_to(t)
        row = array_run.advance_to(t, as_series=False)
        assert isinstance(series, pd.Series) and isinstance(row, np.ndarray)
        assert row.dtype == np.float64 and row.shape == (len(array_run.columns) + 2,)
        same_numbers(series.to_numpy(), row)


def contact():
    return trelvo1.Scenario.load(EXAMPLES / "backlash_contact.toml")


def finished():
    run = trelvo1.Simulation(contact())
    run.advance_to(0.01)
    run.finish()
    return run


LIFE = [
    ("advance after finish", lambda: finished().advance_to(0.02), RuntimeError, "has finished"),
    ("input after finish", lambda: finished().set_input("x", 1.0), RuntimeError, "has finished"),
    ("start after finish", lambda: finished().start(), RuntimeError, "has finished"),
    ("finish twice", lambda: finished().finish(), RuntimeError, "has finished"),
    ("start after advancing", lambda: _advanced().start(), RuntimeError, "before the first advance_to"),
    ("beyond the end", lambda: trelvo1.Simulation(contact()).advance_to(0.1), ValueError, "end_time = 0.09 s"),
    ("back in time", lambda: _advanced().advance_to(0.005), ValueError, "stands at t = 0.01 s"),
    ("to where it is", lambda: _advanced().advance_to(0.01), ValueError, "stands at t = 0.01 s"),
    ("to NaN", lambda: trelvo1.Simulation(contact()).advance_to(math.nan), ValueError, "not finite"),
    ("to a bool", lambda: trelvo1.Simulation(contact()).advance_to(True), TypeError, "not a bool"),
    ("to a text", lambda: trelvo1.Simulation(contact()).advance_to("0.1"), TypeError, "not str"),
]


def _advanced():
    run = trelvo1.Simulation(contact())
    run.advance_to(0.01)
    return run


@pytest.mark.parametrize("what, call, error, says", LIFE, ids=[c[0] for c in LIFE])
def test_a_runs_life_from_start_to_finish(what, call, error, says):
    with pytest.raises(error, match=says):
        call()


def test_a_run_lands_on_its_end_and_output_times_within_a_rounding():
    run = trelvo1.Simulation(contact())
    assert run.advance_to(0.0042 * (1 + 1e-13))["t"] == 21 * 2e-4
    assert run.advance_to(0.09 * (1 + 1e-13))["t"] == 0.09
    assert run.time == run.end_time == 0.09
    with pytest.raises(ValueError):
        run.advance_to(0.0900001)


def test_a_simulation_is_a_context_manager_and_says_where_it_stands():
    with trelvo1.Simulation(contact()) as run:
        assert repr(run) == f"Simulation({str(EXAMPLES / 'backlash_contact.toml')!r}, t = 0 s of 0.09 s, running, 1 rows)"
        run.advance_to(0.01)
        run.advance_to(0.02)
        assert "t = 0.02 s of 0.09 s, running, 3 rows" in repr(run) and len(run) == 3
    assert run.state == "finished"
    with pytest.raises(RuntimeError):
        run.advance_to(0.03)
    run.close()  # closing twice is no mistake


def test_a_row_is_read_at_an_output_time_without_float_noise():
    result = trelvo1.simulate(contact())
    with pytest.raises(KeyError):
        result.table.loc[0.0042]  # the index holds 21 * 2e-4 = 0.004200000000000001
    row = result.at(0.0042)
    assert row.name == 21 * 2e-4
    same_numbers(result.table.iloc[21].to_numpy(), row.to_numpy())
    assert result.at(0.0).name == 0.0 and result.at(0.09).name == 0.09
    with pytest.raises(KeyError, match="nearest is at t = 0.0042"):
        result.at(0.00421)
    with pytest.raises(TypeError):
        result.at("0.0042")
