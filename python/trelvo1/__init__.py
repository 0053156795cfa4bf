"""trelvo1 for Python: the element's checker, its static characteristic, whole and stepped runs of
scenarios, and parameter sweeps, as NumPy arrays, pandas frames and dictionaries.

The runs are the reference host's own (trelvo-sim's engine and solver, with the element linked
into the compiled module): every number of a table is the number trelvo-sim writes into its CSV.
The checker's warnings reach Python as ParameterWarning (a UserWarning) and in Result.warnings;
Ctrl-C stops every run; values set on a Scenario and read from it are numbers.
"""

from __future__ import annotations

import builtins
import glob
import json
import math
import numbers
import os
import re
import sys
import warnings
from typing import (
    Any,
    Dict,
    Iterable,
    Iterator,
    List,
    Literal,
    Mapping,
    Optional,
    Sequence,
    Tuple,
    Union,
    overload,
)

import numpy as np
import numpy.typing as npt
import pandas as pd

from ._errors import (
    ComponentError,
    Error,
    ParameterWarning,
    ScenarioError,
    ScenarioWarning,
    SimulationError,
)
from ._progress import Progress, wanted

try:
    from . import _trelvo1
except ImportError as error:  # pragma: no cover - what a user sees in the source folder
    here = os.path.dirname(os.path.abspath(__file__))
    if not glob.glob(os.path.join(here, "_trelvo1*.so")):
        raise ImportError(
            f"trelvo1 in {here} has no compiled module _trelvo1: this is the package's source "
            "folder, which Python found first because it runs in or beside it. Install the "
            "package (python3 -m venv --system-site-packages .venv && .venv/bin/pip install "
            "--no-build-isolation ./python, see docs/python.md) and run Python from another "
            "folder, or put the build's package first (PYTHONPATH=build/linux/python)."
        ) from None
    raise

__version__ = "0.2.0"

__all__ = [
    "ComponentError",
    "Error",
    "ParameterWarning",
    "Result",
    "Scenario",
    "ScenarioError",
    "ScenarioWarning",
    "Simulation",
    "SimulationError",
    "__version__",
    "characteristic",
    "check",
    "simulate",
    "sweep",
]

_trelvo1.use_errors(ScenarioError, SimulationError, ComponentError)

#: A value of a scenario: a number, or a text (a host quantity's name, the element's own number
#: syntax such as "10k").
Value = Union[float, int, str]
Rows = npt.NDArray[np.float64]
_Warning = Union[ParameterWarning, ScenarioWarning]

_PACKAGE = os.path.dirname(os.path.abspath(__file__))


def _stacklevel() -> int:
    """The stack level of the first frame outside this package, for warnings.warn called here."""
    frame = sys._getframe(1)
    level = 1
    while frame is not None and frame.f_code.co_filename.startswith(_PACKAGE):
        frame = frame.f_back  # type: ignore[assignment]
        level += 1
    return level


def _emit(found: Sequence[_Warning], strict: bool) -> None:
    """Under strict, the first ParameterWarning raised before anything runs; else every warning
    through the warnings module (whose "error" filter raises it just the same)."""
    if strict:
        for w in found:
            if isinstance(w, ParameterWarning):
                raise w
    for w in found:
        warnings.warn(w, stacklevel=_stacklevel())


def _flag(value: object, name: str) -> bool:
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} is True or False, not {value!r}")
    return bool(value)


def _parameter_warnings(found: Iterable[Mapping[str, Any]]) -> List[_Warning]:
    return [
        ParameterWarning(
            w["message"], w["file"], w["line"], w["element"], w["keyword"], w["kind"], w["text"]
        )
        for w in found
    ]


# "rig.toml:17: key 'C' in the parameters of [[element]] 'stop': ..." of the scenario's reader.
_PLACED = re.compile(r"(?P<file>.*?):(?P<line>\d+): key '(?P<key>[^']*)'")
# The host's words, after the place it gives ("rig.toml:40: element 'stop' starts at DS0 ...").
_STARTS_AT = re.compile(
    r"(?:(?P<file>.*?):(?P<line>[0-9]+): )?(?P<text>element '(?P<element>[^']*)' starts at DS0.*)",
    re.S,
)
_MISSES_PEAK = re.compile(r"miss the peak of (?P<signal>\S+) ")


