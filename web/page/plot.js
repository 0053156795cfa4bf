// One characteristic's plot, read as a datasheet: axes in SI units sized to their labels, a
// legend that is also the read-out at the cursor (mouse, touch or keyboard), zoom and pan that
// survive every redraw, the reason in place of a curve that could not be computed, a text
// alternative, and the picture as PNG. Drawn by uPlot, without snapping lines to whole pixels.
"use strict";

// Colour and dash per curve, in the order they come: no two alike, so that curves lying on top
// of each other (a force and its share) still show both.
const CURVE_STYLES = [
  { stroke: "#1f5fa8", dash: [], width: 2 },
  { stroke: "#d95f02", dash: [7, 4], width: 2 },
  { stroke: "#1b9e77", dash: [2, 3], width: 2.5 },
  { stroke: "#7570b3", dash: [10, 3, 2, 3], width: 1.75 },
  { stroke: "#e7298a", dash: [4, 4], width: 1.75 },
  { stroke: "#66a61e", dash: [12, 4], width: 1.5 },
  { stroke: "#a6761d", dash: [1, 3], width: 2.5 },
  { stroke: "#4b5563", dash: [6, 2, 1, 2], width: 1.5 },
];

// What an axis of each unit measures.
const AXIS_TITLES = { N: "force", "N/m": "stiffness", "Ns/m": "damping", m: "position", "m/s": "velocity", zone: "zone" };
const AXIS_FONT = "12px system-ui, sans-serif";
const LABEL_FONT = "bold 12px system-ui, sans-serif";

let measuring = null;
function textWidth(text, font) {
  measuring = measuring || document.createElement("canvas").getContext("2d");
  measuring.font = font;
  return measuring.measureText(text).width;
}

// The y range of a scale: the data's with a margin, and a band around a constant (0 N gives
// −1 … 1 N, not 0 … 100).
function yRange(u, min, max) {
  if (min === null || max === null || !Number.isFinite(min) || !Number.isFinite(max)) return [-1, 1];
  if (min === max) {
    const d = Math.abs(min) * 0.1 || 1;
    return [min - d, max + d];
  }
  return uPlot.rangeNum(min, max, 0.1, true);
}

class CurvePlot {
  // `figure` holds .plot (the drawing), .legend, .plot-error, .plot-notes and figcaption.
  constructor(figure, sweep) {
    this.figure = figure;
    this.sweep = sweep;
    this.target = figure.querySelector(".plot");
    this.legend = figure.querySelector(".legend");
    this.error = figure.querySelector(".plot-error");
    this.notes = figure.querySelector(".plot-notes");
    this.caption = figure.querySelector("figcaption");
    this.plot = null;
    this.key = "";
    this.zoom = null; // [min, max] of x, kept over redraws until reset
    this.spec = null;
    this.cursor = null; // the point of the read-out
    this.onZoom = () => {};
    this.titles = {}; // axis index: title with its unit's prefix, set as the ticks are made
    this.target.addEventListener("keydown", (e) => this.key_(e));
  }

  // Draws spec {x, xName, xUnit, series: [{name, unit, values (null where not finite), raw,
  // note}], slope(i), slopeName, slopeUnit, slopeDrawn, shade(u), notes, describe, limitsText}.
  show(spec) {
    this.spec = spec;
    this.failed = null;
    this.figure.classList.remove("failed");
    this.error.hidden = true;
    this.error.textContent = "";
    const data = [spec.x].concat(spec.series.map((s) => s.values));
    const key = JSON.stringify(spec.series.map((s) => [s.name, s.unit]));
    if (!this.plot || this.key !== key) this.create_(spec, data, key);
    else this.plot.setData(data);
    if (this.zoom) this.applyZoom_();
    this.showNotes_(spec.notes || []);
    this.buildLegend_();
    this.readout_(this.cursorIndex_());
    this.describe_();
  }

