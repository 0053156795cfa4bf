// The explorer page: the parameter text and its fields kept in step, the checker's verdict with
// each warning at its field, and the force characteristics redrawn on every edit. The element runs
// in a worker (element-module.js); user text is only ever set as text, never as markup.
"use strict";

const element = new ElementModule();
const $ = (id) => document.getElementById(id);

// What the page shows, readable from outside (the browser tests and the benchmark read it).
const state = {
  tables: null,
  examples: [], // {file, toml, name, text, quantities, curves}
  scenario: null, // the chosen example's {toml, element, file, quantities, curves}: they serve names
  served: { values: {}, curves: {} }, // test values typed for names nothing else serves, as typed
  revision: 0, // counts the edits
  shown: -1, // the edit whose verdict and curves are shown
  checkJson: "",
  check: null,
  limits: {},
  curves: {}, // by sweep: {options, columns, values, messages} or {options, error}
  messages: [], // the curve messages as shown
  latency: [], // ms from an edit to its redrawn curves
  errors: [],
};
window.explorer = state;

const LINK_LIMIT = 100000; // longer links are not made: browsers cut long addresses
const SWEEPS = ["DS", "DV"];
const CHARACTERISTIC_PARAMETERS = ["FSTFCH", "FFRCCH"]; // whose names are curves, not quantities

function node(tag, text, className) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;
  if (className) e.className = className;
  return e;
}

// --- numbers as typed ---

const NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

// A number typed into a field of the page (not the element's own grammar): a decimal comma is
// taken for the point. {value, converted} or {value: null, problem}.
function typedNumber(text) {
  const t = text.trim();
  if (t === "") return { value: null, problem: "empty" };
  const commas = (t.match(/,/g) || []).length;
  if (commas > 1 || (commas === 1 && t.includes(".")))
    return { value: null, problem: "'" + t + "' is not a number (one comma is read as the decimal point)" };
  const dotted = t.replace(",", ".");
  if (!NUMBER.test(dotted)) return { value: null, problem: "'" + t + "' is not a number" };
  const value = Number(dotted);
  if (!Number.isFinite(value)) return { value: null, problem: "'" + t + "' is beyond the range of doubles" };
  return { value, converted: dotted !== t ? dotted : null };
}

// Numbers apart by blanks or semicolons: [values] or {problem}.
function typedList(text) {
  const parts = text.trim().split(/[\s;]+/).filter((p) => p !== "");
  const values = [];
  for (const p of parts) {
    const n = typedNumber(p);
    if (n.value === null) return { problem: n.problem };
    values.push(n.value);
  }
  return { values };
}

// --- the text and its tokens ---

function tokensOf(text) {
  return text === "" ? [] : text.split(",");
}

// The text with token `index` replaced; a field past the text's end adds empty tokens up to it,
// and clearing the last token takes the empty ones before it away again.
function withToken(text, index, token) {
  const tokens = tokensOf(text);
  while (tokens.length <= index) tokens.push("");
  tokens[index] = token;
  if (token === "" && index === tokens.length - 1)
    while (tokens.length > 0 && tokens[tokens.length - 1] === "") tokens.pop();
  return tokens.join(",");
}

function setText(text, from) {
  $("text").value = text;
  edited(from);
}

// --- the fields ---

// Stiffnesses and damping coefficients get a logarithmic slider over ten decades (one per tenth
// of its travel, its left end 0); limits, positions, forces and shape numbers a linear one.
const LOG_DECADES = { "N/m": [0, 10], "Ns/m": [-2, 8] };

function sliderKind(p) {
  return LOG_DECADES[p.unit] && p.lowest >= 0 ? "log" : "lin";
}

function sliderRange(p, value) {
  if (p.unit === "m") {
    const span = Math.max(0.01, 4 * Math.abs(value || 0));
    return [Math.max(p.lowest, -span), Math.min(p.highest, span)];
  }
  return [Math.max(p.lowest, -10), Math.min(p.highest, 10)];
}

function sliderToValue(p, slider) {
  const at = Number(slider.value) / 1000;
  if (slider.dataset.kind === "log") {
    if (at === 0) return 0;
    const [low, high] = LOG_DECADES[p.unit];
    return 10 ** (low + at * (high - low));
  }
  const [low, high] = JSON.parse(slider.dataset.range);
  return low + at * (high - low);
}

// Puts a slider at a value; a linear one gets its range around the value.
function placeSlider(p, slider, value) {
  if (!Number.isFinite(value)) return;
  if (slider.dataset.kind === "log") {
    const [low, high] = LOG_DECADES[p.unit];
    const at = value <= 0 ? 0 : Math.max(0.001, (Math.log10(value) - low) / (high - low));
    slider.value = String(Math.round(1000 * Math.min(1, at)));
    return;
  }
  const range = sliderRange(p, value);
  slider.dataset.range = JSON.stringify(range);
  slider.value = String(Math.round((1000 * (value - range[0])) / (range[1] - range[0] || 1)));
}

// The next value of the 1–2–5 series in the value's decade, up or down (down from 1 is 0.5).
function step125(value, up, lowest) {
  if (!(value > 0)) return up ? lowest : 0;
  const e = Math.floor(Math.log10(value) + 1e-12);
  const m = value / 10 ** e;
  if (up) return [1, 2, 5, 10].find((s) => s > m * (1 + 1e-9)) * 10 ** e;
  const below = [5, 2, 1].find((s) => s < m * (1 - 1e-9));
  return below ? below * 10 ** e : 0.5 * 10 ** e;
}

// Four significant digits, as a person would type it.
function typed(value) {
  return value === 0 ? "0" : String(Number(value.toPrecision(4)));
}

// The field's own notes (a converted comma, a refused token), which the checker's verdict keeps.
function fieldNote(row, text, refused) {
  const notes = row.querySelector(".field-notes");
  notes.replaceChildren(...(text ? [node("li", text)] : []));
  row.classList.toggle("refused", !!refused);
  row.querySelector("input.token").setAttribute("aria-invalid", refused ? "true" : "false");
}

