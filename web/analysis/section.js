// The section 分布と確率 below the form: its fields, and what the analysis
// worker (analysis-worker.js) answers for them, drawn as text, a bar chart
// and a table. main.js loads this module when the section is first opened,
// calls start() once and formRan() after each run of the form. All the
// arithmetic is the worker's; this draws what it says.

import {Questions, faultText, FieldProblems, fieldBoxes, digitsChoice, digitsText} from "./questions.js";

const MAX_BARS = 121;  // the chart's bars at most, around r
const DEBOUNCE_MS = 250;
const UNSETTLED_DIGIT = "（最終桁は最良の評価による）";
const UNSETTLED_ANSWER = "（判定は最良の評価による）";

const MARKUP = `
<p class="dist-hint">フォームで EXCUTE すると p、n、r がここに入ります。ここで書き換えることもできます。
p は 0.02、1/50、2 % のどれでも、n などは 1,000 のように区切っても入れられます。</p>
<div class="dist-fields">
  <label for="DP">p</label><input id="DP">
  <label for="DN">n</label><input id="DN">
  <label for="DR">r</label><input id="DR">
  <label for="DA">範囲 a</label><input id="DA" placeholder="なし">
  <label for="DB">範囲 b</label><input id="DB" placeholder="なし">
  <label for="DAlpha">α</label><input id="DAlpha" value="0.95">
  <label for="DTarget">目標</label><input id="DTarget" value="0.99">
  <label for="DK">k</label><input id="DK" placeholder="r">
</div>
<div id="DMessage" role="alert"></div>
<div id="DResults">
  <h2>r 回の確率</h2>
  <ul id="DTails" class="dist-list"></ul>
  <p id="DRange"></p>
  <p id="DMoments"></p>
  <h2 id="DCompareHeading">フォームの2行と真の値</h2>
  <ul id="DCompare" class="dist-list"></ul>
  <p id="DFormNote" class="dist-note"></p>
  <h2>P(X = i) のグラフ</h2>
  <figure id="DFigure" hidden>
    <svg id="DChart" role="img" aria-labelledby="DChartText" viewBox="0 0 600 220"></svg>
    <figcaption id="DChartText"></figcaption>
  </figure>
  <h2>表</h2>
  <div id="DTableBox" tabindex="0" role="region" aria-label="表 i、P(X=i)、P(X≤i)、P(X≥i)">
    <table id="DTable"><thead><tr><th scope="col">i</th><th scope="col">P(X=i)</th>
      <th scope="col">P(X≤i)</th><th scope="col">P(X≥i)</th></tr></thead><tbody></tbody></table>
  </div>
  <p id="DTableNote"></p>
  <div class="dist-buttons">
    <button id="DCopy" class="button" type="button">コピー</button>
    <a id="DCsv" class="button" download="binomial.csv">CSV保存</a>
    <span id="DCopyNote" role="status"></span>
  </div>
  <textarea id="DCopyText" readonly aria-label="表の CSV" hidden></textarea>
  <h2>分位点と試行回数</h2>
  <p id="DQuantile"></p>
  <p id="DTrials"></p>
</div>`;

const FIELD_IDS = ["DP", "DN", "DR", "DA", "DB", "DAlpha", "DTarget", "DK"];

let root = null;
let problems = null;        // the fields' messages (questions.js)
let questions = null;       // to the section's worker (questions.js)
let pending = 0;
let timer = 0;              // the computation typing has scheduled, 0 when none
let form = null;            // the form's last run: texts and its two lines
let csvUrl = "";
let csvText = "";

const $ = (id) => document.getElementById(id);
const field = (id) => $(id).value;
const blank = (text) => text.trim() === "";

