"""trelvo1 for Python: the element's checker, its static characteristic, whole and stepped runs of
scenarios, and parameter sweeps, as NumPy arrays, pandas frames and dictionaries.

The runs are the reference host's own (trelvo-sim's engine and solver, with the element linked
into the compiled module): every number of a table is the number trelvo-sim writes into its CSV.
"""

import json
import math
import numbers
import os
import re

import numpy as np
import pandas as pd

from . import _trelvo1
from ._trelvo1 import ComponentError, ScenarioError, SimulationError

__all__ = [
    "ComponentError",
    "ParameterWarning",
    "Result",
    "Scenario",
    "ScenarioError",
    "Simulation",
    "SimulationError",
    "characteristic",
    "check",
    "simulate",
    "sweep",
]


class ParameterWarning(ValueError):
    """A warning of the checker about an element's parameters, raised under strict=True.

    Carries the scenario's file, the element, the parameter's keyword (its key), the line of the
    setting (or of the element) and the checker's kind of warning."""

    def __init__(self, message, file, line, element, key, kind):
        super().__init__(message)
        self.file = file
        self.line = line
        self.element = element
        self.key = key
        self.kind = kind


# The element named in a scenario error's message, when there is one.
_ELEMENT_IN_MESSAGE = re.compile(r"\[\[element\]\] '([^']*)'")


def _element_of(error):
    match = _ELEMENT_IN_MESSAGE.search(str(error))
    return match.group(1) if match else ""


def _with_element(error):
    if isinstance(error, ScenarioError) and not hasattr(error, "element"):
        error.element = _element_of(error)
    return error


def _call(function, *args):
    """A call into the engine whose scenario errors also name their element."""
    try:
        return function(*args)
    except ScenarioError as error:
        raise _with_element(error) from None


def _value_text(value):
    """A value as the scenario's text would hold it: a number in its shortest exact form."""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, numbers.Real):
        number = float(value)
        if not math.isfinite(number):
            raise ValueError(f"{value!r} is not a finite number")
        return repr(number)
    if isinstance(value, str):
        return value
    raise TypeError(f"a scenario value is a number or a text, not {type(value).__name__}")


def _key_of(label):
    if not isinstance(label, str):
        raise TypeError(f"a key is a text such as 'stop.C', not {type(label).__name__}")
    owner, dot, key = label.partition(".")
    if not dot or not owner or not key:
        raise KeyError(f"'{label}' is not OWNER.KEY (an element, a node or 'solver', then a key)")
    return owner, key


class Scenario:
    """A scenario file's text and the values set on top of it.

    scenario["stop.C"] = 2e4 sets an element parameter, scenario["cart.mass"] a node's key and
    scenario["solver.rtol"] a solver setting; the scenario is read again with every change, so
    that a mistake is raised where it is made."""

    def __init__(self, text, name="scenario.toml", overrides=None):
        if not isinstance(text, str):
            raise TypeError("a scenario's text is a str")
        self._text = text
        self._name = name
        self._overrides = dict(overrides or {})
        self._places = _call(_trelvo1.places, self._text, self._name, self._override_list())

    @classmethod
    def load(cls, path):
        path = os.fspath(path)
        try:
            with open(path, encoding="utf-8") as file:
                text = file.read()
        except OSError as error:
            raise ScenarioError(f"{path}:0: cannot read the file ({error.strerror})") from None
        return cls(text, path)

    @classmethod
    def from_toml(cls, text, name="scenario.toml"):
        return cls(text, name)

    @property
    def text(self):
        return self._text

    @property
    def name(self):
        return self._name

    @property
    def elements(self):
        return list(self._places["elements"])

    @property
    def nodes(self):
        return list(self._places["nodes"])

    @property
    def quantities(self):
        return list(self._places["quantities"])

    def _override_list(self, extra=()):
        overrides = dict(self._overrides)
        overrides.update(extra)
        return [[owner, key, value] for (owner, key), value in overrides.items()]

    def __setitem__(self, label, value):
        owner, key = _key_of(label)
        text = _value_text(value)
        element = self._places["elements"].get(owner)
        if element is not None and key not in _units()["parameters"]:
            # The run would refuse it; said here, where it is set.
            error = ScenarioError(
                f"{self._name}:{element['line']}: key '{key}' in [[element]] '{owner}': the "
                f"element has no parameter of that name"
            )
            error.file, error.line, error.key, error.element = self._name, element["line"], key, owner
            raise error
        overrides = dict(self._overrides)
        overrides[(owner, key)] = text
        self._places = _call(
            _trelvo1.places,
            self._text,
            self._name,
            [[o, k, v] for (o, k), v in overrides.items()],
        )
        self._overrides = overrides

    def __getitem__(self, label):
        owner, key = _key_of(label)
        try:
            return self._overrides[(owner, key)]
        except KeyError:
            raise KeyError(f"'{label}' has not been set on this scenario") from None

    def copy(self):
        return Scenario(self._text, self._name, self._overrides)

    def __repr__(self):
        return f"Scenario({self._name!r}, {len(self._overrides)} values set)"