def _value_text(value: object, label: str) -> str:
    """A value as the scenario's text would hold it: a number in its shortest exact form."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{label}: a value is a number or a text, not a bool ({value!r})")
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        number = float(value)
        if not math.isfinite(number):
            raise ValueError(f"{label}: {value!r} is not a finite number")
        return repr(number)
    if isinstance(value, str):
        if not value:
            raise ValueError(f"{label}: an empty text")
        return value
    raise TypeError(f"{label}: a value is a number or a text, not {type(value).__name__}")


def _value_of(value: object) -> Value:
    """What a set value reads back as: a float for any real number, an int for a whole one."""
    if isinstance(value, numbers.Integral):
        return int(value)
    if isinstance(value, numbers.Real):
        return float(value)
    return str(value)


_PLAIN_NUMBER = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\Z")


def _token_value(token: str) -> Value:
    """A parameter's token as a value: a float where it is a plain number (the shortest text of
    the file's double), else the text (a name, "10k", "1M")."""
    plain = token.strip()
    return float(plain) if _PLAIN_NUMBER.match(plain) else token


def _key_of(label: object) -> Tuple[str, str]:
    if not isinstance(label, str):
        raise TypeError(f"a key is a text such as 'stop.C', not {type(label).__name__}")
    owner, dot, key = label.rpartition(".")
    if not dot or not owner or not key:
        raise KeyError(f"'{label}' is not OWNER.KEY (an element, a node or 'solver', then a key)")
    return owner, key


def _names(values: object, what: str) -> List[str]:
    """A list of texts from a str (one), a list, a tuple, a NumPy array or any other sequence."""
    if isinstance(values, str):
        return [values]
    if isinstance(values, (bytes, Mapping)) or not isinstance(values, Iterable):
        raise TypeError(f"{what} are a list of texts, not {type(values).__name__}")
    names = list(values)
    for name in names:
        if not isinstance(name, str):
            raise TypeError(f"{what} are texts, not {type(name).__name__} ({name!r})")
    return names


