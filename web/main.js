// The form's behaviour. EXCUTE hands the three texts to the worker
// (worker/worker.js), which runs the calculation; its lines, message boxes
// and progress come back here as messages, so the page never waits on the
// arithmetic. A run goes the way it goes in the desktop window:
// - EXCUTE clears both lines; each comes back as soon as its value is known.
// - Message boxes come one at a time and the run waits at each (the worker
//   is suspended until OK), so no storm of boxes queues up.
// - The progress dialog with キャンセル comes up once the run has computed
//   for half a second (time at a box does not count) or with the fifth box.
// - Cancel and EXIT stop the run at once: the worker is ended and a fresh one
//   started; no line changes afterwards and the cumulative line stays empty.
// - A fault inside the worker is shown in a box, as the window shows an
//   exception, and the page goes on with a new worker.

const $ = (id) => document.getElementById(id);
const edits = [$("Edit1"), $("Edit2"), $("Edit3")];
const exitButton = $("Button1");
const runButton = $("Button2");
const lines = {1: $("Label5"), 2: $("Label6")};

// Computing time before the progress dialog comes up, and the message box of
// a run that brings it up whatever the time: four boxes are dismissed without
// a second thought (p = -0.5, n = 10, r = 2 raises four), a fifth identical
// one starts to feel like a trap.
const PROGRESS_AFTER_MS = 500;
const STORM_BOXES = 5;

let worker = null;
let run = null;  // the run in progress, see startRun
let ended = false;

function startWorker() {
  const w = new Worker("worker/worker.js");
  w.onmessage = (event) => { if (w === worker) onWorkerMessage(event.data); };
  w.onerror = (event) => {
    event.preventDefault();
    if (w === worker) onFault(event.message || "");
  };
  worker = w;
}

function replaceWorker() {
  if (worker) worker.terminate();
  worker = null;
  if (!ended) startWorker();
}

function onWorkerMessage(m) {
  if (m.type === "line") {
    if (run) lines[m.which].textContent = m.text;
  } else if (m.type === "message") {
    if (run) runMessage(m.text);
  } else if (m.type === "progress") {
    if (run) run.fraction = m.fraction;
    if (run && run.progress) $("ProgressBar").value = Math.round(m.fraction * 1000);
  } else if (m.type === "done") {
    finishRun(true);
  } else if (m.type === "fault") {
    onFault(m.text);
  }
}

// ---- A run.

function startRun() {
  if (run || ended) return;
  // The texts are read here; the worker sees only this snapshot.
  const texts = edits.map((e) => e.value);
  run = {
    boxes: 0,
    fraction: 0,
    progress: false,
    computedMs: 0,                // computing time before the last box
    computingSince: performance.now(),
    timer: 0,
    // Disabling a focused EXCUTE would drop the focus; it comes back after
    // the run unless the user has put it somewhere meanwhile.
    restoreFocus: document.activeElement === runButton,
  };
  runButton.disabled = true;
  lines[1].textContent = "";
  lines[2].textContent = "";
  run.timer = setTimeout(showProgress, PROGRESS_AFTER_MS);
  worker.postMessage({type: "run", p: texts[0], n: texts[1], r: texts[2]});
}

async function runMessage(text) {
  const current = run;
  if (++current.boxes >= STORM_BOXES) showProgress();
  // Waiting for the user is not computing: the clock stands still at a box.
  clearTimeout(current.timer);
  current.computedMs += performance.now() - current.computingSince;
  const dismissed = await showBox(text, false);
  if (!dismissed || run !== current) return;
  current.computingSince = performance.now();
  if (!current.progress) {
    current.timer = setTimeout(showProgress, Math.max(0, PROGRESS_AFTER_MS - current.computedMs));
  }
  worker.postMessage({type: "ok"});
}

// Ends the run on the page's side; a run that did not complete leaves the
// cumulative line empty.
function finishRun(completed) {
  if (!run) return;
  const restoreFocus = run.restoreFocus;
  clearTimeout(run.timer);
  run = null;
  closeProgress();
  closeBox();
  if (!completed) lines[2].textContent = "";
  runButton.disabled = false;
  if (restoreFocus && (document.activeElement === document.body || !document.activeElement)) {
    runButton.focus();
  }
}

function cancelRun() {
  if (!run) return;
  finishRun(false);
  replaceWorker();
}

