// The section 検出力と抜取検査 below 検定と推定: the power of the one-sided
// exact test of p = p0 toward p1 at level α for n trials, the smallest n
// that reaches a target power, and the single sampling plan (n, c) for AQL,
// α, LTPD and β with its OC curve. main.js loads this module when the
// section is first opened and calls start() once. The arithmetic is the
// analysis worker's (../analysis/analysis-worker.js, the module of the other
// sections, so it is downloaded once); this draws what it says.

import {Questions, faultText, FieldProblems, fieldBoxes, digitsChoice, digitsText} from "../analysis/questions.js";

const DEBOUNCE_MS = 250;
const UNSETTLED_DIGIT = "（最終桁は最良の評価による）";
const NS = "http://www.w3.org/2000/svg";

const MARKUP = `
<p class="plan-hint">確率・水準・危険率は 0.05、1/20、5 % のどれでも入れられます。</p>
<div class="plan-digits" id="PDigitsBox"></div>
<fieldset class="plan-fields">
  <legend>検定の検出力と必要な標本数</legend>
  <label for="PP0">p0（帰無仮説）</label><input id="PP0">
  <label for="PP1">p1（検出したい p）</label><input id="PP1">
  <label for="PN">n</label><input id="PN">
  <label for="PAlpha">有意水準 α</label><input id="PAlpha">
  <label for="PPower">目標の検出力</label><input id="PPower">
</fieldset>
<fieldset class="plan-fields">
  <legend>抜取検査</legend>
  <label for="PAql">AQL</label><input id="PAql">
  <label for="PQAlpha">生産者危険 α</label><input id="PQAlpha">
  <label for="PLtpd">LTPD</label><input id="PLtpd">
  <label for="PBeta">消費者危険 β</label><input id="PBeta">
  <label for="PTableP">表の p（空欄なら自動）</label><input id="PTableP">
</fieldset>
<div id="PProgress" role="status" class="plan-progress"></div>
<h2>検出力</h2>
<div id="PPowerPart">
  <p id="PPowerSummary"></p>
  <dl class="plan-values">
    <dt>棄却域</dt><dd id="PRegion"></dd>
    <dt>実際の大きさ（p0 のもとで棄却する確率）</dt><dd id="PSize"></dd>
    <dt>検出力（p1 のもとで棄却する確率）</dt><dd id="PPowerValue"></dd>
  </dl>
  <div id="PPowerR"></div>
  <h3>p1 に対する検出力</h3>
  <figure id="PCurveFigure" hidden>
    <svg id="PCurveChart" role="img" aria-labelledby="PCurveText" viewBox="0 0 600 260"></svg>
    <figcaption id="PCurveText"></figcaption>
  </figure>
</div>
<h2>必要な標本数</h2>
<div id="PSizePart">
  <p id="PSizeSummary"></p>
  <dl class="plan-values">
    <dt>最小の n</dt><dd id="PSizeN"></dd>
    <dt>棄却域</dt><dd id="PSizeRegion"></dd>
    <dt>実際の大きさ</dt><dd id="PSizeSize"></dd>
    <dt>検出力</dt><dd id="PSizePower"></dd>
    <dt>正規近似の公式の n</dt><dd id="PApprox"></dd>
  </dl>
  <div id="PSizeR"></div>
  <h3>n に対する検出力（のこぎり歯）</h3>
  <figure id="PNFigure" hidden>
    <svg id="PNChart" role="img" aria-labelledby="PNText" viewBox="0 0 600 260"></svg>
    <figcaption id="PNText"></figcaption>
  </figure>
</div>
<ul id="PPowerNotes" class="plan-notes"></ul>
<h2>抜取検査</h2>
<div id="PPlanPart">
  <p id="PPlanSummary"></p>
  <dl class="plan-values">
    <dt>抜き取る個数 n</dt><dd id="PPlanN"></dd>
    <dt>合格判定個数 c</dt><dd id="PPlanC"></dd>
    <dt>AQL での P(合格)</dt><dd id="PAcceptAql"></dd>
    <dt>LTPD での P(合格)</dt><dd id="PAcceptLtpd"></dd>
  </dl>
  <p id="PRisks"></p>
  <div id="PPlanR"></div>
  <h3>OC曲線（検査特性曲線）</h3>
  <figure id="POcFigure" hidden>
    <svg id="POcChart" role="img" aria-labelledby="POcText" viewBox="0 0 600 260"></svg>
    <figcaption id="POcText"></figcaption>
  </figure>
  <table id="POcTable" hidden>
    <caption>不良率 p のロットが合格する確率</caption>
    <thead><tr><th scope="col">p</th><th scope="col">P(合格)</th><th scope="col">R</th></tr></thead>
    <tbody></tbody>
  </table>
  <ul id="PPlanNotes" class="plan-notes"></ul>
</div>`;