class Scenario:
    """A scenario file's text and the values set on top of it, as a mapping of "OWNER.KEY".

    scenario["stop.C"] = 2e4 sets an element parameter, scenario["cart.mass"] a node's key and
    scenario["solver.rtol"] a solver setting, each checked as it is set (a ScenarioError names the
    key and its owner's line). scenario["stop.C"] reads the current value: the last one set, else
    the file's: a float for a number, a str for a name or the element's own syntax ("10k"), so
    scenario["stop.C"] *= 2 doubles it. keys(), items(), values(), "stop.C" in scenario and get()
    go over the element parameters the scenario gives, the nodes' keys and every solver.* setting.
    scenario.signals chooses the signals a run records."""

    def __init__(self, text: str, name: str = "scenario.toml") -> None:
        if not isinstance(text, str):
            raise TypeError(f"a scenario's text is a str, not {type(text).__name__}")
        if not isinstance(name, str):
            raise TypeError(f"a scenario's name is a str, not {type(name).__name__}")
        self._text = text
        self._name = name
        self._set: Dict[Tuple[str, str], Tuple[str, Value]] = {}
        self._signals: Optional[List[str]] = None
        self._places: Dict[str, Any] = _trelvo1.places(text, name, [], None)

    @classmethod
    def load(cls, path: Union[str, "os.PathLike[str]"]) -> "Scenario":
        """The scenario file at path. A file that is missing, a folder, unreadable or not text
        raises ScenarioError with the reason."""
        if not isinstance(path, (str, os.PathLike)):
            raise TypeError(f"a scenario file's path is a str or a path, not {type(path).__name__}")
        name = os.fspath(path)
        raw = _read(name)
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError as bad:
            line = raw.count(b"\n", 0, bad.start) + 1
            raise ScenarioError(
                f"{name}:{line}: not a text file: the byte 0x{raw[bad.start]:02x} is not UTF-8",
                name,
                line,
            ) from None
        return cls(text, name)

    @classmethod
    def from_toml(cls, text: str, name: str = "scenario.toml") -> "Scenario":
        """A scenario from its TOML text; name stands for the file in messages."""
        return cls(text, name)

    @property
    def text(self) -> str:
        """The scenario file's text, as read (the values set are kept apart)."""
        return self._text

    @property
    def name(self) -> str:
        """The file's name, as messages give it."""
        return self._name

    @property
    def title(self) -> str:
        """The scenario's title as its file gives it, or its file's name."""
        return str(self._places["title"]) or os.path.basename(self._name)

    @property
    def elements(self) -> List[str]:
        """The names of the scenario's elements."""
        return list(self._places["elements"])

    @property
    def nodes(self) -> List[str]:
        """The names of the scenario's nodes."""
        return list(self._places["nodes"])

    @property
    def quantities(self) -> List[str]:
        """The names of the scenario's host quantities (what Simulation.set_input sets)."""
        return list(self._places["quantities"])

    @property
    def signals(self) -> List[str]:
        """The signals a run records ("cart.v", "stop.DF", "network.balance_error", ...): those
        set here, else the file's [output] signals, else each mass's x and v and each element's
        DS and DF. Set a list to choose them (checked as a run checks them), None for the file's
        again."""
        return list(self._places["signals"])

    @signals.setter
    def signals(self, signals: Optional[Iterable[str]]) -> None:
        chosen = None if signals is None else _names(signals, "signals")
        if chosen is not None:
            if not chosen:
                raise ValueError("signals: choose at least one signal (None: the file's)")
            _trelvo1.columns(self._text, self._name, self._override_list(), chosen)
        self._places = _trelvo1.places(self._text, self._name, self._override_list(), chosen)
        self._signals = chosen

    def _override_list(self) -> List[List[str]]:
        return [[owner, key, text] for (owner, key), (text, _) in self._set.items()]

    def __setitem__(self, label: str, value: Value) -> None:
        owner, key = _key_of(label)
        text = _value_text(value, label)
        _trelvo1.check_key(self._text, self._name, owner, key)
        changed = dict(self._set)
        changed[(owner, key)] = (text, _value_of(value))
        overrides = [[o, k, t] for (o, k), (t, _) in changed.items()]
        self._places = _trelvo1.places(self._text, self._name, overrides, self._signals)
        self._set = changed

    def _file_values(self) -> Dict[str, Value]:
        values: Dict[str, Value] = {}
        parameters = _parameter_names()
        for element, info in self._places["elements"].items():
            if info["positional"] is not None:
                for name, token in zip(parameters, info["positional"].split(",")):
                    if token.strip():
                        values[f"{element}.{name}"] = _token_value(token)
            else:
                for keyword, (_, token) in info["settings"].items():
                    values[f"{element}.{keyword}"] = _token_value(token)
        for node, info in self._places["nodes"].items():
            for key, value in info["values"].items():
                values[f"{node}.{key}"] = value
        for key, value in self._places["solver"].items():
            values[f"solver.{key}"] = value
        return values

    def _values(self) -> Dict[str, Value]:
        values = self._file_values()
        for (owner, key), (_, value) in self._set.items():
            values[f"{owner}.{key}"] = value
        return values

    def __getitem__(self, label: str) -> Value:
        owner, key = _key_of(label)
        if (owner, key) in self._set:
            return self._set[(owner, key)][1]
        values = self._file_values()
        if label in values:
            return values[label]
        if owner in self._places["elements"] and key in _parameter_names():
            raise KeyError(f"'{label}': the scenario gives no value; the element takes its default")
        _trelvo1.check_key(self._text, self._name, owner, key)  # names what is wrong with it
        raise KeyError(f"'{label}': the scenario gives no value")

    def get(self, label: str, default: Optional[Value] = None) -> Optional[Value]:
        """scenario[label], or default where the scenario gives no value."""
        try:
            return self[label]
        except (KeyError, ScenarioError):
            return default

    def __contains__(self, label: object) -> bool:
        return isinstance(label, str) and label in self._values()

    def keys(self) -> List[str]:
        """Every "OWNER.KEY" with a value: the element parameters given, the nodes' keys, and
        every solver setting."""
        return list(self._values())

    def values(self) -> List[Value]:
        """The values of keys(), in their order."""
        return list(self._values().values())

    def items(self) -> List[Tuple[str, Value]]:
        """(key, value) for each of keys()."""
        return list(self._values().items())

    def __iter__(self) -> Iterator[str]:
        return iter(self.keys())

    def __len__(self) -> int:
        return len(self._values())

    def copy(self) -> "Scenario":
        """A scenario with the same text, values set and signals, to change on its own."""
        other = Scenario.__new__(Scenario)
        other._text, other._name = self._text, self._name
        other._set = dict(self._set)
        other._signals = None if self._signals is None else list(self._signals)
        other._places = self._places
        return other

    def _title(self) -> str:
        """The title as run: the file's, with the values set in Python."""
        title = self.title
        if self._set:
            title += " (" + ", ".join(f"{o}.{k} = {t}" for (o, k), (t, _) in self._set.items()) + ")"
        return title

    def _warnings(self) -> List[_Warning]:
        """The checker's warnings about the elements, and the reader's about numbers beyond the
        element's grammar: what trelvo-sim prints before a run."""
        found: List[_Warning] = []
        for element, info in self._places["elements"].items():
            for message in info["warnings"]:
                match = _PLACED.match(message)
                found.append(
                    ScenarioWarning(
                        message,
                        match.group("file") if match else self._name,
                        int(match.group("line")) if match else 0,
                        element,
                        match.group("key") if match else "",
                        "number-rewritten",
                    )
                )
        return found + _parameter_warnings(
            _trelvo1.scenario_warnings(self._text, self._name, self._override_list())
        )

    def _start_warnings(self, messages: Iterable[str]) -> List[_Warning]:
        found: List[_Warning] = []
        for message in messages:
            match = _STARTS_AT.match(message)
            if match is None:
                # The run's own: rows at the output times that miss a peak between them.
                missed = _MISSES_PEAK.search(message)
                found.append(
                    ScenarioWarning(
                        f"{self._name}: {message}", self._name, 0,
                        missed.group("signal").split(".")[0] if missed else "", "",
                        "missed-peak" if missed else "run", message,
                    )
                )
                continue
            element = match.group("element")
            line = self._places["elements"].get(element, {}).get("line", 0)
            if match.group("line"):
                line = int(match.group("line"))
            text = match.group("text")
            found.append(
                ScenarioWarning(
                    f"{self._name}:{line}: {text}", self._name, line, element, "DS0",
                    "start-position", text,
                )
            )
        return found

    def _lines(self) -> Dict[str, int]:
        """Each element's line."""
        return {name: int(info["line"]) for name, info in self._places["elements"].items()}

    def __repr__(self) -> str:
        values = ", ".join(f"{o}.{k} = {v!r}" for (o, k), (_, v) in self._set.items())
        return f"Scenario({self._name!r}" + (f", {values})" if values else ")")


