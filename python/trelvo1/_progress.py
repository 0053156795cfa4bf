"""A progress line for long calls: what is done of what there is, on stderr, drawn only once a
call has taken half a second and then at most ten times a second; nothing at all when off."""

from __future__ import annotations

import sys
import time
from typing import Optional


def in_notebook() -> bool:
    """Whether this runs in a Jupyter kernel, where long calls show their progress by default."""
    return "ipykernel" in sys.modules and not sys.stderr.isatty()


def wanted(progress: Optional[bool]) -> bool:
    if progress is None:
        return in_notebook()
    if not isinstance(progress, bool):
        raise TypeError(f"progress is True, False or None (in a notebook), not {progress!r}")
    return progress


class Progress:
    """Hears how much is done (a time in s, or a number of runs) and draws the line."""

    WIDTH = 30

    def __init__(self, total: float, what: str, unit: str) -> None:
        self._total = total
        self._what = what
        self._unit = unit
        self._started = time.monotonic()
        self._drawn = 0.0
        self._shown = False

    def __call__(self, done: float) -> None:
        now = time.monotonic()
        if now - self._started < 0.5 or now - self._drawn < 0.1:
            return
        self._drawn = now
        self._draw(done)

    def _draw(self, done: float) -> None:
        share = min(1.0, done / self._total) if self._total > 0 else 1.0
        bar = "#" * int(share * self.WIDTH)
        amount = f"{done:g} of {self._total:g} {self._unit}"
        sys.stderr.write(f"\r{self._what} [{bar:<{self.WIDTH}}] {100 * share:3.0f}%  {amount}")
        sys.stderr.flush()
        self._shown = True

    def close(self, done: Optional[float] = None) -> None:
        """Ends the line (with the last count when the call finished)."""
        if not self._shown:
            return
        if done is not None:
            self._draw(done)
        sys.stderr.write("\n")
        sys.stderr.flush()