// A token typed into a field. A comma would split it into two tokens and move every later
// parameter along: a comma is taken for the decimal point, and refused where the token has one
// already.
function tokenTyped(index, input, row) {
  let token = input.value;
  const commas = (token.match(/,/g) || []).length;
  if (commas > 0 && (commas > 1 || token.includes("."))) {
    const kept = tokensOf($("text").value)[index] || "";
    fieldNote(row, "not taken: a comma separates the parameters, and '" + token + "' would have two decimal " +
              "separators; the text keeps '" + kept + "' (write 1e6, not 1,000,000)", true);
    return;
  }
  if (commas === 1) {
    const caret = input.selectionStart;
    token = token.replace(",", ".");
    input.value = token;
    input.setSelectionRange(caret, caret);
    row.dataset.converted = "true";
  }
  if (row.dataset.converted && token.includes(".")) fieldNote(row, "the comma is taken for the decimal point: " + token);
  else {
    delete row.dataset.converted;
    fieldNote(row, "");
  }
  setText(withToken($("text").value, index, token), input);
}

function describedUnit(p) {
  return p.unit ? p.unit : "no unit";
}

function buildFields() {
  const body = $("fields").tBodies[0];
  state.tables.parameters.forEach((p, i) => {
    const row = node("tr");
    row.dataset.position = String(p.position);
    row.dataset.keyword = p.keyword;
    row.append(node("td", String(p.position)), node("th", p.keyword));
    const description = p.description.replace(/\s*\[[^\]]*\]\s*$/, "");
    const notesId = "notes-" + p.keyword, warningsId = "warnings-" + p.keyword;
    const input = node("input");
    input.className = "token";
    input.setAttribute("aria-label", p.keyword + ", " + description + ", " + describedUnit(p));
    input.setAttribute("aria-describedby", notesId + " " + warningsId);
    input.size = 10;
    input.autocomplete = "off";
    input.addEventListener("input", () => tokenTyped(i, input, row));
    const cell = node("td");
    cell.append(input);
    row.append(cell, node("td", p.unit, "unit"));
    const slider = node("input");
    slider.type = "range";
    slider.min = "0";
    slider.max = "1000";
    slider.className = "slider";
    slider.dataset.kind = sliderKind(p);
    slider.title = slider.dataset.kind === "log"
      ? "logarithmic, a decade per tenth; the arrow keys step 1, 2, 5 in the decade" : "linear";
    slider.setAttribute("aria-label", p.keyword + (slider.dataset.kind === "log" ? ", logarithmic slider" : ", linear slider"));
    placeSlider(p, slider, p.default);
    const fromSlider = (value) => {
      input.value = typed(value);
      delete row.dataset.converted;
      fieldNote(row, "");
      setText(withToken($("text").value, i, input.value), slider);
    };
    slider.addEventListener("input", () => fromSlider(sliderToValue(p, slider)));
    // A linear slider takes its range around the value where it was let go.
    slider.addEventListener("change", () => placeSlider(p, slider, Number(input.value)));
    if (slider.dataset.kind === "log")
      slider.addEventListener("keydown", (e) => {
        const up = e.key === "ArrowUp" || e.key === "ArrowRight";
        if (!up && e.key !== "ArrowDown" && e.key !== "ArrowLeft") return;
        e.preventDefault();
        const now = typedNumber(input.value).value;
        const value = step125(now === null ? p.default : now, up, 10 ** LOG_DECADES[p.unit][0]);
        fromSlider(value);
        placeSlider(p, slider, value);
      });
    const adjust = node("td");
    adjust.append(slider);
    const about = node("td");
    about.append(node("span", p.description + " (default " + p.default + ")", "description"));
    const notes = node("ul", undefined, "field-notes");
    notes.id = notesId;
    const warnings = node("ul", undefined, "field-warnings");
    warnings.id = warningsId;
    about.append(notes, warnings);
    row.append(adjust, about);
    body.append(row);
  });
}

function fillFields(from) {
  const tokens = tokensOf($("text").value);
  const rows = $("fields").tBodies[0].rows;
  state.tables.parameters.forEach((p, i) => {
    const row = rows[i];
    const input = row.querySelector("input.token");
    const token = i < tokens.length ? tokens[i] : "";
    if (input !== from && input.value !== token) {
      input.value = token;
      delete row.dataset.converted;
      fieldNote(row, "");
    }
    const slider = row.querySelector("input.slider");
    const value = token.trim() === "" ? p.default : Number(token);
    if (slider !== from) placeSlider(p, slider, value);
    slider.disabled = token.trim() !== "" && !Number.isFinite(Number(token));
  });
  const extra = tokens.length - rows.length;
  $("token-count").textContent = "(" + tokens.length + (tokens.length === 1 ? " token" : " tokens") +
    (extra > 0 ? ", " + extra + " more than the element has parameters" : "") + ")";
}

// --- the checker's verdict ---

function valueText(p) {
  if (p.value === null) return CHARACTERISTIC_PARAMETERS.includes(p.keyword) ? "host curve" : "host's value";
  return String(p.value);
}

function noteText(p) {
  if (p.readAs === "missing") return "default (no token)";
  if (p.readAs === "empty") return "default (empty token)";
  if (p.clamped) return "clamped, was " + p.valueBeforeClamping;
  return "";
}