def _read(path: str) -> bytes:
    """A scenario file's bytes; ScenarioError, in the reader's words, for a file that is missing,
    a folder, or cannot be read, its read failing included."""
    if os.path.isdir(path):
        raise ScenarioError(f"{path}: is a folder, not a scenario file", path)
    try:
        with open(path, "rb") as file:
            return file.read()
    except FileNotFoundError:
        raise ScenarioError(f"{path}: no such file", path) from None
    except OSError as failed:
        raise ScenarioError(f"{path}: the file cannot be read ({failed.strerror})", path) from None


def _parameter_names() -> List[str]:
    names: List[str] = getattr(_parameter_names, "names", [])
    if not names:
        names = list(_trelvo1.parameter_names())
        setattr(_parameter_names, "names", names)
    return names


def _placed(error: Union[SimulationError, ComponentError], file: str, lines: Mapping[str, int]) -> None:
    """A run's failure placed at the element it names, in the scenario's file."""
    error.file = file
    error.line = lines.get(error.element, 0)


def _scenario_of(scenario: Union[Scenario, str, "os.PathLike[str]"]) -> Scenario:
    if isinstance(scenario, Scenario):
        return scenario
    if isinstance(scenario, (str, os.PathLike)):
        return Scenario.load(scenario)
    raise TypeError(
        f"a scenario is a trelvo1.Scenario or the path of a scenario file, not {type(scenario).__name__}"
    )


def check(what: Union[str, Scenario], element: Optional[str] = None) -> Dict[str, Any]:
    """The checker's verdict, as trelvo-sim check --json gives it: for a parameter text (a str),
    or for the elements of a Scenario (all, or the one named). It reports the warnings in the
    dictionary it returns rather than emitting them."""
    if isinstance(what, Scenario):
        if element is not None and not isinstance(element, str):
            raise TypeError(f"element is an element's name, not {type(element).__name__}")
        report: Dict[str, Any] = json.loads(
            _trelvo1.check_scenario(what.text, what.name, what._override_list(), element or "")
        )
        return report
    if element is not None:
        raise TypeError("element= goes with a Scenario, not with a parameter text")
    if not isinstance(what, str):
        raise TypeError(f"check() takes a parameter text or a trelvo1.Scenario, not {type(what).__name__}")
    text_report: Dict[str, Any] = json.loads(_trelvo1.check_text(what))
    return text_report


def _frame(columns: Sequence[str], units: Sequence[str], rows: Rows, index: Optional[str]) -> pd.DataFrame:
    frame = pd.DataFrame(np.asarray(rows), columns=list(columns))
    if index is not None:
        frame = frame.set_index(index)
    frame.attrs["units"] = dict(zip(columns, units))
    return frame