  // No curve: the reason stands on the plot, which is emptied and greyed; `ends` is the range
  // that was asked for.
  fail(reason, ends, notes) {
    this.failed = reason;
    this.spec = null;
    this.figure.classList.add("failed");
    this.error.hidden = false;
    this.error.textContent = reason;
    if (this.plot) {
      // The zoom is kept for the next curve.
      this.plot.setData([ends].concat(this.plot.data.slice(1).map(() => [null, null])));
    }
    this.showNotes_(notes || []);
    this.legend.replaceChildren();
    this.caption.textContent = reason;
    this.target.setAttribute("aria-label", this.caption.textContent);
  }

  create_(spec, data, key) {
    if (this.plot) this.plot.destroy();
    this.key = key;
    const units = [];
    for (const s of spec.series) if (!units.includes(s.unit)) units.push(s.unit);
    const series = [{ label: spec.xName }].concat(spec.series.map((s, i) => {
      const style = CURVE_STYLES[i % CURVE_STYLES.length];
      return { label: s.name, scale: s.unit || "-", stroke: style.stroke, dash: style.dash, width: style.width,
               points: { show: false }, spanGaps: false };
    }));
    const axes = [this.axis_(0, "x", spec.xName, spec.xUnit, 2)].concat(units.map((unit, k) =>
      Object.assign(this.axis_(k + 1, unit || "-", AXIS_TITLES[unit] || "", unit, k % 2 === 0 ? 3 : 1),
                    { grid: { show: k === 0, stroke: "#e5e7eb", width: 1 } })));
    const scales = { x: { time: false } };
    for (const unit of units) scales[unit || "-"] = { range: yRange };
    if (units.includes("zone")) scales.zone = { range: () => [-2.5, 2.5] };
    const self = this;
    this.plot = new uPlot({
      width: this.width_(), height: this.height_(), series, axes, scales, pxAlign: 0,
      legend: { show: false },
      cursor: { y: false, drag: { x: true, y: false, setScale: false }, points: { size: 9, width: 2, fill: "#fff" } },
      hooks: {
        drawClear: [(u) => self.spec && self.spec.shade && self.spec.shade(u)],
        setSelect: [(u) => self.selected_(u)],
        setCursor: [(u) => self.readout_(u.cursor.idx)],
      },
    }, data, this.target);
    this.plot.over.addEventListener("dblclick", () => this.resetZoom());
    this.plot.over.addEventListener("wheel", (e) => this.wheel_(e), { passive: false });
    this.plot.root.addEventListener("mousedown", (e) => this.panStart_(e), true);
    this.plot.over.addEventListener("touchstart", (e) => this.touch_(e), { passive: true });
    this.plot.over.addEventListener("touchmove", (e) => this.touch_(e), { passive: true });
  }

  // An axis whose ticks carry the prefix of their largest magnitude, in its title, and as many
  // decimals as their step needs; its size follows its widest label.
  axis_(index, scale, title, unit, side) {
    const self = this;
    const vertical = side === 1 || side === 3;
    return {
      scale, side, font: AXIS_FONT, labelFont: LABEL_FONT, labelSize: 20, gap: 4,
      label: () => self.titles[index] || title,
      values: (u, splits, axisIndex, space, step) => {
        if (unit === "zone") {
          self.titles[index] = "zone";
          return splits.map((v) => (Number.isInteger(v) ? minus(String(v)) : ""));
        }
        const { labels, unit: shown } = tickLabels(splits, step, unit);
        self.titles[index] = (title ? title + " " : "") + "[" + (shown || "1") + "]";
        return labels;
      },
      size: vertical ? (u, values) => {
        if (!values) return 50;
        const widest = Math.max(0, ...values.map((v) => textWidth(v, AXIS_FONT)));
        return Math.ceil(widest) + 10 + 4 + 20 + 8;
      } : 44,
      splits: unit === "zone" ? () => [-2, -1, 0, 1, 2] : undefined,
      incrs: unit === "zone" ? [1] : undefined,
    };
  }

