// The backlash and second-step limits of a checked text, shared by the page (to shade and mark
// them) and its worker (to sweep DS across them, and DV at a DS outside the backlash).
"use strict";

const LIMIT_KEYWORDS = ["DSBKLU", "DSBKLL", "DSSTPU", "DSSTPL"];

// {keyword: [lowest, highest]} of the element's parameter table.
function rangesOf(tables) {
  const out = {};
  for (const p of tables.parameters) out[p.keyword] = [p.lowest, p.highest];
  return out;
}

// The value a parameter starts with: the checker's number, or the test value given for its name,
// clamped into the parameter's range as the element clamps a host's value; null when unknown.
function startValue(p, served, ranges) {
  if (p.value !== null) return p.value;
  if (p.readAs !== "name" || !Object.prototype.hasOwnProperty.call(served, p.token)) return null;
  const v = served[p.token];
  const [lo, hi] = ranges[p.keyword] || [-Infinity, Infinity];
  return v < lo ? lo : hi < v ? hi : v;
}

// The limits that are on and whose values are known: {backlash: [lower, upper], secondStep:
// [lower, upper]}, each only when it is there. `served` maps names to test values.
function limitsOf(check, served, ranges) {
  const v = {};
  for (const p of check.parameters)
    if (LIMIT_KEYWORDS.includes(p.keyword)) v[p.keyword] = startValue(p, served || {}, ranges || {});
  const known = (a, b) => v[a] !== null && v[b] !== null;
  const out = {};
  if (check.features.backlash === "on" && known("DSBKLL", "DSBKLU"))
    out.backlash = [v.DSBKLL, v.DSBKLU];
  const step = check.features.secondStep;
  if ((step === "on" || step.startsWith("depends")) && known("DSSTPL", "DSSTPU")) {
    // A second step that does not enclose the backlash is switched off by the element.
    const b = out.backlash;
    if (step === "on" || !b || (v.DSSTPL <= b[0] && b[1] <= v.DSSTPU))
      out.secondStep = [v.DSSTPL, v.DSSTPU];
  }
  return out;
}

// A limit at the far end of its range (DSBKLL = -1e16 for a one-sided stop) is one that no
// motion reaches: no limit to draw a range around.
function reachable(limit) {
  return Number.isFinite(limit) && Math.abs(limit) < 1e16;
}

// A DS range twice as wide as the farthest limit that can be reached, or +-10 mm without one.
function rangeAcross(limits) {
  const edges = [].concat(limits.backlash || [], limits.secondStep || []).filter(reachable);
  // Three digits, so that the range reads as typed: 0.02, not 0.020000000000000004.
  const reach = edges.length ? Number((2 * Math.max(...edges.map(Math.abs))).toPrecision(3)) : 0;
  return reach > 0 ? [-reach, reach] : [-0.01, 0.01];
}

// A DS outside the backlash for the DV sweep, where the element's damping beyond the play acts:
// half way from the upper limit to the second step's (or half the limit beyond it, 0.5 mm beyond
// a limit at 0), else the same below the lower limit; 0 without a backlash.
function outsideBacklash(limits) {
  const b = limits.backlash;
  if (!b) return 0;
  const step = limits.secondStep || [-Infinity, Infinity];
  const beyond = (limit, stepLimit, direction) => {
    const gap = reachable(stepLimit) && direction * (stepLimit - limit) > 0
      ? Math.abs(stepLimit - limit) : Math.abs(limit) || 0.001;
    return Number((limit + (direction * gap) / 2).toPrecision(3));
  };
  if (reachable(b[1])) return beyond(b[1], step[1], 1);
  if (reachable(b[0])) return beyond(b[0], step[0], -1);
  return 0;
}

// Whether a DS lies inside the backlash range (a position on a limit belongs to the zone beyond).
function insideBacklash(ds, limits) {
  return !!limits.backlash && limits.backlash[0] < ds && ds < limits.backlash[1];
}
