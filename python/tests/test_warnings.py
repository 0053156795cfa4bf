"""The checker's warnings where a Python user looks for them: emitted through the warnings module as
ParameterWarning (a UserWarning, so that the "error" filter is the strict mode) and kept in the
call's result, in every kind of call, with the lines trelvo-sim prints."""

import warnings

import numpy as np
import pytest
import support
from support import EXAMPLES

import trelvo1

CONTACT = (EXAMPLES / "backlash_contact.toml").read_text()
MILLI = CONTACT.replace("C = 1e4", 'C = "1M"')
assert MILLI != CONTACT


def milli_scenario():
    return trelvo1.Scenario.from_toml(MILLI, "milli.toml")


def scenario_set_to_milli():
    scenario = trelvo1.Scenario.from_toml(CONTACT, "contact.toml")
    scenario["stop.C"] = "1M"
    return scenario


def recorded(call):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = call()
    return result, [w.message for w in caught if issubclass(w.category, trelvo1.ParameterWarning)]


CALLS = [
    ("simulate, the file's text", lambda: trelvo1.simulate(milli_scenario()), lambda r: r.warnings),
    ("simulate, a value set", lambda: trelvo1.simulate(scenario_set_to_milli()), lambda r: r.warnings),
    ("a stepped run", lambda: trelvo1.Simulation(milli_scenario()), lambda r: r.warnings),
    ("its finish()", lambda: trelvo1.Simulation(milli_scenario()).finish(), lambda r: r.warnings),
    (
        "a sweep",
        lambda: trelvo1.sweep(trelvo1.Scenario.from_toml(CONTACT, "contact.toml"), {"stop.C": ["1M", 2e4]}),
        lambda r: r.attrs["warnings"],
    ),
    (
        "a sweep of a flagged file",
        lambda: trelvo1.sweep(milli_scenario(), {"cart.mass": np.array([1.0, 2.0])}),
        lambda r: r.attrs["warnings"],
    ),
    (
        "a characteristic",
        lambda: trelvo1.characteristic("1M,0", ds=(-0.01, 0.01, 5)),
        lambda r: r.attrs["warnings"],
    ),
]


@pytest.mark.parametrize("what, call, kept", CALLS, ids=[c[0] for c in CALLS])
def test_a_flagged_text_warns_in_every_kind_of_call(what, call, kept):
    result, emitted = recorded(call)
    assert [w.kind for w in emitted] == ["milli-not-mega"], what
    warning = emitted[0]
    assert isinstance(warning, UserWarning) and not isinstance(warning, ValueError)
    assert warning.keyword == "C" and "reads as 0.001" in warning.text
    assert warning.element == ("" if what == "a characteristic" else "stop")
    assert [str(w) for w in kept(result) if isinstance(w, trelvo1.ParameterWarning)] == [str(warning)]


def test_the_warnings_are_the_lines_trelvo_sim_prints(tmp_path):
    # Two flagged values of the file: a milli read as mega, and a value clamped into its range.
    path = tmp_path / "flagged.toml"
    path.write_text(MILLI.replace("DSBKLU = 0.002", "DSBKLU = 0.002, KVSC = -5"))
    printed = support.sim(path, "-q").stderr.splitlines()
    lines = [line.removeprefix("trelvo-sim: warning: ") for line in printed if "warning" in line]
    result, emitted = recorded(lambda: trelvo1.simulate(path))
    assert [str(w) for w in emitted] == lines and len(lines) == 2
    assert [w.kind for w in emitted] == ["milli-not-mega", "clamped"]
    setting_line = MILLI.splitlines().index(
        next(line for line in MILLI.splitlines() if 'C = "1M"' in line)
    ) + 1
    assert all(w.file == str(path) and w.line == setting_line for w in emitted)
    assert result.warnings == emitted