def _range_of(value: object, name: str) -> Optional[Tuple[float, float, int]]:
    """(from, to, points) from a tuple, list or NumPy array of three numbers; None for a number
    (the fixed value)."""
    if isinstance(value, numbers.Real) and not isinstance(value, (bool, np.bool_)):
        return None
    if isinstance(value, (str, bytes)) or not isinstance(value, (Sequence, np.ndarray)):
        raise TypeError(f"{name} is a number or a range (from, to, points), not {type(value).__name__}")
    entries = list(np.asarray(value).ravel()) if isinstance(value, np.ndarray) else list(value)
    if len(entries) != 3:
        raise ValueError(
            f"{name}: a range is (from, to, points), three numbers, not {len(entries)}"
            + (" (for np.linspace(a, b, n) give (a, b, n))" if len(entries) > 3 else "")
        )
    start, stop, points = entries
    for part, number in (("from", start), ("to", stop), ("points", points)):
        if not isinstance(number, numbers.Real) or isinstance(number, (bool, np.bool_)):
            raise TypeError(f"{name}: {part} is a number, not {type(number).__name__}")
    if float(points) != int(points):
        raise ValueError(f"{name}: points is a whole number, not {points!r}")
    if not 2 <= int(points) <= 2**31 - 1:
        raise ValueError(f"{name}: points lies from 2 to 2**31 - 1, not {int(points)}")
    return float(start), float(stop), int(points)


def characteristic(
    text: str,
    ds: Union[float, Sequence[float], npt.NDArray[Any]] = (-0.01, 0.01, 201),
    dv: Union[float, Sequence[float], npt.NDArray[Any]] = 0.0,
    outputs: Union[str, Iterable[str]] = ("FSTF", "FFRC"),
    strict: bool = False,
) -> pd.DataFrame:
    """The element's static characteristic for a parameter text: swept over DS at a fixed DV
    (ds=(from, to, points), dv a number), or over DV at a fixed DS (dv=(from, to, points), ds a
    number); a range may be a tuple, a list or a NumPy array. A DataFrame indexed by the swept
    quantity with the difference force and the outputs (units in .attrs["units"], the element's
    messages in .attrs["messages"], the checker's warnings in .attrs["warnings"], each also
    emitted as a ParameterWarning; strict=True raises the first instead)."""
    if not isinstance(text, str):
        raise TypeError(f"a parameter text is a str, not {type(text).__name__}")
    strict = _flag(strict, "strict")
    ds_range, dv_range = _range_of(ds, "ds"), _range_of(dv, "dv")
    if (ds_range is None) == (dv_range is None):
        raise ValueError("give a range (from, to, points) for exactly one of ds and dv")
    start, stop, points = ds_range or dv_range  # type: ignore[misc]
    fixed_ds = 0.0 if ds_range else float(ds)  # type: ignore[arg-type]
    fixed_dv = 0.0 if dv_range else float(dv)  # type: ignore[arg-type]
    chosen = _names(outputs, "outputs")
    found = _parameter_warnings(_trelvo1.text_warnings(text))
    _emit(found, strict)
    result = _trelvo1.characteristic(
        text, ds_range is not None, start, stop, points, fixed_ds, fixed_dv, chosen
    )
    frame = _frame(result["columns"], result["units"], result["rows"], result["columns"][0])
    frame.attrs["messages"] = list(result["messages"])
    frame.attrs["warnings"] = found
    return frame


class Result:
    """A run: .table (a DataFrame indexed by time: the step size h and every signal; units in
    .table.attrs["units"]), .summary (trelvo-sim's summary), .messages ((severity, text) of the
    element), .warnings (ParameterWarning and ScenarioWarning, each emitted when the run began),
    .steps ((t, h, outcome) of every attempted step) and .title. .at(t) reads the row at an
    output time without float noise."""

    def __init__(self, raw: Mapping[str, Any], title: str = "", warnings: Sequence[_Warning] = ()) -> None:
        columns = ["t", "h"] + list(raw["columns"])
        units = ["s", "s"] + list(raw["units"])
        self.table: pd.DataFrame = _frame(columns, units, raw["rows"], "t")
        self.summary: Dict[str, Any] = dict(raw["summary"])
        self.messages: List[Tuple[str, str]] = list(raw["messages"])
        self.warnings: List[_Warning] = list(warnings)
        self.steps: List[Tuple[float, float, int]] = list(raw.get("steps", []))
        self.title: str = title

    def at(self, t: float) -> "pd.Series[float]":
        """The row at time t: the one whose time lies within a relative 1e-12 of t (the table's
        index holds the output times as the run computes them, k * output_interval, which the
        decimal a user writes may miss by a rounding). KeyError when the run has no row there."""
        if isinstance(t, (bool, np.bool_)) or not isinstance(t, numbers.Real):
            raise TypeError(f"a time is a number (s), not {type(t).__name__}")
        times = self.table.index.to_numpy()
        if len(times) == 0:
            raise KeyError(f"the run has no rows, none at t = {t!r} s")
        i = int(np.searchsorted(times, t))
        near = min((j for j in (i - 1, i) if 0 <= j < len(times)), key=lambda j: abs(times[j] - t))
        if abs(times[near] - t) <= 1e-12 * max(abs(t), abs(times[near])):
            row: pd.Series[float] = self.table.iloc[near]
            return row
        raise KeyError(f"the run has no row at t = {t!r} s (the nearest is at t = {times[near]!r} s)")

    def plot(self, signals: Optional[Iterable[str]] = None) -> Any:
        """A Matplotlib figure as trelvo-sim --plot draws it: the signals over time, one axis per
        unit, and the step sizes below."""
        from ._plot import plot_result

        return plot_result(self, None if signals is None else _names(signals, "signals"))

    def __repr__(self) -> str:
        return (
            f"Result({len(self.table)} rows, {self.summary['accepted_steps']} steps, "
            f"{len(self.messages)} messages, {len(self.warnings)} warnings)"
        )


