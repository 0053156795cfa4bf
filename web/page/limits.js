// The backlash and second-step limits of a checked text, shared by the page (to shade and mark
// them) and its worker (to sweep DS across them).
"use strict";

// The limits that are on and whose values the text gives: {backlash: [lower, upper], secondStep:
// [lower, upper]}, each only when it is there.
function limitsOf(check) {
  const v = {};
  for (const p of check.parameters) v[p.keyword] = p.value;
  const out = {};
  if (check.features.backlash === "on" && v.DSBKLL !== null && v.DSBKLU !== null)
    out.backlash = [v.DSBKLL, v.DSBKLU];
  if (check.features.secondStep === "on" && v.DSSTPL !== null && v.DSSTPU !== null)
    out.secondStep = [v.DSSTPL, v.DSSTPU];
  return out;
}

// A DS range twice as wide as the farthest limit, or +-10 mm without limits.
function rangeAcross(limits) {
  const edges = [].concat(limits.backlash || [], limits.secondStep || []).map(Math.abs);
  const reach = edges.length ? 2 * Math.max(...edges) : 0.01;
  return [-reach, reach];
}