function showCheck(check) {
  const body = $("check-table").tBodies[0];
  body.replaceChildren();
  for (const p of check.parameters) {
    const row = node("tr");
    row.dataset.position = String(p.position);
    const token = p.readAs === "missing" ? "" : '"' + p.token + '"';
    for (const text of [String(p.position), p.keyword, p.unit, token, p.readAs, valueText(p), noteText(p)])
      row.append(node("td", text));
    body.append(row);
  }
  $("contributions").replaceChildren(...check.contributions.map((c) => node("li", c)));
  $("features").tBodies[0].replaceChildren(...Object.entries(check.features).map(([name, on]) => {
    const row = node("tr", undefined, on === "on" ? "on" : "off");
    row.append(node("th", name), node("td", on));
    return row;
  }));
  $("zones").textContent = "backlash: " + check.initialZones.backlash + "; second step: " + check.initialZones.secondStep;
  // Each warning at its field; those about the whole text, or about tokens beyond the table, at the
  // text.
  const rows = $("fields").tBodies[0].rows;
  for (const row of rows) {
    row.classList.remove("warned");
    row.querySelector(".field-warnings").replaceChildren();
  }
  const atText = [];
  const all = [];
  for (const w of check.warnings) {
    const item = node("li", w.text + " [" + w.kind + "]");
    item.dataset.kind = w.kind;
    item.dataset.position = String(w.position);
    all.push(item.cloneNode(true));
    const row = w.position >= 1 && w.position <= rows.length ? rows[w.position - 1] : null;
    if (row) {
      row.classList.add("warned");
      row.querySelector(".field-warnings").append(item);
    } else {
      atText.push(item);
    }
  }
  $("text-warnings").replaceChildren(...atText);
  $("text").classList.toggle("warned", atText.length > 0);
  $("warnings").replaceChildren(...(all.length ? all : [node("li", "no warnings")]));
}

// --- names that nothing serves: test values ---

// The names of the text that the chosen example does not serve: [{name, curve, keywords}].
function unservedNames(check) {
  const served = state.scenario ? state.scenario.quantities.concat(state.scenario.curves) : [];
  const names = new Map();
  for (const p of check.parameters) {
    if (p.readAs !== "name" || served.includes(p.token)) continue;
    const curve = CHARACTERISTIC_PARAMETERS.includes(p.keyword);
    const key = (curve ? "curve:" : "value:") + p.token;
    if (!names.has(key)) names.set(key, { name: p.token, curve, keywords: [] });
    names.get(key).keywords.push(p.keyword);
  }
  return Array.from(names.values());
}

function parameterOf(keyword) {
  return state.tables.parameters.find((p) => p.keyword === keyword);
}

// One row per unserved name: a value field, or for a curve its positions and forces.
function showNames(check) {
  const names = unservedNames(check);
  const key = JSON.stringify(names);
  const body = $("names-table").tBodies[0];
  $("names").hidden = names.length === 0;
  if (body.dataset.key === key) return; // the same rows: keep the fields and where the caret is
  body.dataset.key = key;
  body.replaceChildren(...names.map((n) => {
    const row = node("tr");
    row.dataset.name = n.name;
    row.dataset.kind = n.curve ? "curve" : "value";
    const used = n.keywords.map((k) => k + (parameterOf(k).unit ? " [" + parameterOf(k).unit + "]" : "")).join(", ");
    const label = node("th");
    label.append(node("code", "'" + n.name + "'"), " as " + used);
    row.append(label);
    const cell = node("td");
    const field = (kind, placeholder, aria, stored, store) => {
      const input = node("input");
      input.className = kind;
      input.placeholder = placeholder;
      input.size = n.curve ? 22 : 10;
      input.setAttribute("aria-label", aria);
      input.value = stored || "";
      input.addEventListener("input", () => {
        store(input.value);
        edited();
      });
      return input;
    };
    if (n.curve) {
      const curve = state.served.curves[n.name] || {};
      const keep = () => (state.served.curves[n.name] = state.served.curves[n.name] || { x: "", y: "" });
      const axis = n.keywords.includes("FSTFCH") ? ["DS [m]", "m"] : ["DV [m/s]", "m/s"];
      cell.append(node("span", axis[0] + " "),
        field("x", "-0.004 0 0.004", "positions of the test curve '" + n.name + "' in " + axis[1], curve.x,
              (v) => (keep().x = v)),
        node("span", " force [N] "),
        field("y", "-60 0 60", "forces of the test curve '" + n.name + "' in N", curve.y, (v) => (keep().y = v)));
    } else {
      const unit = parameterOf(n.keywords[0]).unit;
      cell.append(field("value", "test value", "test value of '" + n.name + "'" + (unit ? " in " + unit : ""),
        state.served.values[n.name], (v) => (state.served.values[n.name] = v)), " " + unit);
    }
    const notes = node("ul", undefined, "field-notes");
    cell.append(notes);
    row.append(cell);
    return row;
  }));
}

// The test values typed for names, for the module ({values, curves}; every name typed for, as
// the names of the text are only known once it is checked) and for the limits ({name: value});
// fields that do not read are marked.
function testNames() {
  const out = { values: [], curves: [] }, byName = {};
  const served = state.scenario ? state.scenario.quantities.concat(state.scenario.curves) : [];
  const rows = Array.from($("names-table").tBodies[0].rows);
  for (const row of rows) {
    row.querySelector(".field-notes").replaceChildren();
    row.classList.remove("refused");
  }
  const mark = (name, kind, text, refused) => {
    for (const row of rows)
      if (row.dataset.name === name && row.dataset.kind === kind) {
        row.querySelector(".field-notes").append(node("li", text));
        if (refused) row.classList.add("refused");
      }
  };
  for (const [name, typedCurve] of Object.entries(state.served.curves)) {
    if (served.includes(name) || (typedCurve.x.trim() === "" && typedCurve.y.trim() === "")) continue;
    const x = typedList(typedCurve.x), y = typedList(typedCurve.y);
    if (x.problem || y.problem) mark(name, "curve", "not used: " + (x.problem || y.problem), true);
    else if (x.values.length < 2 || x.values.length !== y.values.length)
      mark(name, "curve", "not used: a curve needs as many forces as positions, at least 2", true);
    else if (x.values.some((v, i) => i > 0 && !(v > x.values[i - 1])))
      mark(name, "curve", "not used: the positions must increase from point to point", true);
    else out.curves.push({ name, x: x.values, y: y.values });
  }
  for (const [name, text] of Object.entries(state.served.values)) {
    if (served.includes(name) || text.trim() === "") continue;
    const v = typedNumber(text);
    if (v.value === null) mark(name, "value", "not used: " + v.problem, true);
    else {
      out.values.push({ name, value: v.value });
      byName[name] = v.value;
      if (v.converted) mark(name, "value", "the comma is taken for the decimal point: " + v.converted);
    }
  }
  return { names: out, values: byName };
}