def _scenario_of(scenario):
    if isinstance(scenario, Scenario):
        return scenario
    if isinstance(scenario, (str, os.PathLike)):
        return Scenario.load(scenario)
    raise TypeError("a scenario is a trelvo1.Scenario or the path of a scenario file")


def check(what, element=None):
    """The checker's verdict, as trelvo-sim check --json gives it: for a parameter text (a str),
    or for the elements of a Scenario (all, or the one named)."""
    if isinstance(what, Scenario):
        return json.loads(
            _call(_trelvo1.check_scenario, what.text, what.name, what._override_list(), element or "")
        )
    if element is not None:
        raise TypeError("element= goes with a Scenario, not with a parameter text")
    if not isinstance(what, str):
        raise TypeError("check() takes a parameter text or a trelvo1.Scenario")
    return json.loads(_trelvo1.check_text(what))


def _units():
    if not hasattr(_units, "table"):
        _units.table = _trelvo1.catalogue_units()
    return _units.table


_NODE_UNITS = {"x": "m", "v": "m/s", "a": "m/s^2", "kinetic_energy": "J"}
_ENERGY_UNITS = {
    "stored_energy": "J",
    "friction_power": "W",
    "friction_work": "J",
    "external_power": "W",
    "external_work": "J",
    "kinetic_energy": "J",
    "work_in": "J",
    "dissipated": "J",
    "balance_error": "J",
}


def _unit_of(column):
    if column in ("t", "h"):
        return "s"
    if column in ("DS", "DV"):
        return {"DS": "m", "DV": "m/s"}[column]
    if column == "force":
        return "N"
    _, _, quantity = column.rpartition(".")
    outputs = _units()["outputs"]
    if quantity in outputs:
        return outputs[quantity]
    return _NODE_UNITS.get(quantity) or _ENERGY_UNITS.get(quantity, "")


def _frame(columns, rows, index):
    frame = pd.DataFrame(np.asarray(rows), columns=list(columns))
    if index is not None:
        frame = frame.set_index(index)
    frame.attrs["units"] = {c: _unit_of(c) for c in columns}
    return frame


