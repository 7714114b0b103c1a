// Two blocks at the end of the section 検定と推定, each with its own
// fields and its own analysis worker (../analysis/analysis-worker.js):
//   必要な標本の大きさ: the n for a margin of error e at level L (the
//     module's tolmav_margin), then the actual coverage of three intervals
//     at that n, which comes after the answer;
//   対応のある 2 値データ: McNemar's test of a paired 2 x 2 table
//     (tolmav_mcnemar), with the table's row and column names editable.
// Every value and sentence is the module's; this lays them out. The
// section's digits choice (#TDigits) applies to both. withBlocks() mounts
// them at the end of the section and carries their fields in the page's
// link beside the section's own, each only when it is not as it opens.

import {Questions, faultText, FieldProblems, fieldBoxes} from "../analysis/questions.js";

const DEBOUNCE_MS = 250;
const UNSETTLED_DIGIT = "（最終桁は最良の評価による）";
const DEFAULT_DIGITS = "6";

const MARKUP = `
<section class="blk" id="MBlock" aria-labelledby="MHeading" data-state="done">
  <h2 id="MHeading">必要な標本の大きさ</h2>
  <p class="blk-intro">母比率 p を誤差 ±e 以内で推定するのに必要な n。e、L、p は 3 %、0.03、3/100 のどれでも入れられます。</p>
  <div class="blk-fields">
    <div class="blk-field"><label for="ME">誤差 e（±）</label><input id="ME" value="3 %"></div>
    <div class="blk-field"><label for="ML">信頼度 L</label><input id="ML" value="95 %"></div>
    <div class="blk-field"><label for="MP">予想される p</label><input id="MP" placeholder="空なら 0.5"></div>
  </div>
  <div id="MMessage" class="blk-message" role="alert"></div>
  <p id="MAnswer" class="blk-answer"></p>
  <div id="MBody" class="blk-body" hidden>
    <table id="MValues" class="blk-values"><tbody></tbody></table>
    <p id="MCoverHeading" class="blk-small"></p>
    <table id="MCoverage" class="blk-coverage" hidden>
      <thead><tr><th scope="col">区間の方法</th><th scope="col">p についての最小</th><th scope="col">予想される p で</th></tr></thead>
      <tbody></tbody>
    </table>
    <details id="MFormulas" class="blk-more"><summary>R と表計算の式</summary><ul id="MNotes" class="blk-notes"></ul></details>
  </div>
</section>
<section class="blk" id="QBlock" aria-labelledby="QHeading" data-state="done">
  <h2 id="QHeading">対応のある 2 値データ（マクネマー検定）</h2>
  <p class="blk-intro">同じ人（もの）を 2 回調べた「はい／いいえ」の表から、2 回の間で「はい」の割合が変わったかを検定します。行と列の名前は書き換えられます。</p>
  <table id="QTable" class="blk-table">
    <thead><tr><td></td>
      <th scope="col"><input id="QCol1" class="blk-name" value="後: はい" aria-label="列 1 の名前"></th>
      <th scope="col"><input id="QCol2" class="blk-name" value="後: いいえ" aria-label="列 2 の名前"></th></tr></thead>
    <tbody>
      <tr><th scope="row"><input id="QRow1" class="blk-name" value="前: はい" aria-label="行 1 の名前"></th>
        <td><label for="QA">a</label><input id="QA" placeholder="0 以上の整数"></td>
        <td><label for="QB">b</label><input id="QB" placeholder="0 以上の整数"></td></tr>
      <tr><th scope="row"><input id="QRow2" class="blk-name" value="前: いいえ" aria-label="行 2 の名前"></th>
        <td><label for="QC">c</label><input id="QC" placeholder="0 以上の整数"></td>
        <td><label for="QD">d</label><input id="QD" placeholder="0 以上の整数"></td></tr>
    </tbody>
  </table>
  <div class="blk-fields">
    <div class="blk-field"><label for="QAlpha">有意水準 α</label><input id="QAlpha" value="5 %"></div>
  </div>
  <div id="QMessage" class="blk-message" role="alert"></div>
  <p id="QAnswer" class="blk-answer"></p>
  <div id="QBody" class="blk-body" hidden>
    <table id="QValues" class="blk-values"><tbody></tbody></table>
  </div>
  <p id="QNote" class="blk-small"></p>
  <details id="QFormulas" class="blk-more"><summary>R と表計算の式</summary>
    <ul class="blk-notes"><li>R の mcnemar.test の表は matrix(c(a, c, b, d), 2)（列ごとに並べる）。</li></ul></details>
</section>`;

const $ = (id) => document.getElementById(id);