function onFault(text) {
  finishRun(false);
  replaceWorker();
  showBox(exceptionText(text), true);
}

// The text of an exception's box: a final "." is added when the text is not
// empty and its last character sorts after ".".
function exceptionText(text) {
  return text !== "" && text[text.length - 1] > "." ? text + "." : text;
}

// ---- The progress dialog, below the form.

function showProgress() {
  if (!run || run.progress) return;
  clearTimeout(run.timer);
  run.progress = true;
  const dialog = $("Progress");
  $("ProgressBar").value = Math.round(run.fraction * 1000);
  dialog.hidden = false;
  placeProgress();
}

function placeProgress() {
  const dialog = $("Progress");
  if (dialog.hidden) return;
  const form = $("Fit").getBoundingClientRect();
  const width = dialog.offsetWidth;
  const viewport = document.documentElement.clientWidth;
  const left = Math.max(4, Math.min(viewport - width - 4, form.left + (form.width - width) / 2));
  dialog.style.left = left + window.scrollX + "px";
  dialog.style.top = form.bottom + 8 + window.scrollY + "px";
}

function closeProgress() {
  $("Progress").hidden = true;
}

// ---- The message box: one at a time, modal to the form (the form is inert
// while it is up) but not to the progress dialog, whose Cancel still works.

let boxDone = null;  // settles the box on screen: true for OK
let focusBeforeBox = null;

function showBox(text, critical) {
  closeBox();
  focusBeforeBox = document.activeElement;
  $("BoxText").textContent = text;
  $("BoxIcon").hidden = !critical;
  $("Box").setAttribute("role", critical ? "alertdialog" : "dialog");
  $("Form1").inert = true;
  $("Shade").hidden = false;
  $("Box").hidden = false;
  $("BoxOk").focus();
  return new Promise((resolve) => { boxDone = resolve; });
}

function closeBox(dismissed = false) {
  if (!boxDone) return;
  const done = boxDone;
  boxDone = null;
  $("Box").hidden = true;
  $("Shade").hidden = true;
  $("Form1").inert = false;
  if (focusBeforeBox && focusBeforeBox !== document.body && focusBeforeBox.isConnected &&
      !focusBeforeBox.disabled) {
    focusBeforeBox.focus();
  }
  focusBeforeBox = null;
  done(dismissed);
}

$("BoxOk").addEventListener("click", () => closeBox(true));
$("Box").addEventListener("keydown", (event) => {
  if (event.key === "Escape") closeBox(true);
  // Focus stays on the box's one button, or goes to the progress dialog's
  // Cancel when that is up.
  if (event.key === "Tab" && $("Progress").hidden) event.preventDefault();
});

// ---- EXIT: stops any run and ends the program as far as a page can.

function exitProgram() {
  cancelRun();
  closeBox();
  ended = true;
  if (worker) worker.terminate();
  worker = null;
  window.close();
  // A tab the script did not open stays; leave it plainly ended.
  $("Fit").hidden = true;
  $("Update").hidden = true;
  $("Ended").hidden = false;
  document.title = "TOLMAV";
}

exitButton.addEventListener("click", exitProgram);
runButton.addEventListener("click", startRun);
$("ProgressCancel").addEventListener("click", cancelRun);
addEventListener("resize", placeProgress);

// ---- Offline use and new versions (sw/sw.js): a new version takes over as
// soon as it is installed; the page reloads into it when nothing has been
// typed yet, and otherwise offers to.

function watchForUpdates() {
  if (!("serviceWorker" in navigator) || !window.isSecureContext) return;
  // The first service worker taking over a page loaded from the network
  // brings nothing new; any later one is a new version.
  let controlled = Boolean(navigator.serviceWorker.controller);
  navigator.serviceWorker.addEventListener("controllerchange", () => {
    const first = !controlled;
    controlled = true;
    if (first || ended) return;
    const untouched = !run && !boxDone && edits.every((e) => e.value === "") &&
                      lines[1].textContent === "" && lines[2].textContent === "";
    if (untouched) location.reload();
    else $("Update").hidden = false;
  });
  $("UpdateNow").addEventListener("click", () => location.reload());
  navigator.serviceWorker.register("sw.js").catch(() => {});
}

startWorker();
watchForUpdates();