// --- the sweeps ---

const SWEEP_DEFAULTS = {
  DS: { from: -0.01, to: 0.01, points: 2001, fixed: 0 },
  DV: { from: -1, to: 1, points: 2001, fixed: null }, // the DS of the DV sweep: outside the backlash
};

function chosenOutputs() {
  const chosen = [];
  for (const box of $("output-list").querySelectorAll("input:checked"))
    if (!chosen.includes(box.value)) chosen.push(box.value);
  return chosen;
}

// The options of a sweep as its fields give them, and the fields that do not read, each with the
// reason and the value used instead.
function sweepOptions(sweep) {
  const box = $("sweep-" + sweep);
  const d = SWEEP_DEFAULTS[sweep];
  const marks = [];
  const unit = sweep === "DS" ? "m" : "m/s";
  const read = (input, fallback, name, fallbackText) => {
    const n = typedNumber(input.value);
    if (n.value !== null) {
      if (n.converted) marks.push({ input, text: name + ": the comma is taken for the decimal point", soft: true });
      return n.value;
    }
    if (fallback !== undefined)
      marks.push({ input, text: name + ": " + n.problem + "; " + (fallbackText || siText(fallback, unit)) + " used" });
    return fallback;
  };
  const options = { sweep };
  const pointsInput = box.querySelector(".points");
  let points = read(pointsInput, d.points, "points", String(d.points));
  if (points !== d.points || typedNumber(pointsInput.value).value !== null) {
    const wanted = points;
    points = Math.min(100000, Math.max(2, Math.round(points)));
    if (points !== wanted)
      marks.push({ input: pointsInput, text: "points: from 2 to 100,000 whole points; " + points + " used" });
  }
  options.points = points;
  const auto = sweep === "DS" && box.querySelector(".auto").checked;
  if (auto) options.auto = true;
  else {
    let from = read(box.querySelector(".from"), d.from, sweep + " from");
    let to = read(box.querySelector(".to"), d.to, "to");
    if (from > to) {
      marks.push({ input: box.querySelector(".from"), text: sweep + " from lies above to: the sweep runs from " +
                   siText(to, unit) + " to " + siText(from, unit) });
      [from, to] = [to, from];
    } else if (from === to) {
      marks.push({ input: box.querySelector(".to"), text: "the range is empty: " + siText(d.from, unit) + " to " +
                   siText(d.to, unit) + " used" });
      [from, to] = [d.from, d.to];
    }
    options.from = from;
    options.to = to;
  }
  const fixed = box.querySelector(".fixed");
  if (sweep === "DS") {
    options.dv = read(fixed, 0, "DV");
    options.ds = 0;
  } else {
    options.dv = 0;
    if (fixed.value.trim() === "") options.autoDs = true;
    else {
      const ds = read(fixed, null, "DS");
      if (ds === null) {
        marks.push({ input: fixed, text: "DS: " + typedNumber(fixed.value).problem + "; a DS outside the backlash used" });
        options.autoDs = true;
      } else options.ds = ds;
    }
  }
  options.outputs = chosenOutputs();
  if (state.scenario) {
    options.scenario = state.scenario.toml;
    options.element = state.scenario.element;
  }
  return { options, marks };
}

function markSweep(sweep, marks) {
  const box = $("sweep-" + sweep);
  for (const input of box.querySelectorAll("input")) {
    input.classList.remove("invalid");
    input.removeAttribute("aria-invalid");
    input.title = "";
  }
  for (const m of marks)
    if (!m.soft) {
      m.input.classList.add("invalid");
      m.input.setAttribute("aria-invalid", "true");
      m.input.title = m.text;
    }
  box.querySelector(".sweep-notes").replaceChildren(...marks.map((m) => node("li", m.text)));
}

function unitOfOutput(name) {
  const o = state.tables.outputs.find((x) => x.keyword === name);
  return o ? o.unit : "";
}

// The zone of a position difference: 0 inside the backlash, +-1 between it and the second step,
// +-2 beyond the second step's limits.
function zoneOf(ds, lim) {
  const sign = ds < 0 ? -1 : 1;
  if (lim.secondStep && (ds < lim.secondStep[0] || ds > lim.secondStep[1])) return 2 * sign;
  if (lim.backlash && ds >= lim.backlash[0] && ds <= lim.backlash[1]) return 0;
  return sign;
}

// Central differences of y over x at point i.
function slopeAt(x, y, i) {
  const n = x.length, a = Math.max(0, i - 1), b = Math.min(n - 1, i + 1);
  return (y[b] - y[a]) / (x[b] - x[a]);
}

function finiteOrNull(values) {
  return Array.from(values, (v) => (Number.isFinite(v) ? v : null));
}

// A number as the element's tables write it: 0.002, −1e16.
function plainNumber(v) {
  return minus(Math.abs(v) >= 1e15 ? v.toExponential().replace("e+", "e") : String(v));
}

function rangeText(name, range, unit) {
  const side = (v) => (reachable(v) ? siText(v, unit, 4) : "(none: " + plainNumber(v) + ")");
  return name + " " + side(range[0]) + " … " + side(range[1]);
}

function limitsText(lim) {
  const parts = [];
  if (lim.backlash) parts.push(rangeText("backlash", lim.backlash, "m"));
  if (lim.secondStep) parts.push(rangeText("second step", lim.secondStep, "m"));
  return parts.join("; ");
}

