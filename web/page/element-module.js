// The element's interface for the page, over the worker that holds the module:
//   check(text)                  the checker's verdict, the JSON of trelvo-sim check --json
//                                ({json, check}: the text and the object parsed from it)
//   characteristic(text, options) the static characteristic of trelvo-sim curve, options
//                                {sweep: "DS"|"DV", from, to, points, ds, dv, outputs, scenario,
//                                element, names: test values {values: [{name, value}], curves:
//                                [{name, x, y}]}}; gives {columns, points, messages, values}
//                                with one Float64Array per column
//   explore(text, sweeps, served) check and characteristics of one text in one request: sweeps
//                                {DS: options, DV: options}, `auto: true` sweeping DS across
//                                the text's limits, `autoDs: true` sweeping DV at a DS outside
//                                the backlash; served: {name: test value} for named limits;
//                                gives {json, check, curves: {DS, DV}, limits}
//   csv(columns, values)         a characteristic's table as trelvo-sim curve -o writes it
//   tables()                     the element's parameter and output tables
//   scenario(toml, file)         a scenario's elements with their parameter texts
// Each gives a promise; requests are answered in the order they were made.
"use strict";

class ElementModule {
  constructor(workerUrl = "element-worker.js") {
    this.worker = new Worker(workerUrl);
    this.next = 1;
    this.waiting = new Map();
    this.worker.onmessage = (event) => {
      const { id, result, error } = event.data;
      const promise = this.waiting.get(id);
      this.waiting.delete(id);
      if (error !== undefined) promise.reject(new Error(error));
      else promise.resolve(result);
    };
  }
  request(op, ...args) {
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      this.worker.postMessage({ id, op, args });
    });
  }
  check(text) {
    return this.request("check", text);
  }
  characteristic(text, options) {
    return this.request("characteristic", text, options || {});
  }
  explore(text, sweeps, served) {
    return this.request("explore", text, sweeps, served || {});
  }
  csv(columns, values) {
    return this.request("csv", columns, values);
  }
  tables() {
    return this.request("tables");
  }
  scenario(toml, file) {
    return this.request("scenario", toml, file);
  }
}
