"""Numbers in, numbers out: a Scenario reads back what its file holds or what was set, as a float
for a number and a str for a name, so that arithmetic on it works; a mapping over the keys it
gives; bools and other non-values refused; the signals a run records chosen in Python; and the
unit of every column that trelvo-sim --units gives."""

import math
import re

import numpy as np
import pytest
import support
from support import EXAMPLES, SCENARIOS, same_numbers

import trelvo1

CONTACT = EXAMPLES / "backlash_contact.toml"


def contact():
    return trelvo1.Scenario.load(CONTACT)


POSITIONAL = CONTACT.read_text().replace(
    "parameters = { C = 1e4, DSBKLU = 0.002, DSBKLL = -0.002, CBKL = 0 }",
    'parameters = "1e4,,,,,,,,,,,,0.002,-0.002,10k"',
)


@pytest.mark.parametrize(
    "scenario, label, expected",
    [
        (contact, "stop.C", 10000.0),
        (contact, "stop.DSBKLL", -0.002),
        (contact, "cart.mass", 1.0),
        (contact, "cart.velocity", 0.5),
        (contact, "solver.rtol", 1e-6),
        (contact, "solver.end_time", 0.09),
        (contact, "solver.max_newton_iterations", 4),
        (lambda: trelvo1.Scenario.from_toml(POSITIONAL), "stop.C", 10000.0),
        (lambda: trelvo1.Scenario.from_toml(POSITIONAL), "stop.DSBKLU", 0.002),
        (lambda: trelvo1.Scenario.from_toml(POSITIONAL), "stop.CBKL", "10k"),
        (lambda: trelvo1.Scenario.load(EXAMPLES / "two_mass_chain.toml"), "drive.velocity", "drive_speed"),
    ],
)
def test_a_scenario_reads_back_what_its_file_holds(scenario, label, expected):
    value = scenario()[label]
    assert type(value) is type(expected) and value == expected


@pytest.mark.parametrize(
    "value, expected",
    [(2e4, 2e4), (20000, 20000), (np.float64(3e4), 3e4), ("10k", "10k"), ("drive", "drive"),
     (0.1 + 0.2, 0.30000000000000004)],
)
def test_a_scenario_reads_back_what_was_set(value, expected):
    scenario = contact()
    scenario["stop.C"] = value
    assert scenario["stop.C"] == expected and type(scenario["stop.C"]) is type(expected)


def edited_run(old, new):
    text = CONTACT.read_text()
    assert old in text
    return trelvo1.simulate(trelvo1.Scenario.from_toml(text.replace(old, new), str(CONTACT))).table


def test_arithmetic_on_a_value_runs_with_the_exact_double():
    scenario = contact()
    scenario["stop.C"] *= 2
    assert scenario["stop.C"] == 2e4
    same_numbers(edited_run("C = 1e4", "C = 2e4").to_numpy(), trelvo1.simulate(scenario).table.to_numpy())
    scenario["stop.C"] = 0.1 + 0.2
    assert scenario["stop.C"] == 0.30000000000000004
    scenario["stop.C"] = scenario["stop.C"] * 1e5
    same_numbers(
        edited_run("C = 1e4", f"C = {(0.1 + 0.2) * 1e5!r}").to_numpy(),
        trelvo1.simulate(scenario).table.to_numpy(),
    )
    scenario["solver.max_newton_iterations"] += 2
    assert scenario["solver.max_newton_iterations"] == 6


def test_a_scenario_is_a_mapping_of_the_keys_it_gives():
    scenario = contact()
    assert "stop.C" in scenario and "cart.mass" in scenario and "solver.rtol" in scenario
    assert "stop.KVSC" not in scenario and "nobody.C" not in scenario and "C" not in scenario
    assert 3 not in scenario and None not in scenario
    scenario["stop.KVSC"] = 5
    assert "stop.KVSC" in scenario
    keys = scenario.keys()
    assert set(keys[:5]) == {"stop.C", "stop.DSBKLU", "stop.DSBKLL", "stop.CBKL", "stop.KVSC"}
    assert {"cart.mass", "cart.velocity"} <= set(keys) and "wall.position" not in keys
    assert [k for k in keys if k.startswith("solver.")] == [
        "solver." + k for k in ("end_time", "output_interval", "max_step", "min_step",
                                "initial_step", "rtol", "atol", "max_newton_iterations")
    ]
    assert dict(scenario.items()) == {k: scenario[k] for k in scenario}
    assert list(scenario.values()) == [scenario[k] for k in keys] and len(scenario) == len(keys)
    assert scenario.get("stop.KBKL") is None and scenario.get("stop.KBKL", 0.0) == 0.0
    with pytest.raises(KeyError, match="takes its default"):
        scenario["stop.KBKL"]
    copy = scenario.copy()
    copy["stop.C"] = 1.0
    assert scenario["stop.C"] == 10000.0 and copy["stop.KVSC"] == 5