// What the plot of a sweep draws: the force, the slope and zone where chosen, and the outputs.
function specOf(sweep, curve, lim) {
  const x = Array.from(curve.values[sweep]);
  const force = curve.values.force;
  const series = [];
  const add = (name, unit, values, note) => series.push({ name, unit, values: finiteOrNull(values), raw: values, note });
  add("force", "N", force, "the force DF of the element's equations");
  const slopeName = sweep === "DS" ? "dF/dDS" : "dF/dDV", slopeUnit = sweep === "DS" ? "N/m" : "Ns/m";
  const slopeDrawn = $("outputs").querySelector('[data-choice="slope"]').checked;
  if (slopeDrawn)
    add(sweep === "DS" ? "stiffness dF/dDS" : "damping dF/dDV", slopeUnit, x.map((_, i) => slopeAt(x, force, i)));
  for (const name of curve.columns.slice(2)) add(name, unitOfOutput(name), curve.values[name]);
  if ($("outputs").querySelector('[data-choice="zone"]').checked)
    add("zone", "zone", sweep === "DS" ? x.map((d) => zoneOf(d, lim)) : x.map(() => zoneOf(curve.options.ds, lim)),
        "0 inside the backlash, ±1 beyond it, ±2 beyond the second step");
  const o = curve.options;
  return {
    x, xName: sweep, xUnit: sweep === "DS" ? "m" : "m/s", series, slopeName, slopeUnit, slopeDrawn,
    slope: (i) => slopeAt(x, force, i),
    shade: sweep === "DS" ? (u) => shade(u, lim) : null,
    describe: sweep === "DS" ? "Force against DS at DV = " + siText(o.dv, "m/s") : "Force against DV at DS = " + siText(o.ds, "m"),
    limitsText: sweep === "DS" ? limitsText(lim) : "",
    notes: notesOf(sweep, curve, lim),
  };
}

// Notes on a plot: where the DV sweep stands, and limits that nothing reaches.
function notesOf(sweep, curve, lim) {
  const notes = [];
  const o = curve.options;
  if (sweep === "DV" && lim.backlash) {
    const where = rangeText("the backlash", lim.backlash, "m");
    if (insideBacklash(o.ds, lim))
      notes.push("At DS = " + siText(o.ds, "m") + ", inside " + where + ": there only CBKL and KBKL act.");
    else if ($("sweep-DV").querySelector(".fixed").value.trim() === "")
      notes.push("At DS = " + siText(o.ds, "m") + ", outside " + where + ", where the damping beyond the play acts" +
                 " (type a DS to choose another).");
  }
  if (sweep === "DS" && o.dv !== 0)
    notes.push("At DV = " + siText(o.dv, "m/s") + ": the force holds the friction at that speed.");
  if (sweep === "DS") {
    const far = [];
    const keywords = { backlash: ["DSBKLL", "DSBKLU"], secondStep: ["DSSTPL", "DSSTPU"] };
    for (const [name, range] of Object.entries(lim))
      range.forEach((v, k) => !reachable(v) && far.push(keywords[name][k] + " = " + plainNumber(v)));
    if (far.length)
      notes.push(far.join(", ") + " lies at the end of its range, which no motion reaches: a one-sided limit;" +
                 " the range is drawn around the limits that can be reached.");
  }
  return notes;
}

// The zones behind the curve: the backlash range, the second step's beyond its limits, and a line
// at each limit.
function shade(u, lim) {
  const ctx = u.ctx, { left, top, width, height } = u.bbox;
  const px = (v) => Math.min(left + width, Math.max(left, u.valToPos(v, "x", true)));
  ctx.save();
  if (lim.secondStep) {
    ctx.fillStyle = "rgba(194, 65, 12, 0.10)";
    ctx.fillRect(left, top, px(lim.secondStep[0]) - left, height);
    ctx.fillRect(px(lim.secondStep[1]), top, left + width - px(lim.secondStep[1]), height);
  }
  if (lim.backlash) {
    ctx.fillStyle = "rgba(31, 95, 168, 0.10)";
    ctx.fillRect(px(lim.backlash[0]), top, px(lim.backlash[1]) - px(lim.backlash[0]), height);
  }
  ctx.lineWidth = 1;
  ctx.setLineDash([4, 3]);
  for (const [name, color] of [["backlash", "#1f5fa8"], ["secondStep", "#c2410c"]]) {
    if (!lim[name]) continue;
    ctx.strokeStyle = color;
    for (const v of lim[name]) {
      if (!reachable(v)) continue;
      ctx.beginPath();
      ctx.moveTo(px(v), top);
      ctx.lineTo(px(v), top + height);
      ctx.stroke();
    }
  }
  ctx.restore();
}

const plots = {};
state.plots = plots;

// The reason a curve could not be computed, and what to do about it.
function failure(sweep, error) {
  const names = state.check ? unservedNames(state.check) : [];
  const missing = names.filter((n) => error.includes("'" + n.name + "'"));
  const typed = (n) => (n.curve ? state.served.curves[n.name] : state.served.values[n.name]) !== undefined;
  const quoted = (list) => list.map((n) => "'" + n.name + "'").join(", ");
  const untyped = missing.filter((n) => !typed(n)), unread = missing.filter(typed);
  let hint = "";
  if (untyped.length) hint += " Give " + quoted(untyped) + " a test value under “Names that nothing serves here”.";
  if (unread.length) hint += " The test value of " + quoted(unread) + " does not read: see its note there.";
  return "No " + sweep + " curve: " + error + "." + hint;
}

// Time steps do not belong to a static characteristic: a limit jumped over at the minimum step
// only says that one point of the sweep lies beyond the next. The others are shown once each,
// without the time of the point that gave them.
const TIME_STEP_MESSAGE = /range not hit due to hmin at t = /;