  width_() {
    return Math.max(240, Math.floor(this.figure.clientWidth || 640));
  }

  height_() {
    return Math.round(Math.min(300, Math.max(200, this.width_() * 0.45)));
  }

  resize() {
    if (this.plot) {
      const width = this.width_(), height = this.height_();
      if (width !== this.plot.width || height !== this.plot.height) this.plot.setSize({ width, height });
    }
  }

  // --- zoom and pan, in x only; y follows the curves in view ---

  extent_() {
    const x = this.plot.data[0];
    return [Math.min(x[0], x[x.length - 1]), Math.max(x[0], x[x.length - 1])];
  }

  zoomTo(min, max) {
    if (!this.plot || !(max > min)) return;
    const [lo, hi] = this.extent_();
    this.zoom = min <= lo && max >= hi ? null : [min, max];
    this.applyZoom_();
    this.onZoom(this);
  }

  resetZoom() {
    this.zoom = null;
    this.applyZoom_();
    this.onZoom(this);
  }

  applyZoom_() {
    if (!this.plot) return;
    const [lo, hi] = this.zoom || this.extent_();
    this.plot.setScale("x", { min: lo, max: hi });
    this.describe_();
  }

  // The x range in view: the zoom's, or the whole sweep's.
  view_() {
    return this.zoom || this.extent_();
  }

  zoomBy(factor, at) {
    const [lo, hi] = this.view_();
    const centre = at === undefined ? (lo + hi) / 2 : at;
    this.zoomTo(centre - (centre - lo) * factor, centre + (hi - centre) * factor);
  }

  pan(fraction) {
    const [lo, hi] = this.view_();
    const d = (hi - lo) * fraction;
    this.zoomTo(lo + d, hi + d);
  }

  selected_(u) {
    if (u.select.width > 3) {
      this.zoomTo(u.posToVal(u.select.left, "x"), u.posToVal(u.select.left + u.select.width, "x"));
    }
    if (u.select.width > 0) u.setSelect({ left: 0, top: 0, width: 0, height: 0 }, false);
  }

  wheel_(e) {
    e.preventDefault();
    const at = this.plot.posToVal(e.offsetX, "x");
    this.zoomBy(e.deltaY > 0 ? 1.25 : 0.8, at);
  }

  // Shift and drag pans.
  panStart_(e) {
    if (!e.shiftKey || e.button !== 0) return;
    e.stopPropagation();
    e.preventDefault();
    const [lo, hi] = this.view_();
    const perPixel = (hi - lo) / this.plot.bbox.width * (window.devicePixelRatio || 1);
    const from = e.clientX;
    const move = (m) => {
      const d = (from - m.clientX) * perPixel;
      this.zoomTo(lo + d, hi + d);
    };
    const up = () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
  }

  touch_(e) {
    if (e.touches.length !== 1) return;
    const r = this.plot.over.getBoundingClientRect();
    this.plot.setCursor({ left: e.touches[0].clientX - r.left, top: e.touches[0].clientY - r.top });
  }

  // Keys on the focused plot: ← → move the read-out, with Shift they pan; + and − zoom, 0 resets.
  key_(e) {
    if (!this.plot || this.failed) return;
    const n = this.plot.data[0].length;
    if ((e.key === "ArrowLeft" || e.key === "ArrowRight") && !e.shiftKey) {
      const [lo, hi] = this.view_();
      const x = this.plot.data[0];
      let i = this.cursorIndex_();
      if (i === null) i = Math.round((n - 1) / 2);
      const visible = x.filter((v) => v >= lo && v <= hi).length || n;
      const step = Math.max(1, Math.round(visible / 100));
      i = Math.max(0, Math.min(n - 1, i + (e.key === "ArrowRight" ? step : -step)));
      this.cursor = i;
      this.plot.setCursor({ left: this.plot.valToPos(x[i], "x"), top: this.plot.over.clientHeight / 2 });
      this.readout_(i);
    } else if (e.key === "ArrowLeft" || e.key === "ArrowRight") {
      this.pan(e.key === "ArrowRight" ? 0.1 : -0.1);
    } else if (e.key === "+" || e.key === "=") {
      this.zoomBy(0.5);
    } else if (e.key === "-" || e.key === "_") {
      this.zoomBy(2);
    } else if (e.key === "0" || e.key === "Escape") {
      this.resetZoom();
    } else {
      return;
    }
    e.preventDefault();
  }

