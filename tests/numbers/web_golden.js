// Holds the explorer module's copy of the element to the golden trace that trelvo1-numbers holds
// the native builds to (golden/trace.txt): its maths are the same portable library's.
//   node web_golden.js verify GOLDEN      every kept digest must come out again (exit status 1 if not)
//   node web_golden.js record GOLDEN [N]  writes the digests of N sequences (4000) of the seed
"use strict";
const fs = require("fs");
const path = require("path");

const [mode, file, count] = process.argv.slice(2);
const hex = (d) => BigInt.asUintN(64, d).toString(16).padStart(16, "0");

require(path.join(process.cwd(), "trelvo1-numbers-web.js"))().then((module) => {
  const digest = (seed, k) => module._trelvo_numbers_digest(BigInt(seed), BigInt(k));
  if (mode === "record") {
    const seed = 20261225, n = Number(count || 4000);
    const lines = ["seed " + seed + " sequences " + n];
    for (let k = 0; k < n; ++k) lines.push(k + " " + hex(digest(seed, k)));
    fs.writeFileSync(file, lines.join("\n") + "\n");
    console.log("recorded " + n + " sequences of seed " + seed + " in " + file);
    return;
  }
  const lines = fs.readFileSync(file, "utf8").trim().split("\n");
  const [, seed, , n] = lines[0].split(" ");
  let differing = 0;
  for (const line of lines.slice(1)) {
    const [k, kept] = line.split(" ");
    const got = hex(digest(seed, k));
    if (got === kept) continue;
    if (differing++ < 10) console.log("sequence " + k + ": digest " + got + ", kept " + kept);
  }
  console.log(differing + " of " + n + " sequences differ from " + file);
  process.exitCode = differing === 0 ? 0 : 1;
});
