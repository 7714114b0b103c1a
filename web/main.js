// The form's behaviour. EXCUTE hands the three texts to the worker
// (worker/worker.js), which runs the calculation under the run rules
// (core/run_rules.h): they decide when the lines clear and come back, when a
// box or the progress dialog comes, what Cancel stops. This page is their
// screen: it draws what the worker's messages say, answers each box, and
// passes Cancel on. It never waits on the arithmetic.

const $ = (id) => document.getElementById(id);
const edits = [$("Edit1"), $("Edit2"), $("Edit3")];
const exitButton = $("Button1");
const runButton = $("Button2");
const lines = {1: $("Label5"), 2: $("Label6")};

// How long a Cancel may take to reach the run before the page gives up on
// the worker and starts a new one; the run sees a Cancel within a refresh
// period of the progress dialog.
const CANCEL_GRACE_MS = 2000;

let worker = null;
let running = false;      // from EXCUTE until the run has ended
let cancelTimer = 0;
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
  switch (m.type) {
    case "clearLines":
      lines[1].textContent = "";
      lines[2].textContent = "";
      break;
    case "line":
      lines[m.which].textContent = m.text;
      break;
    case "box": {
      const w = worker;
      showBox(m.text, false).then((dismissed) => w.postMessage({type: "box", dismissed}));
      break;
    }
    case "closeBox":
      closeBox(false);
      break;
    case "showProgress":
      showProgress();
      break;
    case "progress":
      $("ProgressBar").value = Math.round(m.fraction * 1000);
      break;
    case "closeProgress":
      closeProgress();
      break;
    case "runEnded":
      runEnded(m.returnFocus);
      break;
    case "fault":
      onFault(m.text);
      break;
  }
}

// ---- A run.

function startRun() {
  if (running || ended) return;
  running = true;
  // The rules give the focus back at the end; a disabled button cannot hold it.
  const returnFocus = document.activeElement === runButton;
  runButton.disabled = true;
  worker.postMessage({type: "run", p: edits[0].value, n: edits[1].value, r: edits[2].value, returnFocus});
}

function runEnded(returnFocus) {
  clearTimeout(cancelTimer);
  running = false;
  runButton.disabled = false;
  if (returnFocus && (document.activeElement === document.body || !document.activeElement)) {
    runButton.focus();
  }
}

// Cancel in the progress dialog. At a box, the box goes and its answer says
// Cancel; otherwise the run hears of it the next time it asks.
function cancelRun() {
  if (!running) return;
  if (boxDone) closeBox(false);
  else worker.postMessage({type: "cancel"});
  clearTimeout(cancelTimer);
  cancelTimer = setTimeout(() => { if (running) workerLost(); }, CANCEL_GRACE_MS);
}

// The worker is gone with the rules of its run (a trap, or a run that did
// not hear Cancel): the page ends that run as the rules end a run that did
// not complete, and goes on with a new worker.
function workerLost() {
  replaceWorker();
  if (!running) return;
  closeBox(false);
  closeProgress();
  lines[2].textContent = "";
  runEnded(false);
}

function onFault(text) {
  workerLost();
  showBox(exceptionText(text), true);
}

// The text of an exception's box: a final "." is added when the text is not
// empty and its last character sorts after ".".
function exceptionText(text) {
  return text !== "" && text[text.length - 1] > "." ? text + "." : text;
}

// ---- The progress dialog, below the form.

function showProgress() {
  const dialog = $("Progress");
  $("ProgressBar").value = 0;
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

let boxDone = null;  // settles the box on screen: true when dismissed
let focusBeforeBox = null;

function showBox(text, critical) {
  closeBox(false);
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

function closeBox(dismissed) {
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
  ended = true;
  clearTimeout(cancelTimer);
  closeBox(false);
  closeProgress();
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
    const untouched = !running && !boxDone && edits.every((e) => e.value === "") &&
                      lines[1].textContent === "" && lines[2].textContent === "";
    if (untouched) location.reload();
    else $("Update").hidden = false;
  });
  $("UpdateNow").addEventListener("click", () => location.reload());
  navigator.serviceWorker.register("sw.js").catch(() => {});
}

startWorker();
watchForUpdates();