def characteristic(text, ds=(-0.01, 0.01, 201), dv=0.0, outputs=("FSTF", "FFRC")):
    """The element's static characteristic for a parameter text: swept over DS at a fixed DV
    (ds=(from, to, points), dv a number), or over DV at a fixed DS (dv=(from, to, points), ds a
    number). A DataFrame indexed by the swept quantity with the difference force and the outputs
    (units in .attrs["units"])."""
    if not isinstance(text, str):
        raise TypeError("a parameter text is a str")
    sweep_ds = isinstance(ds, (tuple, list))
    sweep_dv = isinstance(dv, (tuple, list))
    if sweep_ds == sweep_dv:
        raise ValueError("give a range (from, to, points) for exactly one of ds and dv")
    start, stop, points = ds if sweep_ds else dv
    fixed_ds = 0.0 if sweep_ds else ds
    fixed_dv = 0.0 if sweep_dv else dv
    for name, value in (("from", start), ("to", stop), ("ds", fixed_ds), ("dv", fixed_dv)):
        if not isinstance(value, numbers.Real) or isinstance(value, bool):
            raise TypeError(f"{name} is a number")
    if not isinstance(points, numbers.Integral) or isinstance(points, bool):
        raise TypeError("points is a whole number")
    if isinstance(outputs, str):
        outputs = [outputs]
    outputs = list(outputs)
    if not all(isinstance(o, str) for o in outputs):
        raise TypeError("outputs are the element's output names")
    result = _call(
        _trelvo1.characteristic,
        text,
        sweep_ds,
        float(start),
        float(stop),
        int(points),
        float(fixed_ds),
        float(fixed_dv),
        outputs,
    )
    frame = _frame(result["columns"], result["rows"], result["columns"][0])
    frame.attrs["messages"] = list(result["messages"])
    return frame


class Result:
    """A run: .table (a DataFrame indexed by time, the step size h and every signal; units in
    .table.attrs["units"]), .summary, .messages (severity, text) and .warnings (the host's own)."""

    def __init__(self, raw, title=""):
        columns = ["t", "h"] + list(raw["columns"])
        self.table = _frame(columns, raw["rows"], "t")
        self.summary = raw["summary"]
        self.messages = list(raw["messages"])
        self.warnings = list(raw["warnings"])
        self.steps = list(raw.get("steps", []))
        self.title = title

    def plot(self, signals=None):
        """A Matplotlib figure as trelvo-sim --plot draws it: the signals over time, one axis per
        unit, and the step sizes below."""
        from ._plot import plot_result

        return plot_result(self, signals)

    def __repr__(self):
        return (
            f"Result({len(self.table)} rows, {self.summary['accepted_steps']} steps, "
            f"{len(self.messages)} messages)"
        )


def _strict_check(scenario):
    report = check(scenario)
    places = scenario._places["elements"]
    for checked in report.get("elements", []):
        name = checked.get("element", "")
        for warning in checked.get("warnings", []):
            keyword = warning.get("keyword", "")
            place = places.get(name, {})
            line = place.get("settings", {}).get(keyword) or place.get("line", 0)
            raise ParameterWarning(
                f"{scenario.name}:{line}: element '{name}'"
                + (f", {keyword}" if keyword else "")
                + f": {warning.get('text', '')} [{warning.get('kind', '')}]",
                scenario.name,
                line,
                name,
                keyword,
                warning.get("kind", ""),
            )


def simulate(scenario, every_step=False, strict=False):
    """Runs a scenario from t = 0 to its end and gives a Result. strict=True raises a
    ParameterWarning for the first warning the checker has about an element, before the run."""
    scenario = _scenario_of(scenario)
    if strict:
        _strict_check(scenario)
    raw = _call(
        _trelvo1.simulate,
        scenario.text,
        scenario.name,
        scenario._override_list(),
        bool(every_step),
        True,
    )
    return Result(raw, scenario._places.get("title", ""))