function el(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

// The section's digits choice, or the default before the section has one.
const digits = () => ($("TDigits") ? $("TDigits").value : DEFAULT_DIGITS);

// The fields of one block in the link: each key with its field's id and
// the text the field opens with.
const MARGIN_KEYS = {me: ["ME", "3 %"], ml: ["ML", "95 %"], mp: ["MP", ""]};
const MCNEMAR_KEYS = {
  qa: ["QA", ""], qb: ["QB", ""], qc: ["QC", ""], qd: ["QD", ""], qal: ["QAlpha", "5 %"],
  qr1: ["QRow1", "前: はい"], qr2: ["QRow2", "前: いいえ"], qc1: ["QCol1", "後: はい"], qc2: ["QCol2", "後: いいえ"],
};

// One block: its fields, its worker, its state (data-state busy or done,
// for whoever waits on it), and a computation that typing schedules.
class Block {
  constructor(id, fieldIds, nameIds, keys, compute) {
    this.root = $(id);
    this.keys = keys;
    this.timer = 0;
    this.pending = 0;
    this.problems = new FieldProblems(fieldIds);
    this.computeBody = compute;
    fieldBoxes(fieldIds);
    for (const fieldId of [...fieldIds, ...nameIds]) {
      const input = $(fieldId);
      Object.assign(input, {type: "text", autocomplete: "off", spellcheck: false});
      input.setAttribute("autocapitalize", "off");
      input.addEventListener("input", () => this.schedule());
    }
    this.questions = new Questions((text) => this.fault(text));
    const details = this.root.querySelector("details");
    remembered(details);
    const showFormulas = () => this.root.classList.toggle("formulas-open", details.open);
    details.addEventListener("toggle", showFormulas);
    showFormulas();
  }

  schedule() {
    clearTimeout(this.timer);
    this.root.dataset.state = "busy";
    this.timer = setTimeout(() => this.compute(), DEBOUNCE_MS);
  }

  setBusy(count) {
    this.pending = count;
    this.root.dataset.state = this.pending > 0 || this.timer ? "busy" : "done";
  }

  compute() {
    clearTimeout(this.timer);
    this.timer = 0;
    // The computation's number, for whoever waits on its answer.
    this.root.dataset.generation = String(this.questions.begin());
    this.setBusy(0);
    this.problems.clear();
    this.message("");
    this.computeBody(this);
  }

  ask(fn, args, show) {
    this.setBusy(this.pending + 1);
    this.questions.ask(fn, args, (result) => {
      if (result.error) this.message(result.error);
      else show(result);
      this.setBusy(this.pending - 1);
    });
  }

  message(text) {
    this.root.querySelector(".blk-message").textContent = text;
  }

  fault(text) {
    this.clear();
    this.message(faultText(text));
    this.setBusy(0);
  }

  fields() {
    const out = {};
    for (const [key, [fieldId, initial]] of Object.entries(this.keys)) {
      if ($(fieldId).value !== initial) out[key] = $(fieldId).value;
    }
    return out;
  }

  // Puts a link's texts into the fields; true when any was for this block.
  setFields(texts) {
    let any = false;
    for (const [key, [fieldId]] of Object.entries(this.keys)) {
      if (texts[key] !== undefined) {
        $(fieldId).value = texts[key];
        any = true;
      }
    }
    return any;
  }
}

// A disclosure whose open state is kept for the visit (sessionStorage).
function remembered(details) {
  const key = "tolmav.details." + details.id;
  try {
    if (sessionStorage.getItem(key) === "open") details.open = true;
  } catch {
    // No storage (a private window may refuse it): the disclosure opens closed.
  }
  details.addEventListener("toggle", () => {
    try {
      sessionStorage.setItem(key, details.open ? "open" : "closed");
    } catch {
      // As above: the state is not kept.
    }
  });
}

// A value as shown, its machine text (for copies) kept with it.
function valueCell(value, note) {
  const cell = el("td", "blk-value");
  const text = el("span", "value-text", value.shown);
  text.dataset.text = value.text;
  cell.append(text, value.settled ? "" : UNSETTLED_DIGIT, note || "");
  return cell;
}

// The formulas of a row, beside its value (shown while the block's
// disclosure is open).
function formulaCell(row) {
  const cell = el("td", "blk-formula");
  if (row.r) cell.append("R ", el("code", "", row.r));
  if (row.r && row.spreadsheet) cell.append(el("br"));
  if (row.spreadsheet) cell.append("表計算 ", el("code", "", row.spreadsheet));
  if (row.remark) cell.append(row.remark);
  return cell;
}

function showRows(table, rows) {
  const body = document.createDocumentFragment();
  for (const row of rows) {
    const tr = el("tr");
    const caption = el("th", "blk-caption", row.caption);
    caption.scope = "row";
    tr.append(caption, valueCell(row.value, row.note), formulaCell(row));
    body.append(tr);
  }
  table.tBodies[0].replaceChildren(body);
}

// ---- 必要な標本の大きさ.

const MARGIN_FIELDS = ["ME", "ML", "MP"];

function clearMargin() {
  $("MAnswer").textContent = "";
  $("MBody").hidden = true;
  $("MValues").tBodies[0].replaceChildren();
  $("MCoverage").tBodies[0].replaceChildren();
  $("MCoverage").hidden = true;
  $("MCoverHeading").textContent = "";
  $("MNotes").replaceChildren();
}

function computeMargin(block) {
  clearMargin();
  const texts = [...MARGIN_FIELDS.map((id) => $(id).value), digits()];
  // The answer first; the coverage, which takes longer at large n, after it.
  block.ask("tolmav_margin", [...texts, ""], (result) => {
    if (block.problems.take(result)) return;
    $("MAnswer").textContent = result.answer;
    if (!result.rows) return;
    showRows($("MValues"), result.rows);
    for (const note of result.notes) $("MNotes").append(el("li", "", note));
    $("MBody").hidden = false;
  });
  const asked = performance.now();
  block.ask("tolmav_margin", [...texts, "coverage"], (result) => {
    if (!result.coverage) return;
    // How long the coverage took from the question, for the benchmark.
    block.root.dataset.coverageMs = String(Math.round(performance.now() - asked));
    $("MCoverHeading").textContent = result.coverage.heading;
    const body = document.createDocumentFragment();
    for (const m of result.coverage.methods) {
      const tr = el("tr");
      const name = el("th", "", m.method);
      name.scope = "row";
      const min = el("td", "blk-percent", m.min);
      min.dataset.value = String(m.minValue);
      const atP = el("td", "blk-percent", m.atP);
      atP.dataset.value = String(m.atPValue);
      tr.append(name, min, atP);
      body.append(tr);
    }
    $("MCoverage").tBodies[0].replaceChildren(body);
    $("MCoverage").hidden = false;
  });
}

// ---- 対応のある 2 値データ（マクネマー検定）.

const MCNEMAR_FIELDS = ["QA", "QB", "QC", "QD", "QAlpha"];
const NAME_FIELDS = ["QRow1", "QRow2", "QCol1", "QCol2"];

function clearMcNemar() {
  $("QAnswer").textContent = "";
  $("QBody").hidden = true;
  $("QValues").tBodies[0].replaceChildren();
}

function computeMcNemar(block) {
  clearMcNemar();
  const texts = [...MCNEMAR_FIELDS.map((id) => $(id).value), ...NAME_FIELDS.map((id) => $(id).value), digits()];
  block.ask("tolmav_mcnemar", texts, (result) => {
    $("QNote").textContent = result.note || "";
    block.problems.take(result);
    $("QAnswer").textContent = result.answer || result.prompt || "";
    $("QAnswer").classList.toggle("blk-prompt", !result.answer);
    if (!result.rows) return;
    showRows($("QValues"), result.rows);
    $("QBody").hidden = false;
  });
}

let margin = null;
let mcnemar = null;

function mount(root) {
  const style = document.createElement("link");
  style.rel = "stylesheet";
  style.href = new URL("blocks.css", import.meta.url).href;
  document.head.append(style);
  const holder = el("div", "blk-blocks");
  holder.innerHTML = MARKUP;
  root.append(holder);
  margin = new Block("MBlock", MARGIN_FIELDS, [], MARGIN_KEYS, computeMargin);
  margin.clear = clearMargin;
  mcnemar = new Block("QBlock", MCNEMAR_FIELDS, NAME_FIELDS, MCNEMAR_KEYS, computeMcNemar);
  mcnemar.clear = clearMcNemar;
  // The section's digits: its select may come after this module's start.
  root.addEventListener("change", (event) => {
    if (event.target.id === "TDigits") {
      margin.compute();
      mcnemar.compute();
    }
  });
  margin.compute();
  mcnemar.compute();
}

function setBlockFields(texts) {
  if (margin.setFields(texts)) margin.compute();
  if (mcnemar.setFields(texts)) mcnemar.compute();
  // The section's digits from a link: the blocks follow them.
  if (texts.td !== undefined) {
    margin.schedule();
    mcnemar.schedule();
  }
}

// Mounts the blocks at the end of the section's element and returns the
// section's handle with the blocks' fields added to its link's fields.
export function withBlocks(handle, root) {
  mount(root);
  return {
    ...handle,
    fields: () => ({...handle.fields(), ...margin.fields(), ...mcnemar.fields()}),
    setFields: (texts) => {
      handle.setFields(texts);
      setBlockFields(texts);
    },
    formRan: (n, r, texts = {}) => {
      handle.formRan(n, r, texts);
      setBlockFields(texts);
    },
  };
}