def simulate(
    scenario: Union[Scenario, str, "os.PathLike[str]"],
    every_step: bool = False,
    strict: bool = False,
    progress: Optional[bool] = None,
) -> Result:
    """Runs a scenario (a Scenario, or a scenario file's path) from t = 0 to its end and gives a
    Result. The checker's warnings about the elements are emitted as ParameterWarning before the
    run and kept in Result.warnings; strict=True raises the first instead, and nothing runs.
    every_step=True records every accepted step besides the output times. progress=True draws a
    progress line on stderr for a run that takes more than half a second (None: in a notebook).
    Ctrl-C stops the run within 20 ms and raises KeyboardInterrupt."""
    scenario = _scenario_of(scenario)
    every_step = _flag(every_step, "every_step")
    strict = _flag(strict, "strict")
    found = scenario._warnings()
    _emit(found, strict)
    bar = Progress(scenario["solver.end_time"], "run", "s") if wanted(progress) else None  # type: ignore[arg-type]
    try:
        raw = _trelvo1.simulate(
            scenario.text, scenario.name, scenario._override_list(), scenario._signals, every_step, bar
        )
    except (SimulationError, ComponentError) as failed:
        _placed(failed, scenario.name, scenario._lines())
        raise
    finally:
        if bar is not None:
            bar.close()
    started = scenario._start_warnings(raw["warnings"])
    _emit(started, False)
    return Result(raw, scenario._title(), found + started)


