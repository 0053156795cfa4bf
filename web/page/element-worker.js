// The element in a worker, so that the page never waits on it: loads the module (the element,
// its checker and its characteristic in WebAssembly) and answers one request at a time, in the
// order they came. A request is {id, op, args}; the answer {id, result} or {id, error}.
"use strict";

importScripts("trelvo1-explorer.js", "limits.js");

const encoder = new TextEncoder();
const decoder = new TextDecoder();
let module = null;
let ranges = null; // the element's parameter ranges by keyword, for the limits of test values

// A JavaScript string as a NUL-terminated UTF-8 text in the module's memory; free it after use.
function textIn(text) {
  const bytes = encoder.encode(text);
  const at = module._malloc(bytes.length + 1);
  if (!at) throw new Error("the module is out of memory");
  module.HEAPU8.set(bytes, at);
  module.HEAPU8[at + bytes.length] = 0;
  return at;
}

function textAt(reply) {
  const end = module.HEAPU8.indexOf(0, reply);
  return decoder.decode(module.HEAPU8.subarray(reply, end));
}

// The module's functions take and give 64-bit addresses (BigInt).
function call(name, ...texts) {
  const addresses = texts.map(textIn);
  try {
    return textAt(Number(module["_" + name](...addresses.map(BigInt))));
  } finally {
    addresses.forEach((at) => module._free(at));
  }
}

function parsed(json) {
  const value = JSON.parse(json);
  if (value && typeof value === "object" && "error" in value) throw new Error(value.error);
  return value;
}

const operations = {
  // The checker's JSON as trelvo-sim check --json writes it, as text and parsed.
  check(text) {
    const json = call("trelvo_explorer_check", text);
    return { json, check: parsed(json) };
  },
  tables() {
    return parsed(call("trelvo_explorer_tables"));
  },
  scenario(toml, file) {
    return parsed(call("trelvo_explorer_scenario", toml, file));
  },
  // {columns, points, messages, values: {column: Float64Array}}, the arrays copied out of the
  // module's memory.
  characteristic(text, options) {
    const request = Object.assign({}, options, { text });
    const reply = parsed(call("trelvo_explorer_characteristic", JSON.stringify(request)));
    const at = Number(module._trelvo_explorer_columns());
    const all = new Float64Array(module.HEAPU8.buffer, at, reply.columns.length * reply.points);
    reply.values = {};
    reply.columns.forEach((name, c) => {
      reply.values[name] = all.slice(c * reply.points, (c + 1) * reply.points);
    });
    return reply;
  },
  // One edit's verdict and characteristics in one go: {json, check, curves: {sweep: reply or
  // {error}}}. A DS sweep with `auto` runs across the limits of the checked text, and a DV
  // sweep with `autoDs` at a DS outside the backlash; `served` gives the test values of names.
  explore(text, sweeps, served) {
    const result = operations.check(text);
    if (ranges === null) ranges = rangesOf(operations.tables());
    const limits = limitsOf(result.check, served || {}, ranges);
    result.curves = {};
    for (const [sweep, options] of Object.entries(sweeps)) {
      const used = Object.assign({}, options);
      if (used.auto) [used.from, used.to] = rangeAcross(limits);
      if (used.autoDs) used.ds = outsideBacklash(limits);
      delete used.auto;
      delete used.autoDs;
      try {
        result.curves[sweep] = operations.characteristic(text, used);
      } catch (error) {
        result.curves[sweep] = { error: String((error && error.message) || error) };
      }
      result.curves[sweep].options = used;
    }
    result.limits = limits;
    return result;
  },
  // The table of a characteristic as trelvo-sim curve -o writes it.
  csv(columns, values) {
    const points = values.length ? values[0].length : 0;
    const at = module._malloc(Math.max(1, columns.length * points * 8));
    if (!at) throw new Error("the module is out of memory");
    const names = textIn(JSON.stringify(columns));
    try {
      const heap = new Float64Array(module.HEAPU8.buffer, at, columns.length * points);
      values.forEach((column, c) => heap.set(column, c * points));
      const csv = textAt(Number(module._trelvo_explorer_csv(BigInt(names), BigInt(at), points)));
      if (csv.startsWith("{")) parsed(csv);
      return csv;
    } finally {
      module._free(at);
      module._free(names);
    }
  },
};

// The arrays of a result, handed over rather than copied.
function transferables(result) {
  const replies = result && result.curves ? Object.values(result.curves) : [result];
  return replies.flatMap((r) => (r && r.values ? Object.values(r.values).map((a) => a.buffer) : []));
}

function load() {
  return createTrelvoExplorer().then((instance) => {
    module = instance;
  });
}
let loaded = load();

self.onmessage = (event) => {
  const { id, op, args } = event.data;
  loaded = loaded
    .then(() => {
      if (!(op in operations)) throw new Error("no operation " + op);
      const result = operations[op](...args);
      self.postMessage({ id, result }, transferables(result));
    })
    .catch((error) => {
      self.postMessage({ id, error: String((error && error.message) || error) });
      // A trap leaves the module's memory as it stood: the next request gets a fresh one.
      if (error instanceof WebAssembly.RuntimeError) return load();
    });
};