function curveMessages(curves) {
  const seen = new Map();
  for (const sweep of SWEEPS) {
    const c = curves[sweep];
    if (!c || !c.messages) continue;
    for (const m of c.messages) {
      if (TIME_STEP_MESSAGE.test(m.text)) continue;
      const text = m.text.replace(/ at t = \S+ s!$/, "!");
      if (!seen.has(text)) seen.set(text, []);
      if (!seen.get(text).includes(sweep)) seen.get(text).push(sweep);
    }
  }
  return Array.from(seen, ([text, sweeps]) => sweeps.join(" and ") + (sweeps.length > 1 ? " sweeps: " : " sweep: ") + text);
}

// --- the link, the copies and the scenario ---

// The state a link carries, beyond the text: the example, the test values, the sweeps' fields and
// the curves chosen, so that the link draws what its sender saw.
function linkOf(text) {
  const parts = [["text", text]];
  if (state.scenario) parts.push(["example", state.scenario.file + ":" + state.scenario.element]);
  // The test values of the names the text has (all of them before its first check).
  const named = state.check ? unservedNames(state.check).map((n) => n.name) : null;
  const wanted = (name) => named === null || named.includes(name);
  for (const [name, value] of Object.entries(state.served.values))
    if (value.trim() !== "" && wanted(name)) parts.push(["value." + name, value]);
  for (const [name, curve] of Object.entries(state.served.curves))
    if ((curve.x + curve.y).trim() !== "" && wanted(name)) parts.push(["x." + name, curve.x], ["y." + name, curve.y]);
  for (const sweep of SWEEPS) {
    const box = $("sweep-" + sweep), d = SWEEP_DEFAULTS[sweep];
    const key = sweep.toLowerCase() + ".";
    if (sweep === "DS" && !box.querySelector(".auto").checked)
      parts.push([key + "from", box.querySelector(".from").value], [key + "to", box.querySelector(".to").value]);
    if (sweep === "DV") {
      if (box.querySelector(".from").value !== String(d.from)) parts.push([key + "from", box.querySelector(".from").value]);
      if (box.querySelector(".to").value !== String(d.to)) parts.push([key + "to", box.querySelector(".to").value]);
    }
    if (box.querySelector(".points").value !== String(d.points)) parts.push([key + "points", box.querySelector(".points").value]);
    const fixed = box.querySelector(".fixed").value;
    if (fixed !== (d.fixed === null ? "" : String(d.fixed))) parts.push([key + "at", fixed]);
  }
  const shown = Array.from(document.querySelectorAll("#outputs [data-choice]:checked"), (b) => b.dataset.choice)
    .concat(chosenOutputs()).filter((v, i, all) => all.indexOf(v) === i);
  if (shown.length) parts.push(["show", shown.join(" ")]);
  return "#" + parts.map(([k, v]) => encodeURIComponent(k) + "=" + encodeURIComponent(v)).join("&");
}

// The link of the page as it stands, or "" for one too long (or a text that is no Unicode).
function currentLink() {
  try {
    const link = linkOf($("text").value);
    return link.length <= LINK_LIMIT ? link : "";
  } catch (e) {
    return "";
  }
}

function updateLink() {
  const link = currentLink();
  $("link").href = link || "#";
  $("link").textContent = link ? "Link to this text" : "(the text is too long for a link)";
  // The address never keeps an older text's link.
  const address = link || location.pathname + location.search;
  if (location.hash !== link) history.replaceState(null, "", address);
}

// The link's parts by key, or null without a text.
function readLink() {
  const hash = location.hash;
  if (!hash.startsWith("#text=")) return null;
  const parts = new Map();
  try {
    for (const part of hash.slice(1).split("&")) {
      const at = part.indexOf("=");
      if (at < 0) continue;
      parts.set(decodeURIComponent(part.slice(0, at)), decodeURIComponent(part.slice(at + 1)));
    }
  } catch (e) {
    return null;
  }
  return parts;
}

// Sets the page from a link: the example first (its names then serve), the fields, then the text.
function openLink(parts) {
  const example = parts.get("example");
  state.scenario = null;
  $("example").value = "";
  if (example !== undefined) {
    const at = example.indexOf(":");
    const index = state.examples.findIndex((e) => e.file === example.slice(0, at) && e.name === example.slice(at + 1));
    if (index >= 0) {
      useExample(index);
      $("example").value = String(index);
    } else state.errors.length || ($("status").textContent = "the link's example " + example + " is not here");
  }
  state.served = { values: {}, curves: {} };
  for (const [key, value] of parts) {
    if (key.startsWith("value.")) state.served.values[key.slice(6)] = value;
    const curve = /^([xy])\.(.*)$/s.exec(key);
    if (curve) {
      const c = (state.served.curves[curve[2]] = state.served.curves[curve[2]] || { x: "", y: "" });
      c[curve[1]] = value;
    }
  }
  $("names-table").tBodies[0].dataset.key = "";
  for (const sweep of SWEEPS) {
    const box = $("sweep-" + sweep), d = SWEEP_DEFAULTS[sweep], key = sweep.toLowerCase() + ".";
    const get = (k, fallback) => (parts.has(key + k) ? parts.get(key + k) : fallback);
    if (sweep === "DS") box.querySelector(".auto").checked = !parts.has(key + "from") && !parts.has(key + "to");
    box.querySelector(".from").value = get("from", sweep === "DS" ? box.querySelector(".from").value : String(d.from));
    box.querySelector(".to").value = get("to", sweep === "DS" ? box.querySelector(".to").value : String(d.to));
    box.querySelector(".points").value = get("points", String(d.points));
    box.querySelector(".fixed").value = get("at", d.fixed === null ? "" : String(d.fixed));
  }
  const shown = (parts.get("show") || "").split(" ").filter((s) => s !== "");
  for (const box of document.querySelectorAll("#outputs [data-choice]")) box.checked = shown.includes(box.dataset.choice);
  for (const box of $("output-list").querySelectorAll("input")) box.checked = shown.includes(box.value);
  syncKvscres();
  setText(parts.get("text"));
}