  cursorIndex_() {
    if (!this.plot) return null;
    const i = this.plot.cursor.idx;
    return i === null || i === undefined ? this.cursor : i;
  }

  // --- the legend, which is the read-out ---

  buildLegend_() {
    const rows = [];
    const head = document.createElement("tr");
    head.className = "at";
    head.append(cell("th", ""), cell("th", this.spec.xName), cell("td", "", "value"));
    rows.push(head);
    this.spec.series.forEach((s, i) => {
      const row = document.createElement("tr");
      row.dataset.series = s.name;
      const swatch = cell("td", "");
      swatch.append(lineSample(CURVE_STYLES[i % CURVE_STYLES.length]));
      const name = cell("th", s.name + (s.unit && s.unit !== "zone" ? " [" + s.unit + "]" : ""));
      if (s.note) name.title = s.note;
      row.append(swatch, name, cell("td", "", "value"));
      rows.push(row);
    });
    // The slope at the cursor, unless it is drawn as a curve of its own.
    if (!this.spec.slopeDrawn) {
      const slope = document.createElement("tr");
      slope.className = "slope";
      slope.append(cell("td", ""), cell("th", this.spec.slopeName), cell("td", "", "value"));
      rows.push(slope);
    }
    this.legend.replaceChildren(...rows);
  }

  // Fills the legend's values with the point `i` of the sweep (none: a hint).
  readout_(i) {
    if (!this.spec || this.failed || !this.legend.rows.length) return;
    const rows = this.legend.rows;
    if (i === null || i === undefined) i = this.cursor;
    const set = (row, value, unit, exact) => {
      const td = row.querySelector(".value");
      td.textContent = value === undefined ? "" : siText(value, unit);
      if (exact === undefined) delete td.dataset.value;
      else td.dataset.value = exact;
    };
    if (i === null || i === undefined || i < 0 || i >= this.spec.x.length) {
      rows[0].querySelector(".value").textContent = "point at a curve for its values";
      delete rows[0].dataset.index;
      for (let r = 1; r < rows.length; ++r) set(rows[r], undefined);
      return;
    }
    this.cursor = i;
    rows[0].dataset.index = String(i);
    set(rows[0], this.spec.x[i], this.spec.xUnit, String(this.spec.x[i]));
    this.spec.series.forEach((s, k) => {
      const v = s.raw ? s.raw[i] : s.values[i]; // the double as computed, NaN and infinities too
      set(rows[k + 1], v === null ? NaN : v, s.unit === "zone" ? "" : s.unit, String(v));
    });
    const slopeRow = this.legend.querySelector("tr.slope");
    if (slopeRow) {
      const slope = this.spec.slope(i);
      set(slopeRow, slope, this.spec.slopeUnit, String(slope));
    }
  }

  showNotes_(notes) {
    this.notes.replaceChildren(...notes.map((n) => cell("li", n)));
    this.notes.hidden = notes.length === 0;
  }

  // The text alternative: what is drawn, over which range, and the limits.
  describe_() {
    if (!this.spec || this.failed || !this.plot) return;
    const [lo, hi] = this.view_();
    const parts = [this.spec.describe + ", " + this.spec.xName + " from " + siText(lo, this.spec.xUnit, 4) +
                   " to " + siText(hi, this.spec.xUnit, 4) + (this.zoom ? " (zoomed)" : "")];
    for (const s of this.spec.series) {
      const inView = s.values.filter((v, i) => v !== null && this.spec.x[i] >= lo && this.spec.x[i] <= hi);
      if (!inView.length || s.unit === "zone") continue;
      let min = Infinity, max = -Infinity;
      for (const v of inView) { if (v < min) min = v; if (v > max) max = v; }
      parts.push(s.name + " " + siText(min, s.unit, 4) + " … " + siText(max, s.unit, 4));
    }
    if (this.spec.limitsText) parts.push(this.spec.limitsText);
    this.caption.textContent = parts.join("; ") + ".";
    this.target.setAttribute("aria-label", this.caption.textContent);
  }