def test_the_error_filter_is_the_strict_mode():
    assert issubclass(trelvo1.ParameterWarning, UserWarning)
    for strict in (
        lambda call: call(strict=True),
        lambda call: _with_error_filter(call),
    ):
        with pytest.raises(trelvo1.ParameterWarning) as caught:
            strict(lambda **k: trelvo1.simulate(milli_scenario(), **k))
        assert caught.value.kind == "milli-not-mega" and caught.value.line > 0
        with pytest.raises(trelvo1.ParameterWarning):
            strict(lambda **k: trelvo1.Simulation(milli_scenario(), **k))
        with pytest.raises(trelvo1.ParameterWarning):
            strict(lambda **k: trelvo1.sweep(milli_scenario(), {"cart.mass": [1, 2]}, **k))
        with pytest.raises(trelvo1.ParameterWarning):
            strict(lambda **k: trelvo1.characteristic("1M", **k))


def _with_error_filter(call):
    with warnings.catch_warnings():
        warnings.simplefilter("error", trelvo1.ParameterWarning)
        return call()


def test_a_sweep_warns_once_per_distinct_text_as_trelvo_sim_sweep(tmp_path):
    path = tmp_path / "contact.toml"
    path.write_text(CONTACT)
    printed = support.sim(
        "sweep", path, "--set", "stop.C=1M,1M,2e4,5M", "--set", "cart.mass=1,2", "-q"
    ).stderr
    _, emitted = recorded(
        lambda: trelvo1.sweep(path, {"stop.C": ["1M", "1M", 2e4, "5M"], "cart.mass": [1, 2]})
    )
    assert len(emitted) == printed.count("trelvo-sim: warning:") == 2
    assert [w.text.split(":")[0] for w in emitted] == ["'1M' reads as 0.001", "'5M' reads as 0.005"]
    assert all(w.line == 0 and "of the sweep" in str(w) for w in emitted)


def test_the_hosts_own_warnings_reach_python_too():
    # A number beyond the element's grammar, and a DS0 that the nodes' positions contradict.
    text = CONTACT.replace("CBKL = 0", "CBKL = 0, KVSC = 1e-320").replace(
        'kind = "mass"', 'kind = "mass"\nposition = 0.5'
    ).replace('kind = "fixed"', 'kind = "fixed"\nposition = 0.0')
    with pytest.warns(trelvo1.ScenarioWarning) as caught:
        result = trelvo1.simulate(trelvo1.Scenario.from_toml(text, "host.toml"))
    kinds = sorted(w.message.kind for w in caught)
    assert kinds == ["number-rewritten", "start-position"]
    assert {w.message.element for w in caught} == {"stop"}
    assert all(w.message.line > 0 for w in caught)
    assert sorted(w.kind for w in result.warnings) == kinds


def test_check_reports_the_warnings_without_emitting_them():
    report, emitted = recorded(lambda: trelvo1.check(milli_scenario()))
    assert emitted == [] and report["warningCount"] == 1


def test_a_text_without_findings_warns_nothing():
    result, emitted = recorded(lambda: trelvo1.simulate(EXAMPLES / "backlash_contact.toml"))
    assert emitted == [] and result.warnings == []


def test_the_summary_takes_peaks_over_every_step_and_says_when_rows_miss_one():
    # Rows 10 ms apart around a 14 ms contact: the rows miss the buffer's peak force.
    sparse = trelvo1.Scenario.load(EXAMPLES / "end_stop.toml")
    sparse["solver.output_interval"] = 0.01
    with pytest.warns(trelvo1.ScenarioWarning) as caught:
        result = trelvo1.simulate(sparse)
    stepped = trelvo1.simulate(sparse, every_step=True)
    force = result.summary["signals"]["buffer.DF"]
    assert force["max"] == stepped.table["buffer.DF"].max()
    assert force["min"] == stepped.table["buffer.DF"].min()
    assert force["sampled_max"] == result.table["buffer.DF"].max() < 0.9 * force["max"]
    missed = [w.message for w in caught if w.message.kind == "missed-peak"]
    assert [w.element for w in missed] == ["buffer"]
    assert "miss the peak of buffer.DF" in missed[0].text and missed[0].line == 0
    assert not str(missed[0]).startswith("end_stop.toml:0:")