function tomlString(text) {
  return JSON.stringify(text).replace(/\x7f/g, "\\u007f");
}

// The host's tables that the chosen example serves, copied as they stand there.
function servedTables(toml) {
  const out = [];
  let copying = false;
  for (const line of toml.split("\n")) {
    if (/^\s*\[/.test(line)) copying = /^\s*\[\[(curve|quantity)\]\]/.test(line);
    if (copying) out.push(line);
  }
  return out.join("\n").trim();
}

// The test values as the host's tables.
function testTables() {
  const { names } = testNames();
  const out = [];
  for (const v of names.values)
    out.push("[[quantity]]", "name = " + tomlString(v.name), 'kind = "constant"', "value = " + numberToml(v.value), "");
  for (const c of names.curves)
    out.push("[[curve]]", "name = " + tomlString(c.name), "x = [" + c.x.map(numberToml).join(", ") + "]",
             "y = [" + c.y.map(numberToml).join(", ") + "]", "");
  return out.join("\n").trim();
}

function numberToml(v) {
  return Number.isInteger(v) && Math.abs(v) < 1e15 ? v.toFixed(1) : String(v).replace("e+", "e");
}

function scenarioSkeleton(text) {
  const tokens = tokensOf(text).length;
  const served = state.scenario ? servedTables(state.scenario.toml) : "";
  const tested = testTables();
  return [
    "# The element's parameter text from the trelvo1 parameter explorer, in a cart on the element",
    "# against a wall. Run it with:  trelvo-sim this-file.toml --plot run.png",
    'title = "A cart on the explored element"',
    "",
    "[solver]",
    "end_time = 0.1         # s",
    "max_step = 5e-4        # s",
    "min_step = 1e-9        # s",
    "output_interval = 5e-4 # s",
    "",
    "[[node]]",
    'name = "wall"',
    'kind = "fixed"',
    "",
    "[[node]]",
    'name = "cart"',
    'kind = "mass"',
    "mass = 1.0       # kg",
    "velocity = 0.5   # m/s",
    "",
    served,
    served ? "" : null,
    tested ? "# Test values given in the explorer for names nothing else served." : null,
    tested,
    tested ? "" : null,
    "[[element]]",
    'name = "element"',
    'pins = { TR1 = "cart", TR2 = "wall" }',
    "parameters = " + tomlString(text),
    tokens > state.tables.parameters.length ? "extra_tokens = true" : null,
    "",
    "[output]",
    'signals = ["cart.x", "cart.v", "element.DS", "element.DF"]',
    "",
  ].filter((l) => l !== null).join("\n").replace(/\n{3,}/g, "\n\n");
}

function download(name, content, type) {
  const url = URL.createObjectURL(content instanceof Blob ? content : new Blob([content], { type }));
  const a = node("a");
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

function copy(text, what) {
  const done = () => ($("status").textContent = what + " copied");
  if (navigator.clipboard && window.isSecureContext)
    navigator.clipboard.writeText(text).then(done, () => fallbackCopy(text, done));
  else fallbackCopy(text, done);
}

function fallbackCopy(text, done) {
  const area = node("textarea");
  area.value = text;
  document.body.append(area);
  area.select();
  document.execCommand("copy");
  area.remove();
  done();
}

function copyLink() {
  const link = currentLink();
  if (!link) {
    $("status").textContent = "no link copied: the text is too long for a link (" +
      $("text").value.length.toLocaleString("en") + " characters); copy the text or download the scenario";
    return;
  }
  copy(location.origin + location.pathname + location.search + link, "link");
}

// --- one edit after another ---

let busy = false;
let editedAt = 0;

function edited(from) {
  state.revision += 1;
  editedAt = performance.now();
  document.body.dataset.revision = String(state.revision);
  fillFields(from);
  updateLink();
  if (!busy) refresh();
}

// Checks and draws the latest text; edits made meanwhile are taken up by the next round, so that
// the worker never falls behind the keyboard.
async function refresh() {
  busy = true;
  document.body.dataset.state = "working";
  while (state.shown !== state.revision) {
    const revision = state.revision, since = editedAt;
    const text = $("text").value;
    try {
      const tested = testNames();
      const sweeps = {};
      for (const sweep of SWEEPS) {
        const { options, marks } = sweepOptions(sweep);
        if (tested.names.values.length || tested.names.curves.length) options.names = tested.names;
        sweeps[sweep] = options;
        markSweep(sweep, marks);
      }
      const { json, check, curves, limits } = await element.explore(text, sweeps, tested.values);
      state.checkJson = json;
      state.check = check;
      state.limits = limits;
      showCheck(check);
      showNames(check);
      testNames(); // marks the fields of names that are new in this text
      for (const sweep of SWEEPS) {
        const curve = curves[sweep];
        state.curves[sweep] = curve;
        const box = $("sweep-" + sweep);
        if (sweep === "DS" && box.querySelector(".auto").checked) {
          box.querySelector(".from").value = String(curve.options.from);
          box.querySelector(".to").value = String(curve.options.to);
        }
        if (sweep === "DV") box.querySelector(".fixed").placeholder = "auto: " + String(curve.options.ds);
        if (curve.error !== undefined)
          plots[sweep].fail(failure(sweep, curve.error), [curve.options.from, curve.options.to]);
        else plots[sweep].show(specOf(sweep, curve, limits));
        $("curve-" + sweep).querySelector(".csv").disabled = curve.error !== undefined;
        $("curve-" + sweep).querySelector(".png").disabled = curve.error !== undefined;
      }
      updateLink(); // with the test values of the names this text has
      state.messages = curveMessages(curves);
      $("curve-messages").replaceChildren(...state.messages.map((m) => node("li", m)));
      $("status").textContent = "ready";
      // Drawn once the browser may paint the frame.
      await new Promise((resolve) => requestAnimationFrame(() => resolve()));
      state.latency.push(performance.now() - since);
    } catch (e) {
      state.errors.push(e.message);
      $("status").textContent = "the element failed: " + e.message;
    }
    state.shown = revision;
    document.body.dataset.shown = String(revision);
  }
  busy = false;
  document.body.dataset.state = "ready";
}

// --- the examples ---

async function loadExamples() {
  const files = await (await fetch("examples/index.json")).json();
  const select = $("example");
  for (const file of files) {
    const toml = await (await fetch("examples/" + file)).text();
    let scenario;
    try {
      scenario = await element.scenario(toml, file);
    } catch (e) {
      continue;
    }
    for (const el of scenario.elements) {
      const index = state.examples.length;
      state.examples.push({ file, toml, name: el.name, text: el.text, quantities: scenario.quantities,
                            curves: scenario.curves });
      const option = node("option", file + ": " + el.name + " (" + el.text + ")");
      option.value = String(index);
      select.append(option);
    }
  }
}

function useExample(index) {
  const e = state.examples[index];
  state.scenario = { toml: e.toml, element: e.name, file: e.file, quantities: e.quantities, curves: e.curves };
}

function chooseExample(index) {
  useExample(index);
  $("names-table").tBodies[0].dataset.key = "";
  setText(state.examples[index].text);
}

// The damping box above the plots and KVSCRES in the list of outputs are one choice.
function syncKvscres(from) {
  const short = $("outputs").querySelector('[data-choice="KVSCRES"]');
  const listed = $("output-list").querySelector('input[value="KVSCRES"]');
  if (from === listed) short.checked = listed.checked;
  else listed.checked = short.checked;
}

function buildSweepTools() {
  for (const sweep of SWEEPS) {
    const section = $("curve-" + sweep);
    const plot = new CurvePlot(section.querySelector("figure"), sweep);
    plots[sweep] = plot;
    const reset = section.querySelector(".reset");
    plot.onZoom = () => (reset.disabled = plot.zoom === null);
    reset.addEventListener("click", () => plot.resetZoom());
    section.querySelector(".csv").addEventListener("click", async () => {
      const curve = state.curves[sweep];
      if (!curve || curve.error !== undefined) return;
      try {
        const csv = await element.csv(curve.columns, curve.columns.map((c) => curve.values[c]));
        download("characteristic-" + sweep + ".csv", csv, "text/csv");
        $("status").textContent = "the " + sweep + " sweep written as CSV (" + curve.points + " points)";
      } catch (e) {
        $("status").textContent = "no CSV: " + e.message;
      }
    });
    section.querySelector(".png").addEventListener("click", async () => {
      if (!plot.plot || plot.failed) return;
      const from = state.scenario ? ", from " + state.scenario.file + ": " + state.scenario.element : "";
      download("characteristic-" + sweep + ".png", await plot.png(["trelvo1" + from + ", the parameter text: " +
        $("text").value]));
      $("status").textContent = "the " + sweep + " plot saved as PNG";
    });
    // Typing a range of one's own leaves the limits' range.
    for (const input of section.querySelectorAll(".from, .to"))
      input.addEventListener("input", () => {
        const auto = section.querySelector(".auto");
        if (auto) auto.checked = false;
      });
  }
  // Plots follow the width of the page.
  const observer = new ResizeObserver(() => SWEEPS.forEach((s) => plots[s].resize()));
  for (const sweep of SWEEPS) observer.observe($("curve-" + sweep).querySelector("figure"));
}

async function start() {
  state.tables = await element.tables();
  buildFields();
  buildSweepTools();
  const list = $("output-list");
  for (const o of state.tables.outputs) {
    const label = node("label");
    const box = node("input");
    box.type = "checkbox";
    box.value = o.keyword;
    box.addEventListener("change", () => {
      syncKvscres(box);
      edited();
    });
    label.append(box, " " + o.keyword + (o.unit ? " [" + o.unit + "]" : "") + " ");
    label.title = o.description;
    list.append(label);
  }
  for (const box of document.querySelectorAll("#outputs [data-choice], .sweep input"))
    box.addEventListener(box.type === "checkbox" ? "change" : "input", () => {
      if (box.dataset.choice === "KVSCRES") syncKvscres(box);
      edited();
    });
  $("text").addEventListener("input", () => {
    edited($("text"));
  });
  $("example").addEventListener("change", (e) => {
    if (e.target.value !== "") chooseExample(Number(e.target.value));
    else {
      state.scenario = null; // the text stays, without the example's names
      $("names-table").tBodies[0].dataset.key = "";
      edited();
    }
  });
  $("copy-text").addEventListener("click", () => copy($("text").value, "text"));
  $("copy-link").addEventListener("click", copyLink);
  $("download-scenario").addEventListener("click", () =>
    download("explored.toml", scenarioSkeleton($("text").value), "application/toml"));
  for (const a of document.querySelectorAll("a[data-focus]"))
    a.addEventListener("click", (e) => {
      e.preventDefault();
      const target = document.querySelector(a.dataset.focus);
      target.scrollIntoView({ block: "start" });
      target.focus();
    });
  window.addEventListener("hashchange", () => {
    const parts = readLink();
    if (parts !== null && location.hash !== currentLink()) openLink(parts);
  });
  await loadExamples();
  const parts = readLink();
  if (parts !== null) openLink(parts);
  else if (state.examples.length) {
    $("example").value = "0";
    chooseExample(0);
  } else setText("");
}

state.skeleton = () => scenarioSkeleton($("text").value);
start().catch((e) => {
  state.errors.push(String(e && e.message || e));
  $("status").textContent = "the page failed to start: " + (e && e.message || e);
  document.body.dataset.state = "failed";
});
