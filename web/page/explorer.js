// The explorer page: the parameter text and its fields kept in step, the checker's verdict with
// each warning at its field, and the force characteristics redrawn on every edit. The element runs
// in a worker (element-module.js); user text is only ever set as text, never as markup.
"use strict";

const element = new ElementModule();
const $ = (id) => document.getElementById(id);

// What the page shows, readable from outside (the browser tests and the benchmark read it).
const state = {
  tables: null,
  examples: [], // {file, toml, name, text}
  scenario: null, // the chosen example's {toml, element}: its quantities and curves serve names
  revision: 0, // counts the edits
  shown: -1, // the edit whose verdict and curves are shown
  checkJson: "",
  check: null,
  curves: {}, // by sweep: {options, columns, values, messages}
  latency: [], // ms from an edit to its redrawn curves
  errors: [],
};
window.explorer = state;

const LINK_LIMIT = 100000; // longer texts make no link: browsers cut long addresses

function node(tag, text, className) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;
  if (className) e.className = className;
  return e;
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

// Coefficients that span decades get a logarithmic slider; limits, positions and shape numbers a
// linear one.
function sliderKind(p) {
  return ["N/m", "Ns/m", "N"].includes(p.unit) && p.lowest >= 0 ? "log" : "lin";
}

const LOG_LOW = -3, LOG_HIGH = 9; // decades of a logarithmic slider; its left end is 0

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
    return 10 ** (LOG_LOW + at * (LOG_HIGH - LOG_LOW));
  }
  const [low, high] = JSON.parse(slider.dataset.range);
  return low + at * (high - low);
}

function placeSlider(p, slider, value) {
  if (!Number.isFinite(value)) return;
  if (slider.dataset.kind === "log") {
    const at = value <= 0 ? 0 : (Math.log10(value) - LOG_LOW) / (LOG_HIGH - LOG_LOW);
    slider.value = String(Math.round(1000 * Math.min(1, Math.max(0, at))));
    return;
  }
  const range = sliderRange(p, value);
  slider.dataset.range = JSON.stringify(range);
  slider.value = String(Math.round((1000 * (value - range[0])) / (range[1] - range[0] || 1)));
}

// Four significant digits, as a person would type it.
function typed(value) {
  return value === 0 ? "0" : String(Number(value.toPrecision(4)));
}

