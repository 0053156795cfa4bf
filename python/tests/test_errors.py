"""Errors in Python's words: one hierarchy under trelvo1.Error; bad files and bad arguments as
exceptions that say what is wrong and name the argument, the element and the line where they are
known; no message that speaks of trelvo-sim's command-line options."""

import math
import os

import numpy as np
import pytest
from support import EXAMPLES

import trelvo1

CONTACT = EXAMPLES / "backlash_contact.toml"


def contact():
    return trelvo1.Scenario.load(CONTACT)


def test_one_hierarchy():
    for error, bases in [
        (trelvo1.ScenarioError, (trelvo1.Error, ValueError)),
        (trelvo1.SimulationError, (trelvo1.Error, RuntimeError)),
        (trelvo1.ComponentError, (trelvo1.Error, RuntimeError)),
        (trelvo1.ParameterWarning, (UserWarning,)),
        (trelvo1.ScenarioWarning, (UserWarning,)),
    ]:
        assert all(issubclass(error, base) for base in bases), error
    assert not issubclass(trelvo1.ParameterWarning, ValueError)
    assert trelvo1.ScenarioError.__module__ == "trelvo1"


def bad_files(folder):
    binary = folder / "binary.toml"
    binary.write_bytes(b"title = 'x'\n\x00\xff\xfe\x89PNG")
    unreadable = folder / "unreadable.toml"
    unreadable.write_text("title = 'x'\n")
    unreadable.chmod(0)
    return [
        ("a binary file", binary, r"binary\.toml:2: not a text file: the byte 0xff is not UTF-8"),
        ("a folder", folder, "is a folder, not a scenario file"),
        ("a missing file", folder / "missing.toml", "no such file"),
        ("a file whose read fails", "/proc/self/clear_refs", r"the file cannot be read \(Invalid argument\)"),
    ] + ([] if os.geteuid() == 0 else [
        ("a file without permission", unreadable, r"cannot be read \(Permission denied\)")])


def test_bad_files_raise_scenario_errors_with_the_reason(tmp_path):
    for what, path, says in bad_files(tmp_path):
        for call in (trelvo1.Scenario.load, trelvo1.simulate, trelvo1.Simulation):
            with pytest.raises(trelvo1.ScenarioError, match=says) as caught:
                call(path)
            assert caught.value.file == os.fspath(path), what


def positional():
    text = CONTACT.read_text().replace(
        "parameters = { C = 1e4, DSBKLU = 0.002, DSBKLL = -0.002, CBKL = 0 }", 'parameters = "1e4"'
    )
    return trelvo1.Scenario.from_toml(text, "positional.toml")