class Simulation:
    """A run stepped by its caller, as the network FMU steps: advance_to(t) integrates to t and
    gives the row there (a pandas Series of t, h and the signals; as_series=False gives a NumPy
    array in the order of ["t", "h"] + columns, for fast controller loops); set_input(name, value)
    holds one of the scenario's quantities at a value from then on (the solver restarts where an
    input jumped); finish() ends the run and gives its Result: every row it made (the start and
    each point advanced to, with every_step each accepted step), its summary, messages and
    warnings.

    A time within a relative 1e-12 of an output time lands on it, so stepping by
    round(t + dt, 9) gives the whole run's rows there. advance_to beyond end_time is refused.
    Ctrl-C stops advance_to and raises KeyboardInterrupt; the run is then over, and finish()
    gives its rows up to there. Used as a context manager, the run is closed at the end of the
    block. One call at a time: a call from a second thread while one runs raises RuntimeError."""

    def __init__(
        self,
        scenario: Union[Scenario, str, "os.PathLike[str]"],
        every_step: bool = False,
        strict: bool = False,
    ) -> None:
        scenario = _scenario_of(scenario)
        every_step = _flag(every_step, "every_step")
        strict = _flag(strict, "strict")
        found = scenario._warnings()
        _emit(found, strict)
        self._name = scenario.name
        self._title = scenario._title()
        self._lines = scenario._lines()
        try:
            self._run = _trelvo1.SteppedRun(
                scenario.text, scenario.name, scenario._override_list(), scenario._signals, every_step
            )
        except (SimulationError, ComponentError) as failed:
            _placed(failed, self._name, self._lines)
            raise
        started = scenario._start_warnings(self._run.host_warnings())
        _emit(started, False)
        self._warnings: List[_Warning] = found + started
        self._columns: List[str] = list(self._run.columns())
        self._index = pd.Index(["t", "h"] + self._columns)

    @property
    def columns(self) -> List[str]:
        """The signals of each row, after t and h."""
        return list(self._columns)

    @property
    def units(self) -> Dict[str, str]:
        """The unit of t, h and each signal."""
        return dict(zip(["t", "h"] + self._columns, ["s", "s"] + list(self._run.units())))

    @property
    def time(self) -> float:
        """The time the run stands at (s)."""
        return float(self._run.time())

    @property
    def end_time(self) -> float:
        """The scenario's end_time (s), beyond which advance_to is refused."""
        return float(self._run.end_time())

    @property
    def state(self) -> str:
        """"running", "interrupted" (by Ctrl-C), "failed" (the run could not go on) or
        "finished" (after finish() or close())."""
        return str(self._run.state())

    @property
    def warnings(self) -> List[_Warning]:
        """The warnings emitted when the run was set up."""
        return list(self._warnings)

    def _row(self, row: Rows, as_series: bool) -> Union["pd.Series[float]", Rows]:
        return pd.Series(row, index=self._index, copy=False) if as_series else row

    @overload
    def start(self, as_series: Literal[True] = ...) -> "pd.Series[float]": ...
    @overload
    def start(self, as_series: Literal[False]) -> Rows: ...

    def start(self, as_series: bool = True) -> Union["pd.Series[float]", Rows]:
        """The row at t = 0, before the first advance_to (accelerations and element outputs that
        need a step are NaN)."""
        return self._row(self._run.start(), as_series)

    def set_input(self, name: str, value: float) -> None:
        """Holds the scenario's quantity name at value (a number) from the present point on."""
        if not isinstance(name, str):
            raise TypeError(f"an input is named by its quantity's name, not {type(name).__name__}")
        if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
            raise TypeError(f"set_input('{name}', ...): the value is a number, not {type(value).__name__}")
        self._run.set_input(name, float(value))

    @overload
    def advance_to(self, t: float, as_series: Literal[True] = ...) -> "pd.Series[float]": ...
    @overload
    def advance_to(self, t: float, as_series: Literal[False]) -> Rows: ...

    def advance_to(self, t: float, as_series: bool = True) -> Union["pd.Series[float]", Rows]:
        """Integrates from the present point to t (s) and gives the row there: a Series, or with
        as_series=False an array of t, h and the signals (about twice as fast a step)."""
        try:
            row = self._run.advance_to(t)
        except (SimulationError, ComponentError) as failed:
            _placed(failed, self._name, self._lines)
            raise
        return self._row(row, as_series)

    def finish(self) -> Result:
        """Ends the run and gives its Result with every row it made; after it, every call is
        refused."""
        return Result(self._run.finish(), self._title, self._warnings)

    def close(self) -> None:
        """Ends the run without a Result, as leaving a with block does; closing twice is no
        error."""
        self._run.close()

    def __enter__(self) -> "Simulation":
        return self

    def __exit__(self, *exception: object) -> None:
        self.close()

    def __len__(self) -> int:
        return int(self._run.row_count())

    def __repr__(self) -> str:
        try:
            at = f"t = {self._run.time():g} s of {self._run.end_time():g} s, {self._run.state()}, {self._run.row_count()} rows"
        except RuntimeError:
            at = "in use on another thread"
        return f"Simulation({self._name!r}, {at})"


def _sweep_keys(values: object) -> List[Tuple[str, str, List[str]]]:
    if not isinstance(values, Mapping) or not values:
        raise TypeError('a sweep\'s values are a dict such as {"stop.C": [1e4, 2e4]}')
    keys = []
    for label, column in values.items():
        owner, key = _key_of(label)
        if isinstance(column, (str, bytes, Mapping)) or not isinstance(column, (Iterable, np.ndarray)):
            raise TypeError(f"{label}: the values are a list, a tuple or an array, not {type(column).__name__}")
        entries = list(np.asarray(column).ravel()) if isinstance(column, np.ndarray) else list(column)
        if not entries:
            raise ValueError(f"{label}: no values")
        keys.append((owner, key, [_value_text(v, label) for v in entries]))
    return keys


def _sweep_row(text: str, name: str, overrides: List[List[str]]) -> List[str]:
    """One run of a sweep, on whichever worker or machine it is sent to."""
    from . import _trelvo1 as engine

    row: List[str] = engine.sweep_row(text, name, overrides)
    return row


# The figures of the sweep table that count (steps), as integers.
_COUNTS = ("steps", "rejected")


def _executor_kind(executor: object) -> str:
    if executor is None:
        return "threads"
    if callable(getattr(executor, "gather", None)) and callable(getattr(executor, "submit", None)):
        return "dask"
    if callable(getattr(executor, "submit", None)):
        return "futures"
    raise TypeError(
        "executor is a concurrent.futures executor or a Dask distributed Client, "
        f"not {type(executor).__name__}"
    )


