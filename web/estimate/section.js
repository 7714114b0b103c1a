// The section 検定と推定 below 分布と確率: the exact test of p = p0 for r
// of n, the six intervals for p at level L, and the actual coverage of each
// interval against p. main.js loads this module when the section is first
// opened, calls start() once and formRan() after each run of the form. The
// arithmetic is the analysis worker's (../analysis/analysis-worker.js, the
// same module as 分布と確率's, so it is downloaded once); this draws what it
// says.

import {Questions, faultText, FieldProblems, fieldBoxes, digitsChoice, digitsText} from "../analysis/questions.js";

const DEBOUNCE_MS = 250;
const UNSETTLED_DIGIT = "（最終桁は最良の評価による）";
const NS = "http://www.w3.org/2000/svg";
// One colour and one dash pattern per method, in the order of the table,
// so that the curves tell apart without colour too.
const CURVES = [
  ["#1f5fa8", ""], ["#c42b1c", "6 3"], ["#0f7b0f", "2 2"],
  ["#8a3ffc", "8 2 2 2"], ["#b35900", "1 3"], ["#000000", "10 4"],
];

const MARKUP = `
<p class="est-hint">フォームで EXCUTE すると n と r がここに入ります。ここで書き換えることもできます。
p0、L、α は 0.5、1/2、50 % のどれでも入れられます。</p>
<div class="est-fields">
  <label for="TN">n</label><input id="TN">
  <label for="TR">r</label><input id="TR">
  <label for="TP0">p0</label><input id="TP0" value="0.5">
  <label for="TL">信頼水準 L</label><input id="TL" value="0.95">
  <label for="TAlpha">有意水準 α</label><input id="TAlpha" value="0.05">
</div>
<div id="TMessage" role="alert"></div>
<div id="TResults">
  <h2>検定</h2>
  <p id="THypotheses"></p>
  <ul id="TPValues" class="est-list"></ul>
  <h3>B(n, p0) のグラフ</h3>
  <figure id="TNullFigure" hidden>
    <svg id="TNullChart" role="img" aria-labelledby="TNullText" viewBox="0 0 600 220"></svg>
    <figcaption id="TNullText"></figcaption>
  </figure>
  <ul id="TTestNotes" class="est-notes"></ul>
  <h2>推定</h2>
  <p id="TEstimate"></p>
  <table id="TIntervals">
    <caption id="TIntervalsCaption"></caption>
    <thead><tr><th scope="col">方法</th><th scope="col">下端</th><th scope="col">上端</th></tr></thead>
    <tbody></tbody>
  </table>
  <p id="TIntervalsNote"></p>
  <h3>実際の被覆確率</h3>
  <figure id="TCoverFigure" hidden>
    <svg id="TCoverChart" role="img" aria-labelledby="TCoverText" viewBox="0 0 600 300"></svg>
    <figcaption id="TCoverText"></figcaption>
    <ul id="TCoverLegend" class="est-legend"></ul>
  </figure>
</div>`;

const FIELD_IDS = ["TN", "TR", "TP0", "TL", "TAlpha"];

let root = null;
let problems = null;        // the fields' messages (../analysis/questions.js)
let questions = null;       // to the section's worker (../analysis/questions.js)
let pending = 0;
let timer = 0;              // the computation typing has scheduled, 0 when none
let coverage = [];          // the curves that have come, by method

const $ = (id) => document.getElementById(id);
const field = (id) => $(id).value;
const blank = (text) => text.trim() === "";
// A value as the view shows it, its machine text (the copies') kept with it.
function valueElement(v, className) {
  const e = el("span", className + " value-text", v.shown);
  e.dataset.text = v.text;
  return e;
}
const unsettledNote = (v) => (v.settled ? "" : UNSETTLED_DIGIT);

