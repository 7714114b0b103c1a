// The calculation's own thread. Loads the core (tolmav.js and tolmav.wasm
// beside this file) and runs one calculation at a time for the page.
//
// From the page:  {type: "run", p, n, r}   the three texts of the fields
//                 {type: "ok"}             the box on screen was dismissed
// To the page:    {type: "line", which: 1 | 2, text}
//                 {type: "message", text}  the run waits for "ok"
//                 {type: "progress", fraction}
//                 {type: "done"}
//                 {type: "fault", text}    an exception or a trap; this
//                                          worker is finished with
// The page stops a run by ending this worker and starting a new one.
"use strict";
importScripts("tolmav.js");

// At most one progress report every this many milliseconds.
const PROGRESS_EVERY_MS = 50;

let dismissed = null;  // resolves the message that waits for "ok"
let progressAt = 0;

function fault(text) {
  postMessage({type: "fault", text: String(text)});
}

const core = createTolmav({
  onLine(which, text) {
    postMessage({type: "line", which, text});
  },
  onProgress(fraction) {
    const now = performance.now();
    if (now - progressAt < PROGRESS_EVERY_MS) return;
    progressAt = now;
    postMessage({type: "progress", fraction});
  },
  onMessage(text) {
    return new Promise((resolve) => {
      dismissed = resolve;
      postMessage({type: "message", text});
    });
  },
  onFault: fault,
  onAbort: fault,
});

// Copies a text into the core's memory as UTF-8; the caller frees it.
function cString(mod, text) {
  const size = mod.lengthBytesUTF8(text) + 1;
  const ptr = mod._malloc(size);
  if (!ptr) throw new Error("out of memory for a text of " + size + " bytes");
  mod.stringToUTF8(text, ptr, size);
  return ptr;
}

async function run(p, n, r) {
  const mod = await core;
  const texts = [p, n, r].map((t) => cString(mod, t));
  progressAt = performance.now();
  const completed = await mod.ccall("tolmav_web_run", "number", ["number", "number", "number"], texts,
                                    {async: true});
  texts.forEach((ptr) => mod._free(ptr));
  if (completed === 1) postMessage({type: "done"});
}

self.onmessage = (event) => {
  const m = event.data;
  if (m.type === "ok") {
    const resolve = dismissed;
    dismissed = null;
    if (resolve) resolve();
  } else if (m.type === "run") {
    run(String(m.p), String(m.n), String(m.r)).catch((error) => fault(describe(error)));
  }
};

// A trap comes as a RuntimeError ("unreachable", "memory access out of
// bounds"); anything else thrown is shown by its text.
function describe(error) {
  if (error instanceof Error) return error.message ? error.name + ": " + error.message : error.name;
  return String(error);
}

self.addEventListener("unhandledrejection", (event) => {
  event.preventDefault();
  fault(describe(event.reason));
});
core.catch((error) => fault(describe(error)));