  // --- the picture ---

  // The plot under `heading` (lines of text), with its legend, notes and caption below, on
  // white, as a PNG blob.
  png(heading) {
    const source = this.plot.ctx.canvas;
    const ratio = source.width / this.plot.width;
    const line = 18 * ratio, margin = 10 * ratio, width = source.width - 2 * margin;
    const canvas = document.createElement("canvas");
    const ctx = canvas.getContext("2d");
    const font = 12 * ratio + "px system-ui, sans-serif";
    ctx.font = font;
    // Lines no wider than the picture, broken at blanks (or anywhere in a long token list).
    const wrap = (text) => {
      const out = [];
      let rest = text;
      while (rest.length) {
        let n = rest.length;
        while (n > 1 && ctx.measureText(rest.slice(0, n)).width > width) n = Math.floor(n * 0.9);
        const blank = rest.lastIndexOf(" ", n);
        if (n < rest.length && blank > n / 2) n = blank + 1;
        out.push(rest.slice(0, n));
        rest = rest.slice(n);
      }
      return out;
    };
    const top = heading.flatMap(wrap);
    const curves = this.spec.series.map((s, i) => ({ style: CURVE_STYLES[i % CURVE_STYLES.length],
      text: s.name + (s.unit && s.unit !== "zone" ? " [" + s.unit + "]" : "") }));
    const below = Array.from(this.notes.children, (li) => li.textContent).concat([this.caption.textContent]).flatMap(wrap);
    canvas.width = source.width;
    canvas.height = source.height + line * (top.length + curves.length + below.length + 2);
    ctx.fillStyle = "#fff";
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.font = font;
    ctx.textBaseline = "middle";
    ctx.fillStyle = "#1c1c1c";
    let y = line * 0.8;
    for (const t of top) {
      ctx.fillText(t, margin, y);
      y += line;
    }
    ctx.drawImage(source, 0, y);
    y += source.height + line * 0.5;
    for (const c of curves) {
      ctx.strokeStyle = c.style.stroke;
      ctx.lineWidth = c.style.width * ratio;
      ctx.setLineDash(c.style.dash.map((d) => d * ratio));
      ctx.beginPath();
      ctx.moveTo(margin, y);
      ctx.lineTo(margin + 30 * ratio, y);
      ctx.stroke();
      ctx.fillText(c.text, margin + 38 * ratio, y);
      y += line;
    }
    ctx.setLineDash([]);
    ctx.fillStyle = "#444";
    for (const t of below) {
      ctx.fillText(t, margin, y);
      y += line;
    }
    return new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
  }
}

function cell(tag, text, className) {
  const e = document.createElement(tag);
  e.textContent = text;
  if (className) e.className = className;
  return e;
}

// A short piece of a curve's line, for the legend.
function lineSample(style) {
  const c = document.createElement("canvas");
  const ratio = window.devicePixelRatio || 1;
  c.width = 32 * ratio;
  c.height = 10 * ratio;
  c.style.width = "32px";
  c.style.height = "10px";
  c.setAttribute("aria-hidden", "true");
  const ctx = c.getContext("2d");
  ctx.scale(ratio, ratio);
  ctx.strokeStyle = style.stroke;
  ctx.lineWidth = style.width;
  ctx.setLineDash(style.dash);
  ctx.beginPath();
  ctx.moveTo(0, 5);
  ctx.lineTo(32, 5);
  ctx.stroke();
  return c;
}