class Simulation:
    """A run stepped by its caller, as the network FMU steps: advance_to(t) integrates to t and
    gives the row there (a pandas Series of the signals, with t and h); set_input(name, value)
    holds one of the scenario's quantities at a value from then on (the solver restarts where an
    input jumped); finish() ends the run and gives its Result."""

    def __init__(self, scenario):
        scenario = _scenario_of(scenario)
        self._scenario = scenario
        self._run = _call(_trelvo1.SteppedRun, scenario.text, scenario.name, scenario._override_list())
        self._columns = list(self._run.columns())
        self._finished = False

    @property
    def columns(self):
        return list(self._columns)

    @property
    def time(self):
        return self._run.time()

    def _row(self, row):
        t, h, values = row
        return pd.Series([t, h] + list(values), index=["t", "h"] + self._columns, dtype=float)

    def start(self):
        return self._row(self._run.start())

    def set_input(self, name, value):
        if self._finished:
            raise RuntimeError("the run has finished")
        if not isinstance(name, str):
            raise TypeError("an input is named by its quantity's name")
        if not isinstance(value, numbers.Real) or isinstance(value, bool):
            raise TypeError("an input's value is a number")
        self._run.set_input(name, float(value))

    def advance_to(self, t):
        if self._finished:
            raise RuntimeError("the run has finished")
        if not isinstance(t, numbers.Real) or isinstance(t, bool):
            raise TypeError("a time is a number")
        return self._row(_call(self._run.advance_to, float(t)))

    def finish(self):
        if self._finished:
            raise RuntimeError("the run has finished")
        self._finished = True
        return Result(self._run.finish(), self._scenario._places.get("title", ""))


def _sweep_keys(values):
    if not isinstance(values, dict) or not values:
        raise TypeError('a sweep is a dict such as {"stop.C": [1e4, 2e4]}')
    keys = []
    for label, column in values.items():
        owner, key = _key_of(label)
        if isinstance(column, (str, bytes)) or not hasattr(column, "__iter__"):
            raise TypeError(f"{label}: the values are a list")
        texts = [_value_text(v) for v in column]
        if not texts:
            raise ValueError(f"{label}: no values")
        keys.append((owner, key, texts))
    return keys


def _sweep_row(text, name, overrides):
    """One run of a sweep, on whichever worker or machine it is sent to."""
    from . import _trelvo1 as engine

    return engine.sweep_row(text, name, overrides)


def sweep(scenario, values, zip=False, executor=None):
    """Runs the scenario once per variant of the values (every combination, the first key
    varying slowest; or with zip=True the i-th values together) and gives trelvo-sim's sweep table
    as a DataFrame: the varied keys, "status" ("ok" or why the run failed) and the figures.

    The runs go on threads of this process by default, or to an executor: any
    concurrent.futures executor, or a Dask distributed Client, which spreads them over the
    machines of its cluster."""
    scenario = _scenario_of(scenario)
    keys = _sweep_keys(values)
    base = scenario._override_list()
    variants = _call(_trelvo1.sweep_variants, keys, bool(zip))
    varied = {(o, k) for o, k, _ in keys}
    jobs = [
        [entry for entry in base if (entry[0], entry[1]) not in varied] + variant
        for variant in variants
    ]
    columns = _call(_trelvo1.sweep_columns, scenario.text, scenario.name, keys, bool(zip))
    if executor is None:
        from concurrent.futures import ThreadPoolExecutor

        with ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
            rows = list(pool.map(lambda job: _sweep_row(scenario.text, scenario.name, job), jobs))
    elif hasattr(executor, "gather") and hasattr(executor, "submit"):
        # A Dask distributed client: one task per run, the table gathered in the variants' order.
        futures = [
            executor.submit(_sweep_row, scenario.text, scenario.name, job, pure=False) for job in jobs
        ]
        rows = executor.gather(futures)
    else:
        rows = list(executor.map(_sweep_row, [scenario.text] * len(jobs), [scenario.name] * len(jobs), jobs))
    # The variant's own values stand first in each row; overrides kept from the scenario do not.
    width = len(keys)
    table = [row[len(row) - len(columns) :] if len(row) > len(columns) else row for row in rows]
    frame = pd.DataFrame(table, columns=columns)
    for column in columns:
        if column != "status":
            try:
                # Python's own reading of the cells, which gives back the very doubles written.
                frame[column] = [float(cell) if cell != "" else math.nan for cell in frame[column]]
            except ValueError:
                pass  # a column of texts stays one
    frame.attrs["failed"] = int((frame["status"] != "ok").sum())
    frame.attrs["keys"] = [f"{o}.{k}" for o, k, _ in keys[:width]]
    return frame
