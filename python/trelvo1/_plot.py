"""A run drawn as trelvo-sim --plot draws it: the signals over time, one axis for each unit, and
the step sizes of the run below, the rejected attempts marked by their cause."""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, Dict, List, Optional

import numpy as np

if TYPE_CHECKING:
    from . import Result

_CAUSES = {1: "element", 2: "convergence", 3: "error"}


def plot_result(result: "Result", signals: Optional[List[str]] = None) -> Any:
    import matplotlib.pyplot as plt

    table = result.table
    units = table.attrs.get("units", {})
    columns = [c for c in table.columns if c != "h"] if signals is None else list(signals)
    groups: Dict[str, List[str]] = {}
    for column in columns:
        if column not in table.columns:
            raise KeyError(f"the run has no signal '{column}'")
        groups.setdefault(units.get(column, ""), []).append(column)
    rows = len(groups) + 1
    figure, axes = plt.subplots(rows, 1, sharex=True, figsize=(9, 2.4 * rows), squeeze=False)
    axes = axes[:, 0]
    for axis, (unit, members) in zip(axes, groups.items()):
        for column in members:
            axis.plot(table.index, table[column], label=column, linewidth=1.2)
        axis.set_ylabel(f"[{unit}]" if unit else "")
        axis.legend(loc="best", fontsize="small")
        axis.grid(True, alpha=0.3)
    steps = axes[-1]
    accepted = [(t + h, h) for t, h, outcome in result.steps if outcome == 0]
    if accepted:
        ends, sizes = np.array(accepted).T
        steps.semilogy(ends, sizes, ".", markersize=2, label="accepted")
    for cause, name in _CAUSES.items():
        tried = [(t, h) for t, h, outcome in result.steps if outcome == cause]
        if tried:
            starts, sizes = np.array(tried).T
            steps.semilogy(starts, sizes, "x", markersize=4, label=f"rejected: {name}")
    steps.set_ylabel("step [s]")
    steps.set_xlabel("t [s]")
    if result.steps:
        steps.legend(loc="best", fontsize="small")
    steps.grid(True, alpha=0.3)
    if result.title:
        figure.suptitle(result.title)
    figure.tight_layout()
    return figure