function buildFields() {
  const body = $("fields").tBodies[0];
  state.tables.parameters.forEach((p, i) => {
    const row = node("tr");
    row.dataset.position = String(p.position);
    row.dataset.keyword = p.keyword;
    row.append(node("td", String(p.position)), node("th", p.keyword));
    const input = node("input");
    input.className = "token";
    input.setAttribute("aria-label", p.keyword);
    input.size = 10;
    input.addEventListener("input", () => setText(withToken($("text").value, i, input.value), input));
    const cell = node("td");
    cell.append(input);
    row.append(cell, node("td", p.unit));
    const slider = node("input");
    slider.type = "range";
    slider.min = "0";
    slider.max = "1000";
    slider.className = "slider";
    slider.dataset.kind = sliderKind(p);
    slider.title = slider.dataset.kind === "log" ? "logarithmic" : "linear";
    slider.setAttribute("aria-label", p.keyword + " (" + slider.title + ")");
    placeSlider(p, slider, p.default);
    slider.addEventListener("input", () => {
      input.value = typed(sliderToValue(p, slider));
      setText(withToken($("text").value, i, input.value), slider);
    });
    const adjust = node("td");
    adjust.append(slider);
    const about = node("td");
    about.append(node("span", p.description + " (default " + p.default + ")", "description"));
    about.append(node("ul", undefined, "field-warnings"));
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
    if (input !== from && input.value !== token) input.value = token;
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
  if (p.value === null) return p.keyword === "FSTFCH" || p.keyword === "FFRCCH" ? "host curve" : "host's value";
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

// --- the characteristics ---

const COLORS = ["#1f5fa8", "#c2410c", "#15803d", "#7e22ce", "#b91c1c", "#0e7490", "#a16207"];

function number(input, fallback) {
  const v = Number(input.value);
  return input.value.trim() !== "" && Number.isFinite(v) ? v : fallback;
}

// The zone of a position difference: 0 inside the backlash, +-1 between it and the second step,
// +-2 beyond the second step's limits.
function zoneOf(ds, lim) {
  const sign = ds < 0 ? -1 : 1;
  if (lim.secondStep && (ds < lim.secondStep[0] || ds > lim.secondStep[1])) return 2 * sign;
  if (lim.backlash && ds >= lim.backlash[0] && ds <= lim.backlash[1]) return 0;
  return sign;
}

// The options of a sweep as the fields give them; DS across the limits of the text unless the
// range is given.
function sweepOptions(sweep) {
  const box = $("sweep-" + sweep);
  const options = { sweep, points: Math.round(number(box.querySelector(".points"), 2001)) };
  if (!(options.points >= 2 && options.points <= 100000)) options.points = 2001;
  if (sweep === "DS") {
    options.auto = box.querySelector(".auto").checked;
    options.from = number(box.querySelector(".from"), -0.01);
    options.to = number(box.querySelector(".to"), 0.01);
    options.dv = number(box.querySelector(".fixed"), 0);
    options.ds = 0;
  } else {
    options.from = number(box.querySelector(".from"), -1);
    options.to = number(box.querySelector(".to"), 1);
    options.ds = number(box.querySelector(".fixed"), 0);
    options.dv = 0;
  }
  options.outputs = chosenOutputs();
  if (state.scenario) {
    options.scenario = state.scenario.toml;
    options.element = state.scenario.element;
  }
  return options;
}

function chosenOutputs() {
  const chosen = [];
  if ($("outputs").querySelector('[data-choice="KVSCRES"]').checked) chosen.push("KVSCRES");
  for (const box of $("output-list").querySelectorAll("input:checked"))
    if (!chosen.includes(box.value)) chosen.push(box.value);
  return chosen;
}

function unitOfOutput(name) {
  const o = state.tables.outputs.find((x) => x.keyword === name);
  return o ? o.unit : "";
}

// Central differences of y over x.
function slope(x, y) {
  const n = x.length, s = new Array(n);
  for (let i = 0; i < n; ++i) {
    const a = Math.max(0, i - 1), b = Math.min(n - 1, i + 1);
    s[i] = (y[b] - y[a]) / (x[b] - x[a]);
  }
  return s;
}

const plots = {};

function draw(sweep, curve, lim) {
  const x = Array.from(curve.values[sweep]);
  const force = Array.from(curve.values.force);
  const series = [{ label: sweep === "DS" ? "DS [m]" : "DV [m/s]" }];
  const data = [x];
  const units = []; // the axes' units in the order they come
  const named = {}; // the curves on each unit's axis
  const add = (label, unit, y) => {
    if (!units.includes(unit)) units.push(unit);
    (named[unit] = named[unit] || []).push(label);
    series.push({ label: label + (unit ? " [" + unit + "]" : ""), scale: unit || "-", stroke: COLORS[(series.length - 1) % COLORS.length], width: 1.5, points: { show: false } });
    data.push(y.map((v) => (Number.isFinite(v) ? v : null)));
  };
  add("force", "N", force);
  if ($("outputs").querySelector('[data-choice="slope"]').checked)
    sweep === "DS" ? add("stiffness dF/dDS", "N/m", slope(x, force)) : add("damping dF/dDV", "Ns/m", slope(x, force));
  for (const name of curve.columns.slice(2)) add(name, unitOfOutput(name), Array.from(curve.values[name]));
  if ($("outputs").querySelector('[data-choice="zone"]').checked)
    add("zone", "zone", sweep === "DS" ? x.map((d) => zoneOf(d, lim)) : x.map(() => zoneOf(curve.options.ds, lim)));
  const axes = [{ label: series[0].label }].concat(units.map((unit, k) => ({
    scale: unit || "-", label: unit === "zone" ? "zone (0 inside the backlash, ±2 beyond the second step)" : named[unit].join(", ") + " [" + (unit || "1") + "]",
    side: k % 2 === 0 ? 3 : 1, grid: { show: k === 0 }, size: 70,
  })));
  const scales = { x: { time: false } };
  for (const unit of units) scales[unit || "-"] = {};
  const key = JSON.stringify(series.map((s) => s.label));
  const target = $("plot-" + sweep);
  plots[sweep + "limits"] = sweep === "DS" ? lim : {};
  if (!plots[sweep] || plots[sweep].key !== key) {
    if (plots[sweep]) plots[sweep].plot.destroy();
    const plot = new uPlot({
      width: Math.max(400, target.clientWidth || 640), height: 280, series, axes, scales,
      legend: { live: false },
      hooks: { drawClear: [(u) => shade(u, plots[sweep + "limits"])] },
    }, data, target);
    plots[sweep] = { plot, key };
  } else {
    plots[sweep].plot.setData(data);
  }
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
      ctx.beginPath();
      ctx.moveTo(px(v), top);
      ctx.lineTo(px(v), top + height);
      ctx.stroke();
    }
  }
  ctx.restore();
}

// --- the link, the copies and the scenario ---

function linkOf(text) {
  return "#text=" + encodeURIComponent(text);
}

function updateLink(text) {
  let link = "";
  try {
    link = linkOf(text);
  } catch (e) {
    link = ""; // a text that is no Unicode makes no link
  }
  const ok = link !== "" && link.length <= LINK_LIMIT;
  $("link").href = ok ? link : "#";
  $("link").textContent = ok ? "Link to this text" : "(the text is too long for a link)";
  if (ok && location.hash !== link) history.replaceState(null, "", link);
}

function textFromLink() {
  const hash = location.hash;
  if (!hash.startsWith("#text=")) return null;
  try {
    return decodeURIComponent(hash.slice(6));
  } catch (e) {
    return null;
  }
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

function scenarioSkeleton(text) {
  const tokens = tokensOf(text).length;
  const served = state.scenario ? servedTables(state.scenario.toml) : "";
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

function download(name, text) {
  const url = URL.createObjectURL(new Blob([text], { type: "application/toml" }));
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

// --- one edit after another ---

let busy = false;
let editedAt = 0;

function edited(from) {
  state.revision += 1;
  editedAt = performance.now();
  document.body.dataset.revision = String(state.revision);
  fillFields(from);
  updateLink($("text").value);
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
      const { json, check, curves } = await element.explore(text, {
        DS: sweepOptions("DS"),
        DV: sweepOptions("DV"),
      });
      state.checkJson = json;
      state.check = check;
      showCheck(check);
      const messages = [];
      const lim = limitsOf(check);
      for (const sweep of ["DS", "DV"]) {
        const curve = curves[sweep];
        state.curves[sweep] = curve;
        if (sweep === "DS" && $("sweep-DS").querySelector(".auto").checked) {
          $("sweep-DS").querySelector(".from").value = String(curve.options.from);
          $("sweep-DS").querySelector(".to").value = String(curve.options.to);
        }
        if (curve.error !== undefined) {
          messages.push(sweep + ": " + curve.error);
          continue;
        }
        draw(sweep, curve, lim);
        for (const m of curve.messages) messages.push(sweep + ": " + m.text);
      }
      $("curve-messages").replaceChildren(...messages.map((m) => node("li", m)));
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
      state.examples.push({ file, toml, name: el.name, text: el.text });
      const option = node("option", file + ": " + el.name + " (" + el.text + ")");
      option.value = String(index);
      select.append(option);
    }
  }
}

function chooseExample(index) {
  const example = state.examples[index];
  state.scenario = { toml: example.toml, element: example.name, file: example.file };
  setText(example.text);
}

async function start() {
  state.tables = await element.tables();
  buildFields();
  const list = $("output-list");
  for (const o of state.tables.outputs) {
    const label = node("label");
    const box = node("input");
    box.type = "checkbox";
    box.value = o.keyword;
    box.addEventListener("change", () => edited());
    label.append(box, " " + o.keyword + (o.unit ? " [" + o.unit + "]" : "") + " ");
    label.title = o.description;
    list.append(label);
  }
  for (const box of document.querySelectorAll("#outputs [data-choice], .sweep input"))
    box.addEventListener(box.type === "checkbox" ? "change" : "input", () => edited());
  $("text").addEventListener("input", () => {
    edited($("text"));
  });
  $("example").addEventListener("change", (e) => e.target.value !== "" && chooseExample(Number(e.target.value)));
  $("copy-text").addEventListener("click", () => copy($("text").value, "text"));
  $("copy-link").addEventListener("click", () => copy(location.href, "link"));
  $("download-scenario").addEventListener("click", () => download("explored.toml", scenarioSkeleton($("text").value)));
  window.addEventListener("hashchange", () => {
    const text = textFromLink();
    if (text !== null && text !== $("text").value) setText(text);
  });
  await loadExamples();
  const linked = textFromLink();
  if (linked !== null) setText(linked);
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