REFUSED = [
    ("a bool", lambda s: s.__setitem__("stop.C", True), TypeError, "not a bool"),
    ("a NumPy bool", lambda s: s.__setitem__("stop.C", np.True_), TypeError, "not a bool"),
    ("a list", lambda s: s.__setitem__("stop.C", [1.0]), TypeError, "not list"),
    ("None", lambda s: s.__setitem__("stop.C", None), TypeError, "not NoneType"),
    ("NaN", lambda s: s.__setitem__("stop.C", math.nan), ValueError, "not a finite number"),
    ("an empty text", lambda s: s.__setitem__("stop.C", ""), ValueError, "empty"),
    ("a bool input", lambda s: trelvo1.Simulation(s).set_input("x", True), TypeError, "number"),
    ("every_step='no'", lambda s: trelvo1.simulate(s, every_step="no"), TypeError, "every_step is True or False"),
    ("every_step=1", lambda s: trelvo1.simulate(s, every_step=1), TypeError, "every_step"),
    ("stepped every_step=None", lambda s: trelvo1.Simulation(s, every_step=None), TypeError, "every_step"),
    ("strict='yes'", lambda s: trelvo1.simulate(s, strict="yes"), TypeError, "strict is True or False"),
    ("zip='no'", lambda s: trelvo1.sweep(s, {"stop.C": [1, 2]}, zip="no"), TypeError, "zip"),
    ("a sweep of bools", lambda s: trelvo1.sweep(s, {"stop.C": [True]}), TypeError, "not a bool"),
    ("progress='on'", lambda s: trelvo1.simulate(s, progress="on"), TypeError, "progress"),
]


@pytest.mark.parametrize("what, call, error, says", REFUSED, ids=[c[0] for c in REFUSED])
def test_what_is_not_a_value_is_refused(what, call, error, says):
    with pytest.raises(error, match=re.escape(says)):
        call(contact())


def test_the_signals_are_chosen_in_python():
    scenario = contact()
    assert scenario.signals == ["cart.v", "stop.DS", "stop.DF"]
    scenario.signals = ("cart.x", "stop.FSTF", "network.balance_error")
    assert scenario.signals == ["cart.x", "stop.FSTF", "network.balance_error"]
    result = trelvo1.simulate(scenario)
    assert list(result.table.columns) == ["h", "cart.x", "stop.FSTF", "network.balance_error"]
    assert trelvo1.Simulation(scenario).columns == ["cart.x", "stop.FSTF", "network.balance_error"]
    with pytest.raises(trelvo1.ScenarioError, match="has no output 'NOPE'"):
        scenario.signals = ["stop.NOPE"]
    with pytest.raises(ValueError, match="owner.quantity"):
        scenario.signals = ["cart"]
    assert scenario.signals == ["cart.x", "stop.FSTF", "network.balance_error"], "kept"
    scenario.signals = None
    assert scenario.signals == ["cart.v", "stop.DS", "stop.DF"]
    with pytest.raises(trelvo1.ScenarioError):
        scenario["output.signals"] = "cart.x"  # not a key: the signals are chosen above


def units_of_header(path):
    header = path.read_text().splitlines()[0].split(",")
    return {cell.rsplit(" [", 1)[0]: cell.rsplit(" [", 1)[1][:-1] if " [" in cell else "" for cell in header}


@pytest.mark.parametrize("name", SCENARIOS + ["every output"])
def test_every_columns_unit_is_trelvo_sims(name, tmp_path):
    if name == "every output":
        scenario = contact()
        scenario.signals = ["cart.x", "cart.v", "cart.a", "cart.kinetic_energy", "network.work_in",
                            "stop.stored_energy", "stop.friction_power"] + [
            "stop." + o for o in _output_names()]
        path = tmp_path / "all.toml"
        path.write_text(_with_signals(CONTACT.read_text(), scenario.signals))
    else:
        path = EXAMPLES / name
        scenario = trelvo1.Scenario.load(path)
    out = tmp_path / "run.csv"
    support.sim(path, "-o", out, "--units", "-q")
    expected = units_of_header(out)
    expected.pop("t")
    table = trelvo1.simulate(scenario).table
    assert {c: table.attrs["units"][c] for c in table.columns} == expected
    if name == "every output":
        assert expected["stop.CPGR"] == "1/m" and expected["stop.KPGR"] == "s/m"


def _output_names():
    import json

    return [o["name"] for o in json.loads(support.sim("catalogue", "--json").stdout)["outputs"]]


def _with_signals(text, signals):
    start = text.index("[output]")
    return text[:start] + "[output]\nsignals = [" + ", ".join(f'"{s}"' for s in signals) + "]\n"


def test_the_characteristics_and_the_sweeps_units_are_trelvo_sims(tmp_path):
    outputs = ["FSTF", "FFRC", "KVSCRES", "CPGR"]
    frame = trelvo1.characteristic("1e4,0", ds=(-1e-3, 1e-3, 3), outputs=outputs)
    out = support.sim("curve", "--text", "1e4,0", "--from", -1e-3, "--to", 1e-3, "--points", 3,
                      "--outputs", *outputs, "--units", "-q").stdout
    header = out.splitlines()[0].split(",")
    assert [f"{c} [{frame.attrs['units'][c]}]" if frame.attrs["units"][c] else c
            for c in [frame.index.name] + list(frame.columns)] == header
    table = trelvo1.sweep(contact(), {"stop.C": [1e4], "cart.mass": [1.0]})
    header = support.sim("sweep", CONTACT, "--set", "stop.C=1e4", "--set", "cart.mass=1",
                         "--header-only", "--units").stdout.strip().split(",")
    assert [f"{c} [{u}]" if u else c for c, u in table.attrs["units"].items()] == header