function el(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

function shape(tag, attrs) {
  const e = document.createElementNS(NS, tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  return e;
}

function showFault(text) {
  clearResults();
  $("TMessage").textContent = faultText(text);
  setBusy(0);
}

// Busy while answers are awaited or typing has a computation still to start.
function setBusy(count) {
  pending = count;
  root.dataset.state = pending > 0 || timer ? "busy" : "done";
}

function ask(fn, args, show) {
  setBusy(pending + 1);
  questions.ask(fn, args, (result) => {
    // The module's own failure ("計算できませんでした…"), said once.
    if (result.error) $("TMessage").textContent = result.error;
    else show(result);
    setBusy(pending - 1);
  });
}

function clearResults() {
  for (const id of ["TPValues", "TNullChart", "TTestNotes", "TCoverChart", "TCoverLegend"]) $(id).replaceChildren();
  $("TIntervals").tBodies[0].replaceChildren();
  for (const id of ["THypotheses", "TNullText", "TEstimate", "TIntervalsCaption", "TIntervalsNote", "TCoverText"]) $(id).textContent = "";
  $("TNullFigure").hidden = true;
  $("TCoverFigure").hidden = true;
  $("TIntervals").hidden = true;
  coverage = [];
}

function compute() {
  clearTimeout(timer);
  timer = 0;
  // An unfinished computation is abandoned with its worker.
  root.dataset.generation = String(questions.begin());
  setBusy(0);
  clearResults();
  $("TMessage").textContent = "";
  problems.clear();
  const [n, r, p0, level, alpha] = FIELD_IDS.map(field);
  $("TResults").hidden = false;
  if (blank(n) && blank(r)) {
    $("TResults").hidden = true;
    setBusy(0);
    return;
  }
  // Each answer names the fields it could not use; those are marked at
  // their fields, and the answers that needed them stay empty.
  const digits = $("TDigits").value;
  ask("tolmav_estimate_test", [n, r, p0, alpha, digits], (result) => {
    if (!problems.take(result)) showTest(result);
  });
  ask("tolmav_estimate_intervals", [n, r, level, digits], (result) => {
    if (!problems.take(result)) showIntervals(result);
  });
  for (let method = 0; method < CURVES.length; method++) {
    ask("tolmav_coverage", [n, level, String(method)], (result) => {
      if (!problems.take(result)) showCurve(result);
    });
  }
}

function formula(label, code) {
  const line = el("div", "est-formula");
  line.append(label + " ", el("code", "", code));
  return line;
}

function showTest(result) {
  $("THypotheses").textContent = result.hypothesis + "、対立仮説 p < " + result.p0 + "（片側）、p > " + result.p0 +
                                 "（片側）、p ≠ " + result.p0 + "（両側）。X ~ B(" + result.n + ", " + result.p0 +
                                 ")、r = " + result.rShown + "、有意水準 α = " + result.alpha + "。";
  const list = $("TPValues");
  const keys = ["less", "greater", "two-sided", "central"];
  result.pvalues.forEach((pv, k) => {
    const item = el("li");
    item.dataset.pvalue = keys[k];
    item.dataset.rejected = String(pv.rejected);
    const head = el("div", "est-head");
    head.append(el("span", "est-caption", pv.caption), " = ", valueElement(pv.value, "est-value"),
                unsettledNote(pv.value), "　対立仮説 " + pv.alternative);
    const decision = el(pv.rejected ? "strong" : "div", "est-decision", pv.decision);
    const region = el("div", "est-region", "棄却域 " + pv.region.text);
    if (pv.region.size.text && k < 3) {
      region.append("（棄却域の確率 ", valueElement(pv.region.size, "est-size"), unsettledNote(pv.region.size) + "）");
    }
    item.append(head, decision, region, formula("R", pv.r));
    if (pv.spreadsheet) item.append(formula("表計算", pv.spreadsheet));
    list.append(item);
  });
  for (const note of result.notes) $("TTestNotes").append(el("li", "", note));
  drawNull(result);
}

// The bars of B(n, p0), those of the two-sided exact region shaded, r marked.
function drawNull(result) {
  const bars = result.bars;
  if (!bars.length) return;
  const [width, height, left, bottom, top] = [600, 220, 8, 24, 22];
  const step = (width - 2 * left) / bars.length;
  const highest = Math.max(...bars.map((b) => b[1])) || 1;
  const parts = [];
  let rejected = 0;
  bars.forEach(([i, h, out], k) => {
    const y = (h / highest) * (height - bottom - top);
    if (out) rejected++;
    parts.push(shape("rect", {x: left + k * step + step * 0.05, y: height - bottom - y, width: step * 0.9,
                              height: y, class: "est-bar " + (out ? "in" : "out"), "data-i": i}));
  });
  const first = bars[0][0];
  const last = bars[bars.length - 1][0];
  if (result.rInside) {
    // r between bars when they skip: placed by its value.
    const x = left + ((result.r - first) / result.step + 0.5) * step;
    parts.push(shape("line", {x1: x, x2: x, y1: top - 4, y2: height - bottom, class: "est-rmark", id: "TRMark",
                              "data-i": result.r}));
    const anchor = x < width / 4 ? "start" : x > width * 3 / 4 ? "end" : "middle";
    const label = shape("text", {x, y: top - 8, "text-anchor": anchor, class: "est-rlabel"});
    label.textContent = "r=" + result.r;
    parts.push(label);
  }
  const axis = (x, text, anchor) => {
    const t = shape("text", {x, y: height - 6, "text-anchor": anchor, class: "est-axis"});
    t.textContent = text;
    return t;
  };
  parts.push(shape("line", {x1: left, x2: width - left, y1: height - bottom, y2: height - bottom, class: "est-base"}));
  parts.push(axis(left, "i=" + first, "start"), axis(width - left, "i=" + last, "end"));
  $("TNullChart").replaceChildren(...parts);
  $("TNullFigure").hidden = false;
  const region = result.pvalues[2].region.text;
  $("TNullText").textContent = "B(" + result.n + ", " + result.p0 + ") の P(X = i)、i = " + first + "〜" + last +
    "（" + bars.length + " 本" + (result.step > 1 ? "、i を " + result.step + " おきに" : "") + "）。色の濃い " +
    rejected + " 本が両側検定の棄却域 " + region + "。" +
    (result.rInside ? "r = " + result.rShown + " に縦線の印。" : "r = " + result.rShown + " はこの範囲の外。");
}

function showIntervals(result) {
  const line = $("TEstimate");
  line.append("点推定 r/n = ", valueElement(result.estimate.value, "est-value"), unsettledNote(result.estimate.value), "（R ",
              el("code", "", result.estimate.r), "、表計算 ", el("code", "", result.estimate.spreadsheet), "）。z = Φ⁻¹((1 + L)/2) = ",
              valueElement(result.z.value, "est-value"), unsettledNote(result.z.value), "（R ", el("code", "", result.z.r), "、表計算 ",
              el("code", "", result.z.spreadsheet), "）");
  $("TIntervalsCaption").textContent = "信頼水準 L = " + result.level + " の両側区間（n = " + result.nShown + "、r = " +
                                       result.rShown + "）";
  const body = document.createDocumentFragment();
  let unsettled = false;
  result.methods.forEach((m) => {
    const row = el("tr", "est-method");
    row.dataset.method = m.key;
    const name = el("th");
    name.scope = "row";
    name.append(el("span", "est-ja", m.japanese), " ", el("span", "est-en", m.english));
    const end = (v, className) => {
      const cell = el("td", className + " value-text", v.shown + (v.settled ? "" : " ※"));
      cell.dataset.text = v.text;
      if (!v.settled) unsettled = true;
      return cell;
    };
    row.append(name, end(m.low, "est-low"), end(m.high, "est-high"));
    const forms = el("tr", "est-forms");
    const cell = el("td");
    cell.colSpan = 3;
    cell.append(formula("R", m.r), formula("表計算", m.spreadsheet));
    if (m.note) cell.append(el("div", "est-note", m.note));
    forms.append(cell);
    body.append(row, forms);
  });
  $("TIntervals").tBodies[0].replaceChildren(body);
  $("TIntervals").hidden = false;
  $("TIntervalsNote").textContent = unsettled ? "※ 最終桁は最良の評価による" : "";
}

// One method's coverage curve, drawn as it comes, with the nominal L. The
// vertical axis starts at L - 3 (1 - L) (at 0.8 for 0.95), so that the
// region about L is readable; lower values are drawn at its foot.
function showCurve(result) {
  coverage[result.method] = result;
  // The values drawn, for whoever checks the chart (the page tests).
  $("TCoverChart").curves = coverage;
  const [width, height, left, right, top, bottom] = [600, 300, 44, 8, 10, 28];
  const nominal = Number(result.level);
  const bottomValue = Math.max(0, Math.floor((nominal - 3 * (1 - nominal)) * 20 + 1e-9) / 20);
  const y = (v) => top + (1 - (Math.max(v, bottomValue) - bottomValue) / (1 - bottomValue)) * (height - top - bottom);
  const x = (p) => left + p * (width - left - right);
  const parts = [];
  // The frame, the axes' ticks and the nominal level.
  parts.push(shape("rect", {x: left, y: top, width: width - left - right, height: height - top - bottom,
                            class: "est-frame"}));
  for (const v of [bottomValue, nominal, 1]) {
    const t = shape("text", {x: left - 4, y: y(v) + 4, "text-anchor": "end", class: "est-axis"});
    t.textContent = String(Number(v.toPrecision(4)));
    parts.push(t);
  }
  for (const p of [0, 0.5, 1]) {
    const t = shape("text", {x: x(p), y: height - 8, "text-anchor": p === 0 ? "start" : p === 1 ? "end" : "middle",
                             class: "est-axis"});
    t.textContent = "p=" + p;
    parts.push(t);
  }
  parts.push(shape("line", {x1: left, x2: width - right, y1: y(nominal), y2: y(nominal), class: "est-nominal",
                            id: "TNominal", "data-level": String(nominal)}));
  coverage.forEach((curve, method) => {
    if (!curve) return;
    const points = curve.values.map((v, k) => v === null ? "" : x(k / curve.count).toFixed(1) + "," + y(v).toFixed(1))
      .filter(Boolean).join(" ");
    const [colour, dash] = CURVES[method];
    parts.push(shape("polyline", {points, fill: "none", stroke: colour, "stroke-width": 1.2,
                                  "stroke-dasharray": dash, class: "est-curve", "data-method": curve.key,
                                  "data-count": curve.count}));
  });
  $("TCoverChart").replaceChildren(...parts);
  $("TCoverFigure").hidden = false;
  const legend = $("TCoverLegend");
  legend.replaceChildren();
  const names = [...$("TIntervals").querySelectorAll(".est-ja")].map((e) => e.textContent);
  let done = 0;
  coverage.forEach((curve, method) => {
    if (!curve) return;
    done++;
    const item = el("li");
    const swatch = document.createElementNS(NS, "svg");
    swatch.setAttribute("width", "28");
    swatch.setAttribute("height", "10");
    swatch.setAttribute("aria-hidden", "true");
    const [colour, dash] = CURVES[method];
    swatch.append(shape("line", {x1: 0, x2: 28, y1: 5, y2: 5, stroke: colour, "stroke-width": 2,
                                 "stroke-dasharray": dash}));
    const lowest = Math.min(...curve.values.filter((v) => v !== null));
    item.append(swatch, " " + (names[method] || curve.key) + "（最小 " + lowest.toFixed(4) + "）");
    legend.append(item);
  });
  $("TCoverText").textContent = "n = " + result.nShown + " で、区間が本当の p を含む確率（縦軸）を p（横軸、0〜1 の " +
    (result.count + 1) + " 点）ごとに。破線の横線が名目の L = " + result.levelShown + "。" +
    (bottomValue > 0 ? "縦軸は " + Number(bottomValue.toPrecision(4)) + " から。それより下は下端に描きます。" : "") +
    (done < CURVES.length ? "計算中（" + done + "/" + CURVES.length + "）。" : "");
}

// The fields' texts for the page's link.
export function fields() {
  return {tn: field("TN"), tr: field("TR"), p0: field("TP0"), L: field("TL"), alpha: field("TAlpha"),
          td: $("TDigits").value};
}

// Puts texts into the fields (any of tn, tr, p0, L, alpha, and td the
// digits) and recomputes.
export function setFields(texts) {
  const ids = {tn: "TN", tr: "TR", p0: "TP0", L: "TL", alpha: "TAlpha"};
  for (const [key, id] of Object.entries(ids)) {
    if (texts[key] !== undefined) $(id).value = texts[key];
  }
  if (texts.td !== undefined) $("TDigits").value = digitsText(texts.td);
  compute();
}

export function start(element) {
  root = element;
  const style = document.createElement("link");
  style.rel = "stylesheet";
  style.href = new URL("section.css", import.meta.url).href;
  document.head.append(style);
  root.innerHTML = MARKUP;
  fieldBoxes(FIELD_IDS);
  problems = new FieldProblems(FIELD_IDS);
  digitsChoice(root.querySelector(".est-fields"), "TDigits").addEventListener("change", compute);
  for (const id of FIELD_IDS) {
    const input = $(id);
    Object.assign(input, {type: "text", autocomplete: "off", spellcheck: false});
    input.setAttribute("autocapitalize", "off");
    input.addEventListener("input", () => {
      clearTimeout(timer);
      root.dataset.state = "busy";
      timer = setTimeout(compute, DEBOUNCE_MS);
    });
  }
  questions = new Questions(showFault);
  compute();
  return {formRan, fields, setFields};
}

// A run of the form: its n and r texts fill the section's, then any other
// texts given (a link's).
export function formRan(n, r, texts = {}) {
  $("TN").value = n;
  $("TR").value = r;
  setFields(texts);
}
