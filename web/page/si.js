// Numbers as an engineer reads them: SI prefixes chosen from the magnitude (4 mm, 12.5 kN,
// 2 MN/m), tick labels with as many decimals as their step needs, and a minus sign, not a hyphen.
"use strict";

const SI_PREFIXES = { "-15": "f", "-12": "p", "-9": "n", "-6": "µ", "-3": "m", 0: "", 3: "k", 6: "M",
  9: "G", 12: "T", 15: "P" };
// Units that take a prefix on their first letter; the others (1/m, s/m, plain numbers) are
// scaled by a power of ten in the axis title.
const PREFIXED_UNITS = ["m", "m/s", "m/s²", "m/s³", "N", "N/m", "Ns/m", "s"];

function minus(text) {
  return text.replace(/^-/, "\u2212");
}

// The exponent (a multiple of 3 within ±15) of the prefix for a magnitude.
function prefixExponent(magnitude) {
  if (!(magnitude > 0) || !Number.isFinite(magnitude)) return 0;
  const e = 3 * Math.floor(Math.log10(magnitude * (1 + 1e-12)) / 3);
  return Math.max(-15, Math.min(15, e));
}

const SUPERSCRIPT = { "-": "\u207b", 0: "⁰", 1: "¹", 2: "²", 3: "³", 4: "⁴", 5: "⁵", 6: "⁶", 7: "⁷", 8: "⁸", 9: "⁹" };

// The unit with the prefix of exponent e: "mm", "kN/m"; a unit without prefixes gets "×10⁶ ".
function scaledUnit(unit, e) {
  if (e === 0) return unit;
  if (PREFIXED_UNITS.includes(unit)) return SI_PREFIXES[e] + unit;
  const power = "×10" + String(e).split("").map((c) => SUPERSCRIPT[c]).join("");
  return unit ? power + " " + unit : power;
}

// The decimals that show a step exactly (0.25 needs 2, 0.5 one, 5 none).
function decimalsOf(step) {
  for (let d = 0; d < 15; ++d) {
    const scaled = step * 10 ** d;
    if (Math.abs(scaled - Math.round(scaled)) <= 1e-6 * Math.max(1, Math.abs(scaled))) return d;
  }
  return 15;
}

// Tick labels for values `ticks` that lie `step` apart, in the unit of their largest magnitude:
// {labels, unit}, every label different from its neighbours.
function tickLabels(ticks, step, unit) {
  const magnitude = Math.max(0, ...ticks.map((t) => Math.abs(t)));
  const e = prefixExponent(magnitude || step);
  const factor = 10 ** e;
  const decimals = decimalsOf(step / factor);
  const labels = ticks.map((t) => {
    const v = Math.abs(t) < step / 2 ? 0 : t / factor; // no −0.0 from rounding
    return minus(v.toFixed(decimals));
  });
  return { labels, unit: scaledUnit(unit, e) };
}

// A value with `digits` significant digits and its prefix: "12.346 mN", "−2.5 mm", "0 N".
function siText(value, unit, digits = 5) {
  if (value === null || value === undefined || Number.isNaN(value)) return "NaN" + (unit ? " " + unit : "");
  if (!Number.isFinite(value)) return minus(String(value)) + (unit ? " " + unit : "");
  if (value === 0) return "0" + (unit ? " " + unit : "");
  const prefixable = PREFIXED_UNITS.includes(unit);
  const e = prefixable ? prefixExponent(Math.abs(value)) : 0;
  let mantissa = value / 10 ** e;
  let text = Number(mantissa.toPrecision(digits)).toString();
  if (!prefixable && (Math.abs(value) >= 1e6 || Math.abs(value) < 1e-4))
    text = Number(value.toPrecision(digits)).toExponential().replace("e+", "e");
  const shownUnit = prefixable ? SI_PREFIXES[e] + unit : unit;
  return minus(text) + (shownUnit ? " " + shownUnit : "");
}