BAD = [
    # what, call, exception, what the message says
    ("unknown owner", lambda: contact().__setitem__("nobody.C", 1.0), trelvo1.ScenarioError,
     "'nobody.C': the scenario has no element or node named 'nobody'"),
    ("unknown parameter", lambda: contact().__setitem__("stop.CPRG", 1.0), trelvo1.ScenarioError,
     "'stop.CPRG': unknown key 'CPRG' of element 'stop' (did you mean 'CPGR'?)"),
    ("unknown node key", lambda: contact().__setitem__("cart.mas", 1.0), trelvo1.ScenarioError,
     "unknown key 'mas' of node 'cart' (did you mean 'mass'?)"),
    ("a node key out of range", lambda: contact().__setitem__("cart.mass", -1.0), trelvo1.ScenarioError,
     "must be greater than 0"),
    ("a positional element's key", lambda: positional().__setitem__("stop.C", 2.0), trelvo1.ScenarioError,
     "has a positional parameter text; give it as a table"),
    ("unknown sweep key", lambda: trelvo1.sweep(contact(), {"stop.CPRG": [1, 2]}), trelvo1.ScenarioError,
     "unknown key 'CPRG' of element 'stop'"),
    ("zip of unequal lists", lambda: trelvo1.sweep(contact(), {"stop.C": [1, 2], "cart.mass": [1]}, zip=True),
     ValueError, "zip=True needs lists of one length"),
    ("a key without owner", lambda: contact().__setitem__("C", 1.0), KeyError, "is not OWNER.KEY"),
    ("a key that is no text", lambda: contact().__setitem__(3, 1.0), TypeError, "a key is a text"),
    ("a bad executor", lambda: trelvo1.sweep(contact(), {"stop.C": [1]}, executor=3), TypeError,
     "executor is a concurrent.futures executor or a Dask distributed Client, not int"),
    ("a sweep of a number", lambda: trelvo1.sweep(contact(), {"stop.C": 3.0}), TypeError,
     "stop.C: the values are a list"),
    ("a sweep of a text", lambda: trelvo1.sweep(contact(), {"stop.C": "1e4"}), TypeError, "stop.C"),
    ("an empty sweep", lambda: trelvo1.sweep(contact(), {"stop.C": []}), ValueError, "stop.C: no values"),
    ("points too many", lambda: trelvo1.characteristic("1e4", ds=(0, 1, 2**40)), ValueError,
     "ds: points lies from 2 to 2**31 - 1"),
    ("points not whole", lambda: trelvo1.characteristic("1e4", ds=(0, 1, 2.5)), ValueError,
     "ds: points is a whole number"),
    ("a range of two", lambda: trelvo1.characteristic("1e4", ds=(0, 1)), ValueError,
     "ds: a range is (from, to, points), three numbers, not 2"),
    ("a range of points", lambda: trelvo1.characteristic("1e4", ds=np.linspace(0, 1, 11)), ValueError,
     "for np.linspace(a, b, n) give (a, b, n)"),
    ("a range of texts", lambda: trelvo1.characteristic("1e4", dv=("0", 1, 3), ds=0.0), TypeError,
     "dv: from is a number"),
    ("a text for a range", lambda: trelvo1.characteristic("1e4", ds="0,1,3"), TypeError, "ds is a number or a range"),
    ("outputs of numbers", lambda: trelvo1.characteristic("1e4", outputs=[1]), TypeError, "outputs are texts"),
    ("an unknown output", lambda: trelvo1.characteristic("1e4", outputs=["NOPE"]), ValueError,
     "the element has no output 'NOPE'"),
    ("an unknown input", lambda: trelvo1.Simulation(contact()).set_input("nope", 1.0), ValueError,
     "set_input: the scenario has no quantity 'nope' (it has none)"),
    ("a scenario of bytes", lambda: trelvo1.Scenario(b"title = 'x'"), TypeError, "a scenario's text is a str"),
    ("a scenario of a number", lambda: trelvo1.simulate(3), TypeError, "not int"),
    ("bad TOML", lambda: trelvo1.Scenario.from_toml("[[node", "bad.toml"), trelvo1.ScenarioError,
     "bad.toml:1: not valid TOML"),
    ("check of a number", lambda: trelvo1.check(3.0), TypeError, "not float"),
]


@pytest.mark.parametrize("what, call, error, says", BAD, ids=[b[0] for b in BAD])
def test_bad_arguments_say_what_is_wrong_in_pythons_words(what, call, error, says):
    with pytest.raises(error) as caught:
        call()
    message = str(caught.value)
    assert says in message, message
    assert "--" not in message, f"a command-line option in: {message}"


def test_an_error_carries_its_element_key_and_line():
    text = CONTACT.read_text()
    lines = text.splitlines()
    # The line of the owner's table: [[element]] or [[node]] just above its name.
    line_of = {name: lines.index(f'name = "{name}"') for name in ("stop", "cart")}
    for label, element, owner in (("stop.CPRG", "stop", "stop"), ("cart.mas", "", "cart")):
        with pytest.raises(trelvo1.ScenarioError) as caught:
            contact()[label] = 1.0
        error = caught.value
        assert (error.element, error.key, error.file) == (element, label.split(".")[1], str(CONTACT))
        assert error.line == line_of[owner], label
    with pytest.raises(trelvo1.ScenarioError) as caught:
        trelvo1.sweep(contact(), {"stop.CPRG": [1.0]})
    assert caught.value.element == "stop" and caught.value.line == line_of["stop"]


# A cart on a spring that one Newton iteration at the minimum step cannot follow.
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


def test_a_run_that_cannot_go_on_says_when():
    for call in (trelvo1.simulate, lambda s: trelvo1.Simulation(s).advance_to(0.2)):
        with pytest.raises(trelvo1.SimulationError) as caught:
            call(trelvo1.Scenario.from_toml(STUCK, "stuck.toml"))
        assert caught.value.time == 0.001, str(caught.value)


def test_a_run_that_cannot_go_on_names_its_element_and_line():
    # A curve parameter given a quantity of time: the element finds out when it evaluates.
    text = CONTACT.read_text().replace("CBKL = 0", 'CBKL = 0, FSTFCH = "push"')
    text += '\n[[quantity]]\nname = "push"\nkind = "constant"\nvalue = 1\n'
    line = text.splitlines().index('name = "stop"')
    for call in (trelvo1.simulate, lambda s: trelvo1.Simulation(s).advance_to(0.01)):
        with pytest.warns(trelvo1.ParameterWarning), pytest.raises(trelvo1.SimulationError) as caught:
            call(trelvo1.Scenario.from_toml(text, "curve.toml"))
        error = caught.value
        assert (error.element, error.file, error.line) == ("stop", "curve.toml", line), str(error)
        assert "is a function of time, not a characteristic curve" in str(error)
