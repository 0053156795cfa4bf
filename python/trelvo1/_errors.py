"""The package's exceptions and warnings: one hierarchy under trelvo1.Error, and warnings that the
warnings module can filter (warnings.simplefilter("error", trelvo1.ParameterWarning) is the strict
mode)."""

from __future__ import annotations

import math


class Error(Exception):
    """The base of every exception that trelvo1 raises about a scenario, a run or the component."""

    __module__ = "trelvo1"


class ScenarioError(Error, ValueError):
    """A scenario that cannot be used: a file that cannot be read, bad TOML, an unknown key, a
    value out of range, a value set on a Scenario that its owner does not take.

    .file and .line say where (line 0: a value set in Python, or a mistake of no line), .key the
    key, and .element the element it belongs to ("" when it belongs to none)."""

    __module__ = "trelvo1"

    def __init__(
        self, message: str, file: str = "", line: int = 0, key: str = "", element: str = ""
    ) -> None:
        super().__init__(message)
        self.file = file
        self.line = line
        self.key = key
        self.element = element


class SimulationError(Error, RuntimeError):
    """A run that cannot go on: the message gives the reason and the time; .time is that time in s
    (NaN when the message names none), .element the element it names ("" when none), and .file
    and .line the scenario and the line of that element (0 when it names none)."""

    __module__ = "trelvo1"

    def __init__(
        self, message: str, time: float = math.nan, element: str = "", file: str = "", line: int = 0
    ) -> None:
        super().__init__(message)
        self.time = time
        self.element = element
        self.file = file
        self.line = line


class ComponentError(Error, RuntimeError):
    """The component broke the host protocol or could not be set up; .element, .file and .line
    say which element and where, when the message names one."""

    __module__ = "trelvo1"

    def __init__(self, message: str, element: str = "", file: str = "", line: int = 0) -> None:
        super().__init__(message)
        self.element = element
        self.file = file
        self.line = line


class _PlacedWarning(UserWarning):
    __module__ = "trelvo1"

    def __init__(
        self,
        message: str,
        file: str = "",
        line: int = 0,
        element: str = "",
        keyword: str = "",
        kind: str = "",
        text: str = "",
    ) -> None:
        super().__init__(message)
        self.file = file
        self.line = line
        self.element = element
        self.keyword = keyword
        self.kind = kind
        self.text = text or message

    @property
    def key(self) -> str:
        """The parameter's keyword, as ScenarioError names it."""
        return self.keyword

    def __repr__(self) -> str:
        return f"{type(self).__name__}({str(self)!r})"


class ParameterWarning(_PlacedWarning):
    """A warning of the checker about an element's parameters, as trelvo-sim prints it before a
    run: a text that reads other than it looks ('1M' is 0.001), a value clamped into its range, a
    zone that drops out, a name the scenario does not serve.

    .file and .line say where (line 0: a value set in Python), .element and .keyword what, .kind
    the checker's kind ("milli-not-mega", ...) and .text the finding. Runs warn with it and go on;
    with strict=True, or warnings.simplefilter("error", ParameterWarning), nothing runs."""


class ScenarioWarning(_PlacedWarning):
    """The host's own warning about a scenario, as trelvo-sim prints it: a number that the
    element's grammar cannot hold, written as the nearest one it can (.kind "number-rewritten"),
    an element whose DS0 disagrees with its nodes' positions (.kind "start-position"), or output
    rows that miss a signal's peak between them by more than 10 % (.kind "missed-peak"; the
    summary's "signals" range is over every step)."""
