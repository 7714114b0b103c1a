// The calculation's own thread. Loads the core (tolmav.js and tolmav.wasm
// beside this file) and runs one calculation at a time under the run rules,
// whose screen is the page: each call of the screen becomes a message.
//
// From the page:  {type: "run", p, n, r, returnFocus}
//                 {type: "box", dismissed}   the box on screen is gone;
//                                            dismissed false: Cancel
//                 {type: "cancel"}           Cancel, no box up
// To the page:    {type: "clearLines"}
//                 {type: "line", which: 1 | 2, text}   "" empties it
//                 {type: "box", text}        the run waits for "box"
//                 {type: "closeBox"}
//                 {type: "showProgress"} {type: "progress", fraction}
//                 {type: "closeProgress"}
//                 {type: "runEnded", returnFocus}
//                 {type: "fault", text}      an exception or a trap
"use strict";
importScripts("tolmav.js");

let boxGone = null;        // resolves the box the run waits at
let cancelled = false;     // a Cancel came since the run last asked

// A turn of the event loop without a timer's delay.
function yieldToMessages() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });
}

const screen = {
  clearLines() { postMessage({type: "clearLines"}); },
  setLine(which, text) { postMessage({type: "line", which, text}); },
  showBox(text) {
    return new Promise((resolve) => {
      boxGone = resolve;
      postMessage({type: "box", text});
    });
  },
  closeBox() { postMessage({type: "closeBox"}); },
  showProgress() { postMessage({type: "showProgress"}); },
  setProgress(fraction) { postMessage({type: "progress", fraction}); },
  closeProgress() { postMessage({type: "closeProgress"}); },
  async cancelRequested() {
    await yieldToMessages();
    const answer = cancelled;
    cancelled = false;
    return answer;
  },
  runEnded(returnFocus) { postMessage({type: "runEnded", returnFocus}); },
  fault(text) { postMessage({type: "fault", text: String(text)}); },
};

const core = createTolmav({screen, onAbort: (what) => screen.fault(what)});

// Copies a text into the core's memory as UTF-8; the caller frees it.
function cString(mod, text) {
  const size = mod.lengthBytesUTF8(text) + 1;
  const ptr = mod._malloc(size);
  if (!ptr) throw new Error("out of memory for a text of " + size + " bytes");
  mod.stringToUTF8(text, ptr, size);
  return ptr;
}

async function run(p, n, r, returnFocus) {
  const mod = await core;
  const texts = [p, n, r].map((t) => cString(mod, t));
  cancelled = false;
  await mod.ccall("tolmav_web_run", null, ["number", "number", "number", "number"],
                  [...texts, returnFocus ? 1 : 0], {async: true});
  texts.forEach((ptr) => mod._free(ptr));
}

// A trap comes as a RuntimeError ("unreachable", "memory access out of
// bounds"); anything else thrown is shown by its text.
function describe(error) {
  if (error instanceof Error) return error.message ? error.name + ": " + error.message : error.name;
  return String(error);
}

self.onmessage = (event) => {
  const m = event.data;
  if (m.type === "box") {
    const resolve = boxGone;
    boxGone = null;
    if (resolve) resolve(m.dismissed);
  } else if (m.type === "cancel") {
    cancelled = true;
  } else if (m.type === "run") {
    run(String(m.p), String(m.n), String(m.r), Boolean(m.returnFocus))
      .catch((error) => screen.fault(describe(error)));
  }
};

self.addEventListener("unhandledrejection", (event) => {
  event.preventDefault();
  screen.fault(describe(event.reason));
});
core.catch((error) => screen.fault(describe(error)));