// Field id, link key, initial text.
const FIELDS = [
  ["PP0", "tp0", "0.1"], ["PP1", "tp1", "0.2"], ["PN", "pn", "50"], ["PAlpha", "palpha", "0.05"],
  ["PPower", "power", "0.8"], ["PAql", "aql", "1 %"], ["PQAlpha", "qalpha", "5 %"], ["PLtpd", "ltpd", "5 %"],
  ["PBeta", "beta", "10 %"], ["PTableP", "ocp", ""],
];

let root = null;
let problems = null;        // the fields' messages (../analysis/questions.js)
let questions = null;       // to the section's worker (../analysis/questions.js)
let pending = 0;
let timer = 0;

const $ = (id) => document.getElementById(id);
const field = (id) => $(id).value;
// A value as the view shows it in element `id`, its machine text (the
// copies') kept with it.
function showValue(id, v) {
  const e = $(id);
  e.replaceChildren(el("span", "value-text", v.shown), v.settled ? "" : UNSETTLED_DIGIT);
  e.dataset.text = v.text;
}
function showCount(id, shownText, value) {
  const e = $(id);
  e.replaceChildren(el("span", "value-text", shownText));
  e.dataset.text = String(value);
}

function el(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

function shape(tag, attrs, text) {
  const e = document.createElementNS(NS, tag);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

function showFault(text) {
  clearResults();
  $("PProgress").textContent = faultText(text);
  setBusy(0);
}

function setBusy(count) {
  pending = count;
  root.dataset.state = pending > 0 || timer ? "busy" : "done";
  if (pending === 0 && !$("PProgress").textContent.startsWith("計算中に問題")) $("PProgress").textContent = "";
}

// The searches' progress, shown by what each has reached.
const searching = new Map();  // label -> n reached
function showProgress() {
  const parts = [...searching].map(([label, n]) => label + " n = " + n.toLocaleString("ja-JP"));
  $("PProgress").textContent = parts.length ? "探索中… " + parts.join("、") + " まで調べました" : "";
  root.dataset.progress = parts.length ? "shown" : "";
}

function ask(fn, args, show, label) {
  setBusy(pending + 1);
  questions.ask(fn, args, (result) => {
    if (label) searching.delete(label);
    showProgress();
    // The module's own failure ("計算できませんでした…") in its part's place.
    if (result.error) problem(label === "抜取検査" ? "PPlanSummary" : label ? "PSizeSummary" : "PPowerSummary", result.error);
    else show(result);
    setBusy(pending - 1);
  }, (n) => {
    if (!label) return;
    searching.set(label, n);
    showProgress();
  });
}

const TEXT_IDS = ["PPowerSummary", "PRegion", "PSize", "PPowerValue", "PCurveText", "PSizeSummary", "PSizeN",
                  "PSizeRegion", "PSizeSize", "PSizePower", "PApprox", "PNText", "PPlanSummary", "PPlanN", "PPlanC",
                  "PAcceptAql", "PAcceptLtpd", "PRisks", "POcText"];

function clearResults() {
  for (const id of TEXT_IDS) {
    $(id).textContent = "";
    $(id).classList.remove("plan-problem");
  }
  for (const id of ["PPowerR", "PSizeR", "PPlanR", "PCurveChart", "PNChart", "POcChart", "PPowerNotes", "PPlanNotes"]) {
    $(id).replaceChildren();
  }
  $("POcTable").tBodies[0].replaceChildren();
  for (const id of ["PCurveFigure", "PNFigure", "POcFigure", "POcTable"]) $(id).hidden = true;
  for (const id of ["PCurveChart", "PNChart", "POcChart"]) $(id).data = undefined;
  searching.clear();
  showProgress();
}

function problem(id, message) {
  $(id).textContent = message;
  $(id).classList.add("plan-problem");
}

function compute() {
  clearTimeout(timer);
  timer = 0;
  // An unfinished computation is abandoned with its worker.
  root.dataset.generation = String(questions.begin());
  setBusy(0);
  clearResults();
  problems.clear();
  const [p0, p1, n, alpha, power, aql, qalpha, ltpd, beta, tablePs] = FIELDS.map(([id]) => field(id));
  const digits = $("PDigits").value;
  // Each answer names the fields it could not use; those are marked at
  // their fields, and the part that needed them stays empty.
  ask("tolmav_plan_power", [p0, p1, n, alpha, digits], (result) => {
    if (!problems.take(result)) showPower(result);
  });
  ask("tolmav_plan_sample_size", [p0, p1, alpha, power, digits], (result) => {
    if (!problems.take(result)) showSampleSize(result);
  }, "必要な標本数");
  ask("tolmav_plan_plan", [aql, qalpha, ltpd, beta, tablePs, digits], (result) => {
    if (!problems.take(result)) showPlan(result);
  }, "抜取検査");
}

function formula(label, code) {
  const line = el("div", "plan-formula");
  line.append(label + " ", el("code", "", code));
  return line;
}

// A chart's frame: x from x0 to x1, y from y0 to 1, with ticks.
function frame(x0, x1, xTicks, xName, yName, y0 = 0) {
  const [width, height, left, right, top, bottom] = [600, 260, 44, 10, 22, 34];
  const x = (v) => left + ((v - x0) / (x1 - x0 || 1)) * (width - left - right);
  const y = (v) => top + (1 - (Math.max(v, y0) - y0) / (1 - y0)) * (height - top - bottom);
  const parts = [shape("rect", {x: left, y: top, width: width - left - right, height: height - top - bottom,
                                class: "plan-frame"})];
  for (const v of [y0, (y0 + 1) / 2, 1]) {
    parts.push(shape("text", {x: left - 4, y: y(v) + 4, "text-anchor": "end", class: "plan-axis"},
                     String(Number(v.toPrecision(3)))));
  }
  xTicks.forEach((v, k) => {
    const anchor = k === 0 ? "start" : k === xTicks.length - 1 ? "end" : "middle";
    parts.push(shape("text", {x: x(v), y: height - 18, "text-anchor": anchor, class: "plan-axis"}, String(v)));
  });
  parts.push(shape("text", {x: (left + width - right) / 2, y: height - 3, "text-anchor": "middle",
                            class: "plan-axis"}, xName));
  parts.push(shape("text", {x: 2, y: top - 8, class: "plan-axis"}, yName));
  return {x, y, parts};
}

function polyline(points, className) {
  return shape("polyline", {points: points.map(([px, py]) => px.toFixed(1) + "," + py.toFixed(1)).join(" "),
                            fill: "none", class: className});
}

function showPower(result) {
  const t = result.test;
  $("PPowerSummary").textContent = t.summary;
  $("PRegion").textContent = t.region;
  showValue("PSize", t.size);
  showValue("PPowerValue", t.power);
  $("PPowerR").append(formula("R 棄却域の k", t.criticalR), formula("R 大きさ", t.sizeR), formula("R 検出力", t.powerR));
  for (const note of result.notes) $("PPowerNotes").append(el("li", "", note));
  // Power against p1 for this n and region, with p0 (where it is the size)
  // and the chosen p1 marked, and the level α.
  const f = frame(0, 1, [0, 0.25, 0.5, 0.75, 1], "p1", "検出力");
  const points = [];
  result.ps.forEach((p, k) => {
    if (result.curve[k] !== null) points.push([f.x(p), f.y(result.curve[k])]);
  });
  f.parts.push(shape("line", {x1: f.x(0), x2: f.x(1), y1: f.y(result.alphaValue), y2: f.y(result.alphaValue),
                              class: "plan-level"}));
  f.parts.push(polyline(points, "plan-curve"));
  f.parts.push(shape("line", {x1: f.x(result.p0Value), x2: f.x(result.p0Value), y1: f.y(0), y2: f.y(1),
                              class: "plan-mark0", id: "PP0Mark"}));
  const powerValue = Number(t.power.text);
  f.parts.push(shape("circle", {cx: f.x(result.p1Value), cy: f.y(powerValue), r: 4, class: "plan-point",
                                id: "PP1Mark"}));
  $("PCurveChart").replaceChildren(...f.parts);
  $("PCurveChart").data = {ps: result.ps, values: result.curve, p0: result.p0Value, p1: result.p1Value};
  $("PCurveFigure").hidden = false;
  $("PCurveText").textContent = "n = " + t.nShown + "、棄却域 " + t.region + " のとき、本当の p（横軸）で棄却する確率（縦軸、" +
    result.ps.length + " 点）。縦線が p0 = " + result.p0 + "（そこでの値が実際の大きさ）、点が p1 = " + result.p1 +
    "、破線が α = " + result.alpha + "。";
}

function showSampleSize(result) {
  if (!result.found) {
    problem("PSizeSummary", result.message);
    return;
  }
  const t = result.test;
  $("PSizeSummary").textContent = result.summary;
  showCount("PSizeN", result.nShown, result.n);
  $("PSizeRegion").textContent = t.region;
  showValue("PSizeSize", t.size);
  showValue("PSizePower", t.power);
  const approx = result.approximation;
  $("PApprox").textContent = approx === 0 ? "なし（公式の z が倍精度の範囲を超えます）" :
    result.approximationShown + (approx === result.n ? "（この場合は正確な n と同じ）" :
      "（正確な n より " + result.approximationOff + (approx < result.n ? " 小さい）" : " 大きい）"));
  $("PApprox").dataset.text = String(approx);
  $("PSizeR").append(formula("R", result.r), formula("R 検出力", t.powerR));
  // Power against n around the answer, each n a dot joined by a line, the
  // target power and the answer marked.
  const over = result.overN;
  if (!over.length) return;
  const first = over[0][0];
  const last = over[over.length - 1][0];
  const mid = Math.round((first + last) / 2);
  // The vertical axis from a tenth below the lowest power, so that the
  // teeth are tall enough to see.
  const lowest = Math.min(...over.map(([, , v]) => v), result.targetValue);
  const y0 = Math.max(0, Math.floor(lowest * 10 - 0.5) / 10);
  const f = frame(first, last, first === last ? [first] : [first, mid, last], "n", "検出力", y0);
  f.parts.push(shape("line", {x1: f.x(first), x2: f.x(last), y1: f.y(result.targetValue), y2: f.y(result.targetValue),
                              class: "plan-level", id: "PTargetLine"}));
  f.parts.push(polyline(over.map(([n, , v]) => [f.x(n), f.y(v)]), "plan-curve thin"));
  for (const [n, , v] of over) {
    f.parts.push(shape("circle", {cx: f.x(n).toFixed(1), cy: f.y(v).toFixed(1), r: over.length > 150 ? 1.2 : 2,
                                  class: v >= result.targetValue ? "plan-dot reach" : "plan-dot", "data-n": n}));
  }
  f.parts.push(shape("line", {x1: f.x(result.n), x2: f.x(result.n), y1: f.y(0), y2: f.y(1), class: "plan-mark0",
                              id: "PNMark", "data-n": result.n}));
  $("PNChart").replaceChildren(...f.parts);
  $("PNChart").data = {points: over, n: result.n, target: result.targetValue};
  $("PNFigure").hidden = false;
  // The n after the answer whose power falls below the target again.
  const drops = over.filter(([n, , v]) => n > result.n && v < result.targetValue).map(([n]) => n);
  $("PNText").textContent = "n = " + first + "〜" + last + " の検出力（" + over.length + " 点、濃い点は目標 " + result.target +
    " 以上" + (y0 > 0 ? "、縦軸は " + y0 + " から" : "") + "）。縦線が最小の n = " + result.n + "。" +
    (drops.length ? "それより大きい n でも " + drops.length + " 個（最初は n = " + drops[0] + "）で目標を下回ります。" :
                    "この範囲で n = " + result.n + " より大きい n はどれも目標に届きます。");
}

function showPlan(result) {
  if (!result.found) {
    problem("PPlanSummary", result.message);
    return;
  }
  $("PPlanSummary").textContent = result.summary;
  showCount("PPlanN", result.nShown, result.n);
  showCount("PPlanC", result.cShown, result.c);
  showValue("PAcceptAql", result.acceptAql);
  showValue("PAcceptLtpd", result.acceptLtpd);
  $("PRisks").textContent = result.risks;
  $("PPlanR").append(formula("R P(合格)", result.acceptR), formula("R 探索", result.planR));
  for (const note of result.notes) $("PPlanNotes").append(el("li", "", note));
  const top = result.ps[result.ps.length - 1];
  const f = frame(0, top, [0, Number((top / 2).toPrecision(6)), top], "不良率 p", "P(合格)");
  f.parts.push(polyline(result.ps.flatMap((p, k) => (result.oc[k] === null ? [] : [[f.x(p), f.y(result.oc[k])]])),
                        "plan-curve"));
  const mark = (p, v, id, label, anchor) => {
    f.parts.push(shape("line", {x1: f.x(0), x2: f.x(p), y1: f.y(v), y2: f.y(v), class: "plan-guide"}));
    f.parts.push(shape("line", {x1: f.x(p), x2: f.x(p), y1: f.y(0), y2: f.y(v), class: "plan-guide"}));
    f.parts.push(shape("circle", {cx: f.x(p), cy: f.y(v), r: 5, class: "plan-point", id, "data-p": p, "data-v": v}));
    f.parts.push(shape("text", {x: f.x(p) + (anchor === "start" ? 8 : -8), y: f.y(v) - 6, "text-anchor": anchor,
                                class: "plan-label"}, label));
  };
  mark(result.aqlValue, 1 - result.alphaValue, "PAqlMark", "(AQL, 1 − α)", "start");
  mark(result.ltpdValue, result.betaValue, "PLtpdMark", "(LTPD, β)", "start");
  $("POcChart").replaceChildren(...f.parts);
  $("POcChart").data = {ps: result.ps, values: result.oc, n: result.n, c: result.c};
  $("POcFigure").hidden = false;
  $("POcText").textContent = "n = " + result.nShown + "、c = " + result.cShown + " の OC曲線 P(X ≤ " + result.c + "; " + result.n +
    ", p)（横軸 p = 0〜" + String(top) + "、" + result.ps.length + " 点）。丸が (AQL, 1 − α) = (" +
    result.aql + ", " + Number((1 - result.alphaValue).toPrecision(12)) + ") と (LTPD, β) = (" + result.ltpd + ", " +
    result.beta + ")。曲線は左の丸の上、右の丸の下を通ります。";
  // A 表の p that cannot be used is marked at its field; the plan stands.
  if (result.problems) return;
  const body = $("POcTable").tBodies[0];
  for (const row of result.table) {
    const tr = el("tr");
    tr.dataset.p = row.p;
    const accept = el("td", "plan-accept");
    accept.append(el("span", "value-text", row.value.shown), row.value.settled ? "" : UNSETTLED_DIGIT);
    accept.dataset.text = row.value.text;
    tr.append(el("td", "plan-p value-text", row.pShown), accept);
    const code = el("td");
    code.append(el("code", "", row.r));
    tr.append(code);
    body.append(tr);
  }
  $("POcTable").hidden = false;
}

// The fields' texts for the page's link, by link key.
export function fields() {
  const out = {};
  for (const [id, key] of FIELDS) out[key] = field(id);
  out.pd = $("PDigits").value;
  return out;
}

// Puts texts into the fields (by link key) and recomputes.
export function setFields(texts) {
  for (const [id, key] of FIELDS) {
    if (texts[key] !== undefined) $(id).value = texts[key];
  }
  if (texts.pd !== undefined) $("PDigits").value = digitsText(texts.pd);
  compute();
}

export function start(element, texts = {}) {
  root = element;
  const style = document.createElement("link");
  style.rel = "stylesheet";
  style.href = new URL("section.css", import.meta.url).href;
  document.head.append(style);
  root.innerHTML = MARKUP;
  const ids = FIELDS.map(([id]) => id);
  fieldBoxes(ids);
  problems = new FieldProblems(ids);
  const digits = digitsChoice($("PDigitsBox"), "PDigits");
  digits.value = digitsText(texts.pd ?? "");
  digits.addEventListener("change", compute);
  for (const [id, key, initial] of FIELDS) {
    const input = $(id);
    Object.assign(input, {type: "text", autocomplete: "off", spellcheck: false});
    input.setAttribute("autocapitalize", "off");
    input.value = texts[key] ?? initial;
    input.addEventListener("input", () => {
      clearTimeout(timer);
      root.dataset.state = "busy";
      timer = setTimeout(compute, DEBOUNCE_MS);
    });
  }
  questions = new Questions(showFault);
  compute();
  return {fields, setFields};
}