function el(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

function showFault(text) {
  clearResults();
  $("DMessage").textContent = faultText(text);
  setBusy(0);
}

// Busy while answers are awaited or typing has a computation still to start:
// "done" means the answers shown are those of the fields as they stand.
function setBusy(count) {
  pending = count;
  root.dataset.state = pending > 0 || timer ? "busy" : "done";
}

// Sends one question; show(result) runs when its answer comes, unless a
// newer computation has started since.
function ask(fn, args, show) {
  setBusy(pending + 1);
  questions.ask(fn, args, (result) => {
    // The module's own failure ("計算できませんでした…"), said once.
    if (result.error) $("DMessage").textContent = result.error;
    else show(result);
    setBusy(pending - 1);
  });
}

function clearResults() {
  for (const id of ["DTails", "DCompare", "DChart"]) $(id).replaceChildren();
  $("DFigure").hidden = true;
  $("DTable").tBodies[0].replaceChildren();
  for (const id of ["DRange", "DMoments", "DChartText", "DTableNote", "DQuantile", "DTrials", "DCopyNote", "DFormNote"]) {
    $(id).textContent = "";
  }
  setCsv("");
}

// Starts a new computation of everything for the fields as they stand.
// Each answer names the fields it could not use; those are marked, and the
// answers that needed them stay empty.
function compute() {
  clearTimeout(timer);
  timer = 0;
  // An unfinished computation is abandoned with its worker.
  root.dataset.generation = String(questions.begin());
  setBusy(0);
  clearResults();
  problems.clear();
  $("DMessage").textContent = "";
  const [p, n, r, a, b, alpha, target, k] = FIELD_IDS.map(field);
  const digits = $("DDigits").value;
  $("DResults").hidden = false;
  if (blank(p) && blank(n)) {
    $("DResults").hidden = true;
    setBusy(0);
    return;
  }
  const answered = (show) => (result) => {
    if (!problems.take(result)) show(result);
  };
  ask("tolmav_tails", [p, n, r, digits], answered(showTails));
  if (!blank(a) || !blank(b)) {
    ask("tolmav_range", [p, n, a, b, digits], answered((result) => {
      const v = result.value;
      $("DRange").append("P(" + result.a + " ≤ X ≤ " + result.b + ") = ", valueElement(v));
      if (!v.settled) $("DRange").append(UNSETTLED_DIGIT);
    }));
  } else {
    $("DRange").textContent = "範囲 a と b を入れると P(a ≤ X ≤ b) を示します。";
  }
  ask("tolmav_table", [p, n, r, a, b, digits], answered(showTable));
  ask("tolmav_quantile", [p, n, alpha], answered(showQuantile));
  ask("tolmav_trials", [p, r, k, target], answered(showTrials));
  // The form's lines belong to its run's texts, which the fields here may
  // no longer hold: the heading names them.
  $("DCompareHeading").textContent = "フォームの2行と真の値" +
    (form ? "（EXCUTE の p = " + form.p + "、n = " + form.n + "、r = " + form.r + "）" : "");
  if (form) {
    ask("tolmav_compare", [form.p, form.n, form.r, form.single, form.cumulative], showCompare);
  } else {
    $("DCompare").append(el("li", "", "フォームで EXCUTE すると、その2行をここで真の値と比べます。"));
  }
}

// A value as the view shows it, its machine text (the copies') kept with it.
function valueElement(v, className = "dist-value") {
  const e = el("span", className + " value-text", v.shown);
  e.dataset.text = v.text;
  return e;
}

function showTails(result) {
  const list = $("DTails");
  const cli = ["=", "<", "<=", ">=", ">"];
  result.tails.forEach((tail, k) => {
    const item = el("li");
    item.dataset.tail = cli[k];
    const head = el("div", "dist-tail");
    head.append(el("span", "dist-caption", tail.caption), " ", el("span", "", tail.symbol), " = ",
                valueElement(tail.value));
    if (!tail.value.settled) head.append(UNSETTLED_DIGIT);
    const sheet = el("div", "dist-formula");
    sheet.append("表計算 ", el("code", "", tail.spreadsheet));
    if (tail.value.beyondDouble) sheet.append("（表計算と R では 0 になる大きさ）");
    const r = el("div", "dist-formula");
    r.append("R ", el("code", "", tail.r));
    item.append(head, sheet, r);
    list.append(item);
  });
  const modes = result.modeLow === result.modeHigh ? result.modeLow : result.modeLow + " と " + result.modeHigh;
  const moments = $("DMoments");
  const moment = (label, v, id) => {
    const e = valueElement(v, "dist-moment");
    e.id = id;
    moments.append(label, e, v.settled ? "" : UNSETTLED_DIGIT);
  };
  moment("平均 np = ", result.mean, "DMean");
  moment("　分散 np(1−p) = ", result.variance, "DVariance");
  moment("　標準偏差 = ", result.sd, "DSd");
  moments.append("　最頻値 = ", el("span", "value-text", modes));
}

function showCompare(result) {
  const list = $("DCompare");
  if (result.error) {
    list.append(el("li", "", result.error));
    return;
  }
  // What the form read where the fields here read the same texts otherwise.
  $("DFormNote").textContent = result.note || "";
  if (!result.lines.length) {
    list.append(el("li", "", "比べられる数の行はありません。"));
    return;
  }
  for (const line of result.lines) {
    const item = el("li");
    item.dataset.same = String(line.same);
    item.append(el("code", "", line.designed), "　真の値 " + line.label + "=",
                el("span", "dist-truth", line.truth), "　");
    item.append(line.same ? el("span", "dist-same", "＝") : el("strong", "dist-differs", "≠ 真の値と異なる"));
    list.append(item);
  }
  if (!result.settled) list.append(el("li", "", "真の値の小数第6位は 50 桁の評価によります。"));
}

function showTable(result) {
  csvText = result.csv;
  // The machine texts (the CSV's) for the chart and each cell's copy; the
  // rows as the view shows them.
  const rows = result.csv.trimEnd().split("\n").slice(1).map((line) => line.split(","));
  const body = document.createDocumentFragment();
  rows.forEach((cells, k) => {
    const tr = el("tr");
    result.rows[k].forEach((cell, j) => {
      const td = el("td", "", cell);
      td.dataset.text = cells[j];
      tr.append(td);
    });
    body.append(tr);
  });
  $("DTable").tBodies[0].replaceChildren(body);
  const notes = [];
  if (result.more > 0) notes.push("表は a から 1,000 行まで。残りの " + result.moreShown + " 行は省きました。");
  if (!result.settled) notes.push("最終桁が最良の評価による値があります。");
  $("DTableNote").textContent = notes.join(" ");
  setCsv(csvText);
  const region = result.ranged ? [result.first, result.first + rows.length - 1 + result.more] : [-Infinity, result.r];
  drawChart(rows, result.rows, region, result.r, result.ranged);
}

function setCsv(text) {
  csvText = text;
  if (csvUrl) URL.revokeObjectURL(csvUrl);
  csvUrl = text ? URL.createObjectURL(new Blob([text], {type: "text/csv"})) : "";
  const link = $("DCsv");
  if (csvUrl) {
    link.href = csvUrl;
    link.removeAttribute("aria-disabled");
  } else {
    link.removeAttribute("href");
    link.setAttribute("aria-disabled", "true");
  }
  $("DCopy").disabled = !text;
}

// The bars of P(X = i) for the table's rows (at most MAX_BARS, around r),
// those of the region shaded and r marked.
// rows are the machine texts, shownRows the same as the view shows them.
function drawChart(rows, shownRows, region, r, ranged) {
  const svg = $("DChart");
  const ns = "http://www.w3.org/2000/svg";
  let from = 0;
  if (rows.length > MAX_BARS) {
    const at = rows.findIndex((cells) => Number(cells[0]) >= r);
    const centre = at < 0 ? rows.length - 1 : at;
    from = Math.max(0, Math.min(rows.length - MAX_BARS, centre - (MAX_BARS >> 1)));
  }
  const shown = rows.slice(from, from + MAX_BARS);
  if (!shown.length) return;
  const heights = shown.map((cells) => Number(cells[1]) || 0);
  const highest = Math.max(...heights) || 1;
  const highestAt = heights.indexOf(Math.max(...heights));
  const highestText = shownRows[from + highestAt][1];
  const [width, height, left, bottom, top] = [600, 220, 8, 24, 22];
  const step = (width - 2 * left) / shown.length;
  const shape = (tag, attrs) => {
    const e = document.createElementNS(ns, tag);
    for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
    return e;
  };
  const parts = [];
  let inside = 0;
  shown.forEach((cells, k) => {
    const i = Number(cells[0]);
    const h = (heights[k] / highest) * (height - bottom - top);
    const isIn = i >= region[0] && i <= region[1];
    if (isIn) inside++;
    const bar = shape("rect", {x: left + k * step + step * 0.05, y: height - bottom - h, width: step * 0.9,
                               height: h, class: "dist-bar " + (isIn ? "in" : "out"), "data-i": i});
    parts.push(bar);
    if (i === r) {
      const x = left + (k + 0.5) * step;
      parts.push(shape("line", {x1: x, x2: x, y1: top - 4, y2: height - bottom, class: "dist-rmark",
                                id: "DRMark", "data-i": i}));
      // Centred on its bar, but kept inside the chart near either edge.
      const anchor = x < width / 4 ? "start" : x > width * 3 / 4 ? "end" : "middle";
      const label = shape("text", {x, y: top - 8, "text-anchor": anchor, class: "dist-rlabel"});
      label.textContent = "r=" + i;
      parts.push(label);
    }
  });
  const axis = (x, text, anchor) => {
    const t = shape("text", {x, y: height - 6, "text-anchor": anchor, class: "dist-axis"});
    t.textContent = text;
    return t;
  };
  parts.push(shape("line", {x1: left, x2: width - left, y1: height - bottom, y2: height - bottom, class: "dist-base"}));
  parts.push(axis(left, "i=" + shown[0][0], "start"), axis(width - left, "i=" + shown[shown.length - 1][0], "end"));
  svg.replaceChildren(...parts);
  $("DFigure").hidden = false;
  const where = ranged ? region[0] + " ≤ i ≤ " + region[1] : "i ≤ " + r;
  const first = shown[0][0];
  const last = shown[shown.length - 1][0];
  const rText = r >= Number(first) && r <= Number(last) ? "r = " + r + " に縦線の印。" : "r = " + r + " はこの範囲の外。";
  $("DChartText").textContent = "P(X = i) の棒グラフ、i = " + first + "〜" + last + "（" + shown.length +
    " 本、最も高い棒 " + highestText + "）。色の濃い " + inside + " 本が " + where + "。" +
    rText + "値は下の表にあります。";
}

function showQuantile(result) {
  const line = $("DQuantile");
  const k = el("span", "dist-value value-text", result.kShown);
  k.dataset.text = String(result.k);
  line.append("下側分位点 k = ", k,
              "（P(X ≤ k) ≥ α = " + result.alpha + " となる最小の k。R の qbinom、表計算の BINOM.INV と同じ定義）");
  if (!result.settled) line.append(UNSETTLED_ANSWER);
}

function showTrials(result) {
  const line = $("DTrials");
  if (!result.found) {
    line.textContent = "n が 2,147,483,647 までは P(X ≥ " + result.kShown + ") ≥ " + result.target + " に届きません。";
    line.dataset.found = "false";
  } else {
    line.dataset.found = "true";
    const n = el("span", "dist-value value-text", result.nShown);
    n.dataset.text = String(result.n);
    line.append("必要な試行回数 n = ", n, "（P(X ≥ " + result.kShown + ") ≥ " + result.target + " となる最小の n）");
  }
  if (!result.settled) line.append(UNSETTLED_ANSWER);
}

// copyText(text, field, note): the page's copy to the clipboard, with the
// field shown selected where the clipboard cannot be written.
// texts: the link's (dd, the digits).
export function start(element, copyText, texts = {}) {
  root = element;
  const style = document.createElement("link");
  style.rel = "stylesheet";
  style.href = new URL("section.css", import.meta.url).href;
  document.head.append(style);
  root.innerHTML = MARKUP;
  fieldBoxes(FIELD_IDS);
  problems = new FieldProblems(FIELD_IDS);
  const digits = digitsChoice(root.querySelector(".dist-fields"), "DDigits");
  digits.value = digitsText(texts.dd ?? "");
  digits.addEventListener("change", compute);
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
  // The table as CSV; where the clipboard cannot be written, shown selected.
  $("DCopy").addEventListener("click", () => copyText(csvText, $("DCopyText"), $("DCopyNote")));
  questions = new Questions(showFault);
  setCsv("");
  compute();
  return {formRan, fields, setFields};
}

// The section's own texts for the page's link: the digits.
export function fields() {
  return {dd: $("DDigits").value};
}

// Puts a link's texts in (dd) and recomputes.
export function setFields(texts) {
  if (texts.dd !== undefined) $("DDigits").value = digitsText(texts.dd);
  compute();
}

// A run of the form: its texts fill p, n and r here; its two lines, as they
// stand now, are compared with the truth.
export function formRan(p, n, r, single, cumulative) {
  form = {p, n, r, single, cumulative};
  $("DP").value = p;
  $("DN").value = n;
  $("DR").value = r;
  compute();
}