def _run_rows(
    jobs: List[List[List[str]]],
    scenario: Scenario,
    executor: Any,
    kind: str,
    bar: Optional[Progress],
) -> List[List[str]]:
    """Every job's row in the jobs' order, on threads of this process or the executor; Ctrl-C
    stops the runs (on threads, the running ones within a step) and leaves no thread behind."""
    import concurrent.futures as cf

    text, name = scenario.text, scenario.name
    if kind == "dask":
        futures = [executor.submit(_sweep_row, text, name, job, pure=False) for job in jobs]
        try:
            if bar is None:
                return list(executor.gather(futures))
            from distributed import as_completed

            for done, _ in enumerate(as_completed(futures), 1):  # type: ignore[no-untyped-call]
                bar(done)
            return list(executor.gather(futures))
        except BaseException:
            executor.cancel(futures)
            raise
    stop = _trelvo1.Stop()
    pool = cf.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) if kind == "threads" else executor
    pending: List["cf.Future[List[str]]"] = []
    try:
        if kind == "threads":
            pending = [pool.submit(_trelvo1.sweep_row, text, name, job, stop) for job in jobs]
        else:
            pending = [pool.submit(_sweep_row, text, name, job) for job in jobs]
        if bar is not None:
            for done, _ in enumerate(cf.as_completed(pending), 1):
                bar(done)
        return [future.result() for future in pending]
    except BaseException:
        stop.set()
        for future in pending:
            future.cancel()
        raise
    finally:
        if kind == "threads":
            pool.shutdown(wait=True, cancel_futures=True)


def sweep(
    scenario: Union[Scenario, str, "os.PathLike[str]"],
    values: Mapping[str, Iterable[Value]],
    zip: bool = False,
    executor: Any = None,
    strict: bool = False,
    progress: Optional[bool] = None,
) -> pd.DataFrame:
    """Runs the scenario once per variant of the values (every combination, the first key
    varying slowest; or with zip=True the i-th values together) and gives trelvo-sim's sweep table
    as a DataFrame: the varied keys, "status" ("ok" or why the run failed) and the figures (counts
    as integers; units in .attrs["units"]). The values of a key are a list, a tuple or a NumPy
    array. The checker's warnings about the texts the elements take are emitted once each as
    ParameterWarning (strict=True raises the first; nothing runs) and kept in .attrs["warnings"].

    The runs go on threads of this process by default, or to an executor: any
    concurrent.futures executor, or a Dask distributed Client, which spreads them over the
    machines of its cluster. progress=True draws a progress line on stderr (None: in a
    notebook). Ctrl-C stops the sweep and raises KeyboardInterrupt."""
    scenario = _scenario_of(scenario)
    keys = _sweep_keys(values)
    zip = _flag(zip, "zip")
    strict = _flag(strict, "strict")
    kind = _executor_kind(executor)
    table = _trelvo1.sweep_table(scenario.text, scenario.name, keys, zip)
    columns: List[str] = list(table["columns"])
    variants = _trelvo1.sweep_variants(keys, zip)
    varied = {(o, k) for o, k, _ in keys}
    base = [entry for entry in scenario._override_list() if (entry[0], entry[1]) not in varied]
    found = _parameter_warnings(_trelvo1.sweep_warnings(scenario.text, scenario.name, base, variants))
    _emit(found, strict)
    jobs = [base + variant for variant in variants]
    bar = Progress(len(jobs), "sweep", "runs") if wanted(progress) else None
    try:
        rows = _run_rows(jobs, scenario, executor, kind, bar)
    finally:
        if bar is not None:
            bar.close()
    # A row begins with the values of its overrides, the scenario's kept ones first: the table
    # wants the variant's alone.
    frame = pd.DataFrame([row[len(row) - len(columns):] for row in rows], columns=columns)
    for column in columns:
        if column == "status":
            continue
        cells = frame[column]
        try:
            # Python's own reading of the cells, which gives back the very doubles written.
            numbers_read = [float(cell) if cell != "" else math.nan for cell in cells]
        except ValueError:
            continue  # a column of texts stays one
        if column in _COUNTS:
            complete = not any(math.isnan(n) for n in numbers_read)
            frame[column] = pd.array(
                [None if math.isnan(n) else int(n) for n in numbers_read],
                dtype="int64" if complete else "Int64",
            )
        else:
            frame[column] = numbers_read
    frame.attrs["failed"] = int((frame["status"] != "ok").sum())
    frame.attrs["keys"] = [f"{o}.{k}" for o, k, _ in keys]
    frame.attrs["units"] = dict(builtins.zip(columns, table["units"]))
    frame.attrs["warnings"] = found
    return frame
