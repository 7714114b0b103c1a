// The sections 分布と確率, 検定と推定 and 検出力と抜取検査's way into the analysis library: each entry point
// takes the fields' texts and returns its answer as JSON text (valid until
// the next call). Every field is read by the library's field reader
// (field_reader.h: 0.02, 1/50, 2 %, full-width digits; counts whole, 1,000
// grouped); when a field the answer needs cannot be used, the answer is
//   {"problems": [{"field": "DP", "message": "..."}, ...]}
// naming every such field by the page's id, and nothing is computed from
// it. Values come as {"text": format() for copies, "shown": the view's
// text, ...} at the section's digits (the last text of every entry point
// that rounds, view_digits()). Only the form's comparison (tolmav_compare)
// reads its texts as the form does.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "binomial_test.h"
#include "coverage.h"
#include "distribution.h"
#include "engine.h"
#include "estimate_texts.h"
#include "estimate_view.h"
#include "exact.h"
#include "field_reader.h"
#include "intervals.h"
#include "number_display.h"
#include "plan_texts.h"
#include "power.h"
#include "probability_text.h"
#include "question_texts.h"
#include "sampling_plan.h"
#include "text.h"

namespace analysis = tolmav::analysis;
using tolmav::cformat;

namespace {

// At most this many i each side of r when no range is given (61 rows), and
// at most this many rows of a range.
constexpr std::int64_t kHalfWidth = 30;
constexpr std::int64_t kMaxRows = 1000;

std::string result;

const char* answer(std::string json) {
  result = std::move(json);
  return result.c_str();
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += cformat("\\u%04x", static_cast<unsigned>(c));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string error(const std::string& message) { return "{\"error\":" + quoted(message) + "}"; }

bool blank(const char* text) {
  for (const char* c = text; *c; ++c) {
    if (*c != ' ' && *c != '\t') return false;
  }
  return true;
}

constexpr std::int64_t kIntMax = 2147483647;

// The fields one answer reads: each read by the field reader, its message
// kept with the page's id of the field when it cannot be used.
class Fields {
 public:
  std::optional<double> probability(const char* text, const char* name, const char* field, analysis::Bounds bounds) {
    analysis::FieldValue<double> got = analysis::read_probability_field(text, name, bounds);
    if (!got.ok()) add(field, got.message);
    return got.value;
  }
  std::optional<std::int64_t> count(const char* text, const char* name, const char* field,
                                    const analysis::CountBounds& bounds) {
    analysis::FieldValue<std::int64_t> got = analysis::read_count_field(text, name, bounds);
    if (!got.ok()) add(field, got.message);
    return got.value;
  }
  void add(const char* field, const std::string& message) {
    list_ += (list_.empty() ? "" : ",") + std::string("{\"field\":") + quoted(field) + ",\"message\":" + quoted(message) + "}";
  }
  bool ok() const { return list_.empty(); }
  // The answer when a field cannot be used.
  std::string json() const { return "{\"problems\":[" + list_ + "]}"; }
  // ,"problems":[...] for an answer that stands without the field.
  std::string member() const { return list_.empty() ? "" : ",\"problems\":[" + list_ + "]"; }

 private:
  std::string list_;
};

// The section's digits as the page passes them.
int digits_of(const char* text) { return analysis::view_digits(tolmav::parse_int32(text)); }

// A count of the section: 1 <= n <= 2^31 - 1, r and the range's ends from 0.
const analysis::CountBounds kTrials{1, kIntMax, ""};
const analysis::CountBounds kOutcomes{0, kIntMax, ""};

// A rounded value: its machine text (copies, CSV), its text as the view
// shows it, whether its last digit is settled, and whether it lies below
// what a double holds (spreadsheets and R print it as 0).
std::string value_json(const analysis::Rounded& value) {
  const bool beyond = value.kind == analysis::Rounded::Kind::kDigits && value.exponent < -307;
  return "{\"text\":" + quoted(analysis::format(value)) + ",\"shown\":" + quoted(analysis::shown(value)) +
         ",\"settled\":" + (value.settled ? "true" : "false") + ",\"beyondDouble\":" + (beyond ? "true" : "false") + "}";
}

// A count as the view shows it (grouped by three).
std::string count_json(std::int64_t count) { return quoted(analysis::shown_count(count)); }

// In the order of tolmav-calc --tails.
constexpr analysis::Tail kTails[5] = {analysis::Tail::kEqual, analysis::Tail::kBelow, analysis::Tail::kAtMost,
                                      analysis::Tail::kAtLeast, analysis::Tail::kAbove};

// Runs an entry point's body; an exception becomes a message, never a trap.
template <typename Body>
const char* guarded(Body body) {
  try {
    return answer(body());
  } catch (const std::exception& e) {
    return answer(error(std::string("計算できませんでした: ") + e.what()));
  } catch (...) {
    return answer(error("計算できませんでした"));
  }
}

// A list of texts as a JSON array.
std::string texts_json(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += (out.empty() ? "" : ",") + quoted(t);
  return "[" + out + "]";
}

std::string region_json(std::int32_t n, const analysis::RejectionRegion& region) {
  return "{\"low\":" + std::to_string(region.low_end) + ",\"high\":" + std::to_string(region.high_start) +
         ",\"text\":" + quoted(analysis::region_text(n, region.low_end, region.high_start)) +
         ",\"size\":" + value_json(region.size) + ",\"settled\":" + (region.settled ? "true" : "false") + "}";
}

bool inside(std::int64_t r, const analysis::RejectionRegion& region) {
  return r <= region.low_end || r >= region.high_start;
}

// At most this many bars in the chart of B(n, p0).
constexpr int kNullBars = 121;

// Tells the worker (analysis-worker.js) the n a search has reached, so that
// the page can show it.
EM_JS(void, report_search, (double n), {
  if (self.tolmavProgress) self.tolmavProgress(n);
});

// A search's progress: the n reached, after half a second and then every
// tenth of a second.
struct SearchReport {
  double start = emscripten_get_now();
  double shown = 0.0;
  bool operator()(std::int64_t n) {
    const double now = emscripten_get_now();
    if (now - start >= 500.0 && now - shown >= 100.0) {
      shown = now;
      report_search(static_cast<double>(n));
    }
    return true;
  }
};

// Values for a chart; one the evaluation could not give is null, never
// "nan" or "inf" in the JSON.
std::string doubles_json(const std::vector<double>& values) {
  std::string out;
  for (const double v : values) out += (out.empty() ? "" : ",") + (std::isfinite(v) ? cformat("%.9g", v) : std::string("null"));
  return "[" + out + "]";
}

// The region of power() as its critical value k: X >= k or X <= k.
std::int64_t critical_of(const analysis::Power& p) {
  return p.alternative == analysis::Alternative::kLess ? p.region.low_end : p.region.high_start;
}

// The test's fields of 検出力と抜取検査 as the power and the sample size read
// them: p0, p1 and α each at its own field, then p0 = p1 at p1.
struct TestFields {
  double p0 = 0.0;
  double p1 = 0.0;
  double alpha = 0.0;
};

std::optional<TestFields> read_test_fields(Fields& fields, const char* p0_text, const char* p1_text,
                                           const char* alpha_text) {
  const std::optional<double> p0 = fields.probability(p0_text, "p0", "PP0", analysis::Bounds::kClosed);
  const std::optional<double> p1 = fields.probability(p1_text, "p1", "PP1", analysis::Bounds::kClosed);
  const std::optional<double> alpha = fields.probability(alpha_text, "有意水準 α", "PAlpha", analysis::Bounds::kOpen);
  if (!p0 || !p1 || !alpha) return std::nullopt;
  // The library's own reading says what else it cannot use: p1 = p0.
  const analysis::PlanInputs in =
      analysis::read_plan_inputs(p0_text, p1_text, "1", alpha_text, "0.8", "0.01", "0.05", "0.05", "0.1");
  if (!in.test_problem.empty()) {
    fields.add("PP1", in.test_problem);
    return std::nullopt;
  }
  return TestFields{*p0, *p1, *alpha};
}

// The power's answer at n with its words, as tolmav-calc --power gives it.
std::string power_json(const TestFields& in, std::int32_t n, int digits) {
  const analysis::Power p = analysis::power(in.p0, in.p1, n, in.alpha, digits);
  const std::int64_t k = critical_of(p);
  const analysis::PowerTexts words = analysis::power_texts(in.p0, in.p1, n, in.alpha, k,
                                                           analysis::shown_short(p.region.size),
                                                           analysis::shown_short(p.power));
  const bool less = p.alternative == analysis::Alternative::kLess;
  const bool none = less ? k < 0 : k > n;
  return "{\"n\":" + std::to_string(n) + ",\"nShown\":" + count_json(n) + ",\"less\":" + (less ? "true" : "false") +
         ",\"critical\":" + std::to_string(k) + ",\"none\":" + (none ? "true" : "false") + ",\"region\":" +
         quoted(analysis::power_region_text(p.alternative, n, k)) + ",\"size\":" + value_json(p.region.size) +
         ",\"power\":" + value_json(p.power) + ",\"settled\":" + (p.settled ? "true" : "false") +
         ",\"criticalR\":" + quoted(words.critical_r) + ",\"sizeR\":" + quoted(words.size_r) +
         ",\"powerR\":" + quoted(words.power_r) + ",\"summary\":" + quoted(words.summary) + "}";
}

// p and n of 分布と確率, each at its field.
struct DistFields {
  double p = 0.0;
  std::int32_t n = 0;
};

std::optional<DistFields> read_p_and_n(Fields& fields, const char* p_text, const char* n_text) {
  const std::optional<double> p = fields.probability(p_text, "p", "DP", analysis::Bounds::kClosed);
  const std::optional<std::int64_t> n = fields.count(n_text, "n", "DN", kTrials);
  if (!p || !n) return std::nullopt;
  return DistFields{*p, static_cast<std::int32_t>(*n)};
}

// The range a..b of 分布と確率, each end at its field and a <= b (said at b).
struct Range {
  std::int64_t a = 0;
  std::int64_t b = 0;
};

std::optional<Range> read_range(Fields& fields, const char* a_text, const char* b_text) {
  const std::optional<std::int64_t> a = fields.count(a_text, "a", "DA", kOutcomes);
  const std::optional<std::int64_t> b = fields.count(b_text, "b", "DB", kOutcomes);
  if (!a || !b) return std::nullopt;
  if (*a > *b) {
    fields.add("DB", "範囲は a ≤ b にしてください（a = " + analysis::shown_count(*a) + "、b = " +
                         analysis::shown_count(*b) + "）");
    return std::nullopt;
  }
  return Range{*a, *b};
}

// n and r of 検定と推定: n from 1, r from 0 to n (r not read without n).
struct Counts {
  std::int32_t n = 0;
  std::int64_t r = 0;
};

std::optional<Counts> read_counts(Fields& fields, const char* n_text, const char* r_text) {
  const std::optional<std::int64_t> n = fields.count(n_text, "n", "TN", kTrials);
  if (!n) return std::nullopt;
  const std::optional<std::int64_t> r = fields.count(r_text, "r", "TR", analysis::CountBounds{0, *n, "n"});
  if (!r) return std::nullopt;
  return Counts{static_cast<std::int32_t>(*n), *r};
}

}  // namespace

extern "C" {

// The five tails of r with their captions and formulas, and the moments.
EMSCRIPTEN_KEEPALIVE const char* tolmav_tails(const char* p_text, const char* n_text, const char* r_text,
                                              const char* digits_text) {
  return guarded([&] {
    Fields fields;
    const std::optional<DistFields> in = read_p_and_n(fields, p_text, n_text);
    const std::optional<std::int64_t> r_read = fields.count(r_text, "r", "DR", kOutcomes);
    if (!in || !r_read) return fields.json();
    const int digits = digits_of(digits_text);
    const auto r = static_cast<std::int32_t>(*r_read);
    std::string tails;
    for (const analysis::Tail tail : kTails) {
      const analysis::QuestionTexts words = analysis::tail_texts(tail, in->p, in->n, r);
      if (!tails.empty()) tails += ",";
      tails += "{\"caption\":" + quoted(words.caption) + ",\"symbol\":" + quoted(words.symbol) +
               ",\"value\":" + value_json(analysis::tail_probability(in->p, in->n, r, tail, digits)) +
               ",\"spreadsheet\":" + quoted(words.spreadsheet) + ",\"r\":" + quoted(words.r) + "}";
    }
    const analysis::Moments m = analysis::moments(in->p, in->n, digits);
    const auto mode = [](std::int64_t i) { return count_json(i); };
    return "{\"p\":" + quoted(analysis::shown_double(in->p)) + ",\"n\":" + std::to_string(in->n) +
           ",\"r\":" + std::to_string(r) + ",\"digits\":" + std::to_string(digits) + ",\"tails\":[" + tails +
           "],\"mean\":" + value_json(m.mean) + ",\"variance\":" + value_json(m.variance) +
           ",\"sd\":" + value_json(m.standard_deviation) + ",\"modeLow\":" + mode(m.mode_low) +
           ",\"modeHigh\":" + mode(m.mode_high) + "}";
  });
}

// P(a <= X <= b).
EMSCRIPTEN_KEEPALIVE const char* tolmav_range(const char* p_text, const char* n_text, const char* a_text,
                                              const char* b_text, const char* digits_text) {
  return guarded([&] {
    Fields fields;
    const std::optional<DistFields> in = read_p_and_n(fields, p_text, n_text);
    const std::optional<Range> range = read_range(fields, a_text, b_text);
    if (!in || !range) return fields.json();
    return "{\"a\":" + count_json(range->a) + ",\"b\":" + count_json(range->b) + ",\"value\":" +
           value_json(analysis::probability_between(in->p, in->n, range->a, range->b, digits_of(digits_text))) + "}";
  });
}

// The table as tolmav-calc --table prints it (CSV with its header, for
// copies) and its rows as the view shows them: over a..b when either is
// given (at most kMaxRows rows from a), else the 61 i around r within 0..n.
// first and last are the rows made; rows the range holds beyond them are
// counted in "more".
EMSCRIPTEN_KEEPALIVE const char* tolmav_table(const char* p_text, const char* n_text, const char* r_text,
                                              const char* a_text, const char* b_text, const char* digits_text) {
  return guarded([&] {
    Fields fields;
    const std::optional<DistFields> in = read_p_and_n(fields, p_text, n_text);
    const std::optional<std::int64_t> r = fields.count(r_text, "r", "DR", kOutcomes);
    const bool ranged = !blank(a_text) || !blank(b_text);
    const std::optional<Range> range = ranged ? read_range(fields, a_text, b_text) : std::optional<Range>(Range{});
    if (!in || !r || !range) return fields.json();
    const int digits = digits_of(digits_text);
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t more = 0;
    if (ranged) {
      first = range->a;
      last = std::min(range->b, first + kMaxRows - 1);
      more = range->b - last;
    } else {
      const std::int64_t centre = std::clamp<std::int64_t>(*r, 0, in->n);
      last = std::min<std::int64_t>(in->n, std::max<std::int64_t>(0, centre - kHalfWidth) + 2 * kHalfWidth);
      first = std::max<std::int64_t>(0, last - 2 * kHalfWidth);
    }
    std::string csv = "i,P(X=i),P(X<=i),P(X>=i)\n";
    std::string rows;
    bool settled = true;
    auto text = [&](const analysis::Rounded& value) {
      settled = settled && value.settled;
      return analysis::format(value);
    };
    analysis::table(in->p, in->n, first, last, digits, [&](const analysis::TableRow& row) {
      csv += std::to_string(row.i) + "," + text(row.equal) + "," + text(row.at_most) + "," + text(row.at_least) + "\n";
      rows += std::string(rows.empty() ? "" : ",") + "[" + count_json(row.i) + "," + quoted(analysis::shown(row.equal)) +
              "," + quoted(analysis::shown(row.at_most)) + "," + quoted(analysis::shown(row.at_least)) + "]";
      return true;
    });
    return "{\"ranged\":" + std::string(ranged ? "true" : "false") + ",\"first\":" + std::to_string(first) +
           ",\"last\":" + std::to_string(last) + ",\"more\":" + std::to_string(more) +
           ",\"moreShown\":" + count_json(more) + ",\"r\":" + std::to_string(*r) +
           ",\"settled\":" + (settled ? "true" : "false") + ",\"csv\":" + quoted(csv) + ",\"rows\":[" + rows + "]}";
  });
}

// The smallest k with P(X <= k) >= alpha.
EMSCRIPTEN_KEEPALIVE const char* tolmav_quantile(const char* p_text, const char* n_text, const char* alpha_text) {
  return guarded([&] {
    Fields fields;
    const std::optional<DistFields> in = read_p_and_n(fields, p_text, n_text);
    const std::optional<double> alpha = fields.probability(alpha_text, "α", "DAlpha", analysis::Bounds::kOpenClosed);
    if (!in || !alpha) return fields.json();
    const analysis::Answer a = analysis::lower_quantile(in->p, in->n, *alpha);
    return "{\"k\":" + std::to_string(a.value) + ",\"kShown\":" + count_json(a.value) +
           ",\"alpha\":" + quoted(analysis::shown_double(*alpha)) + ",\"settled\":" + (a.settled ? "true" : "false") + "}";
  });
}

// The smallest n with P(X >= k) >= target; k empty: r, at least 1.
EMSCRIPTEN_KEEPALIVE const char* tolmav_trials(const char* p_text, const char* r_text, const char* k_text,
                                               const char* target_text) {
  return guarded([&] {
    Fields fields;
    const std::optional<double> p = fields.probability(p_text, "p", "DP", analysis::Bounds::kClosed);
    std::optional<std::int64_t> k;
    if (blank(k_text)) {
      const std::optional<std::int64_t> r = fields.count(r_text, "r", "DR", kOutcomes);
      if (r) k = std::max<std::int64_t>(*r, 1);
    } else {
      k = fields.count(k_text, "k", "DK", analysis::CountBounds{1, kIntMax, ""});
    }
    const std::optional<double> target = fields.probability(target_text, "目標", "DTarget", analysis::Bounds::kOpen);
    if (!p || !k || !target) return fields.json();
    const analysis::Answer a = analysis::trials_needed(*p, *k, *target);
    return "{\"found\":" + std::string(a.found ? "true" : "false") + ",\"n\":" + std::to_string(a.value) +
           ",\"nShown\":" + count_json(a.value) + ",\"k\":" + std::to_string(*k) + ",\"kShown\":" + count_json(*k) +
           ",\"target\":" + quoted(analysis::shown_double(*target)) + ",\"settled\":" + (a.settled ? "true" : "false") +
           "}";
  });
}

// The form's two lines beside the true values to six decimals, for the texts
// the form computed (read as the form and --exact read them, strtod and
// atol). A line is compared only when it ends in a number as "%lf" prints
// one; no lines when p and n have no probability meaning. "note" says what
// the form read where the section's fields read the same texts otherwise
// (empty when they agree).
EMSCRIPTEN_KEEPALIVE const char* tolmav_compare(const char* p_text, const char* n_text, const char* r_text,
                                                const char* single_line, const char* cumulative_line) {
  return guarded([&] {
    const std::string note = analysis::form_reading_note(p_text, n_text, r_text);
    const double p = tolmav::parse_double(p_text);
    const std::int32_t n = tolmav::parse_int32(n_text);
    const std::int32_t r = tolmav::parse_int32(r_text);
    if (!tolmav::exact_input_problem(p, n).empty()) return "{\"lines\":[],\"note\":" + quoted(note) + "}";
    const tolmav::ExactProbabilities exact = tolmav::exact_probabilities(p, n, r);
    std::string lines;
    const std::pair<std::string, double> designed[2] = {{single_line, exact.single}, {cumulative_line, exact.cumulative}};
    for (const auto& [line_text, truth] : designed) {
      std::string line = line_text;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      const std::size_t eq = line.rfind('=');
      if (eq == std::string::npos || std::isnan(truth)) continue;
      const std::string number = line.substr(eq + 1);
      // [-]digits.dddddd
      std::size_t i = number.size() > 0 && number[0] == '-' ? 1 : 0;
      const std::size_t digits_start = i;
      while (i < number.size() && number[i] >= '0' && number[i] <= '9') ++i;
      const bool is_number = i > digits_start && i + 7 == number.size() && number[i] == '.' &&
                             std::all_of(number.begin() + static_cast<std::ptrdiff_t>(i) + 1, number.end(),
                                         [](char c) { return c >= '0' && c <= '9'; });
      if (!is_number) continue;
      const std::string true_text = cformat("%.6f", truth);
      if (!lines.empty()) lines += ",";
      lines += "{\"designed\":" + quoted(line) + ",\"label\":" + quoted(line.substr(0, eq)) +
               ",\"shown\":" + quoted(number) + ",\"truth\":" + quoted(true_text) +
               ",\"same\":" + (number == true_text ? "true" : "false") + "}";
    }
    return "{\"lines\":[" + lines + "],\"settled\":" + (exact.settled ? "true" : "false") + ",\"note\":" + quoted(note) +
           "}";
  });
}

// The test of p = p0 for r of n at level alpha: the hypotheses, the four
// p-values with their forms elsewhere and decisions, each test's rejection
// region, and the bars of B(n, p0) with the two-sided exact region.
EMSCRIPTEN_KEEPALIVE const char* tolmav_estimate_test(const char* n_text, const char* r_text, const char* p0_text,
                                                      const char* alpha_text, const char* digits_text) {
  return guarded([&] {
    Fields fields;
    const std::optional<Counts> counts = read_counts(fields, n_text, r_text);
    const std::optional<double> p0_read = fields.probability(p0_text, "p0", "TP0", analysis::Bounds::kClosed);
    const std::optional<double> alpha_read = fields.probability(alpha_text, "α", "TAlpha", analysis::Bounds::kOpen);
    if (!counts || !p0_read || !alpha_read) return fields.json();
    const int digits = digits_of(digits_text);
    const std::int32_t n = counts->n;
    const std::int64_t r = counts->r;
    const double p0 = *p0_read;
    const double alpha = *alpha_read;
    const analysis::BinomialTest test = analysis::binomial_test(p0, n, r, digits);
    using analysis::Alternative;
    const analysis::RejectionRegion regions[4] = {
        analysis::rejection_region(p0, n, alpha, Alternative::kLess, digits),
        analysis::rejection_region(p0, n, alpha, Alternative::kGreater, digits),
        analysis::rejection_region(p0, n, alpha, Alternative::kTwoSided, digits),
        // Equal tails: each one-sided test at alpha / 2.
        analysis::rejection_region(p0, n, alpha / 2, Alternative::kLess, digits)};
    const analysis::RejectionRegion upper = analysis::rejection_region(p0, n, alpha / 2, Alternative::kGreater, digits);
    analysis::RejectionRegion central = regions[3];
    central.high_start = upper.high_start;
    central.size = analysis::Rounded{};  // not shown for this one
    central.settled = regions[3].settled && upper.settled;
    const analysis::Rounded* values[4] = {&test.less, &test.greater, &test.two_sided, &test.central};
    std::string pvalues;
    for (int k = 0; k < 4; ++k) {
      const analysis::PValue which = analysis::kPValues[k];
      const analysis::RejectionRegion& region = k == 3 ? central : regions[k];
      const bool rejected = inside(r, region);
      const analysis::PValueTexts words = analysis::p_value_texts(which, p0, n, r);
      if (!pvalues.empty()) pvalues += ",";
      pvalues += "{\"caption\":" + quoted(words.caption) + ",\"alternative\":" + quoted(words.alternative) +
                 ",\"value\":" + value_json(*values[k]) + ",\"r\":" + quoted(words.r) +
                 ",\"spreadsheet\":" + quoted(words.spreadsheet) + ",\"rejected\":" + (rejected ? "true" : "false") +
                 ",\"decision\":" + quoted(analysis::decision_text(which, rejected, p0, alpha)) +
                 ",\"region\":" + region_json(n, region) + "}";
    }
    const analysis::NullChart chart = analysis::null_chart(p0, n, r, regions[2].low_end, regions[2].high_start, kNullBars);
    std::string bars;
    for (const analysis::NullBar& bar : chart.bars) {
      if (!bars.empty()) bars += ",";
      const double height = std::isfinite(bar.height) ? bar.height : 0.0;
      bars += "[" + std::to_string(bar.i) + "," + cformat("%.6g", height) + "," + (bar.rejected ? "1" : "0") + "]";
    }
    return "{\"n\":" + std::to_string(n) + ",\"nShown\":" + count_json(n) + ",\"r\":" + std::to_string(r) +
           ",\"rShown\":" + count_json(r) + ",\"p0\":" + quoted(analysis::shown_double(p0)) +
           ",\"alpha\":" + quoted(analysis::shown_double(alpha)) + ",\"hypothesis\":" + quoted(analysis::null_hypothesis(p0)) +
           ",\"pvalues\":[" + pvalues + "],\"settled\":" + (test.settled ? "true" : "false") +
           ",\"step\":" + std::to_string(chart.step) + ",\"rInside\":" + (chart.r_inside ? "true" : "false") +
           ",\"bars\":[" + bars + "],\"notes\":" + texts_json(analysis::test_notes()) + "}";
  });
}

// The point estimate, z and the six intervals at level L with their names,
// forms elsewhere and notes.
EMSCRIPTEN_KEEPALIVE const char* tolmav_estimate_intervals(const char* n_text, const char* r_text,
                                                           const char* level_text, const char* digits_text) {
  return guarded([&] {
    Fields fields;
    const std::optional<Counts> counts = read_counts(fields, n_text, r_text);
    const std::optional<double> level_read = fields.probability(level_text, "L", "TL", analysis::Bounds::kOpen);
    if (!counts || !level_read) return fields.json();
    const int digits = digits_of(digits_text);
    const std::int32_t n = counts->n;
    const std::int64_t r = counts->r;
    const double level = *level_read;
    std::string methods;
    for (const analysis::Method method : analysis::kMethods) {
      const analysis::ConfidenceInterval ci = analysis::confidence_interval(method, n, r, level, digits);
      const analysis::MethodTexts words = analysis::method_texts(method, n, r, level);
      if (!methods.empty()) methods += ",";
      methods += "{\"key\":" + quoted(analysis::method_key(method)) + ",\"japanese\":" + quoted(words.japanese) +
                 ",\"english\":" + quoted(words.english) + ",\"low\":" + value_json(ci.low) +
                 ",\"high\":" + value_json(ci.high) + ",\"r\":" + quoted(words.r) +
                 ",\"spreadsheet\":" + quoted(words.spreadsheet) + ",\"note\":" + quoted(words.note) + "}";
    }
    const analysis::FormulaTexts estimate = analysis::estimate_formulas(n, r);
    const analysis::FormulaTexts z = analysis::quantile_formulas(level);
    return "{\"n\":" + std::to_string(n) + ",\"nShown\":" + count_json(n) + ",\"r\":" + std::to_string(r) +
           ",\"rShown\":" + count_json(r) + ",\"level\":" + quoted(analysis::shown_double(level)) +
           ",\"estimate\":{\"value\":" + value_json(analysis::point_estimate(n, r, digits)) +
           ",\"r\":" + quoted(estimate.r) + ",\"spreadsheet\":" + quoted(estimate.spreadsheet) +
           "},\"z\":{\"value\":" + value_json(analysis::normal_quantile(level, digits)) + ",\"r\":" + quoted(z.r) +
           ",\"spreadsheet\":" + quoted(z.spreadsheet) + "},\"methods\":[" + methods + "]}";
  });
}

// The actual coverage of one method (0..5, the order of the intervals) at
// level L for n, at the p of coverage_ps(n): the count K (p = k / K) and the
// values, for drawing as each method's curve arrives.
EMSCRIPTEN_KEEPALIVE const char* tolmav_coverage(const char* n_text, const char* level_text, const char* method_text) {
  return guarded([&] {
    Fields fields;
    const std::optional<std::int64_t> n_read = fields.count(n_text, "n", "TN", kTrials);
    const std::optional<double> level = fields.probability(level_text, "L", "TL", analysis::Bounds::kOpen);
    if (!n_read || !level) return fields.json();
    const auto n = static_cast<std::int32_t>(*n_read);
    const int index = std::clamp(tolmav::parse_int32(method_text), 0, 5);
    const analysis::Method method = analysis::kMethods[static_cast<std::size_t>(index)];
    const std::vector<double> ps = analysis::coverage_ps(n);
    const std::vector<double> values = analysis::coverage_curve(method, n, *level, ps);
    std::string out;
    // A value Boost.Math could not give is null, never "nan" in the JSON.
    for (const double v : values) out += (out.empty() ? "" : ",") + (std::isfinite(v) ? cformat("%.6g", v) : "null");
    return "{\"method\":" + std::to_string(index) + ",\"key\":" + quoted(analysis::method_key(method)) +
           ",\"level\":" + quoted(analysis::shortest_text(*level)) + ",\"levelShown\":" + quoted(analysis::shown_double(*level)) +
           ",\"nShown\":" + count_json(n) + ",\"count\":" + std::to_string(ps.size() - 1) + ",\"values\":[" + out + "]}";
  });
}

// The power of the one-sided exact test of p = p0 toward p1 at level alpha
// with n trials, its words, and the power of the same region against every
// p1 of power_curve_ps for the chart.
EMSCRIPTEN_KEEPALIVE const char* tolmav_plan_power(const char* p0_text, const char* p1_text, const char* n_text,
                                                   const char* alpha_text, const char* digits_text) {
  return guarded([&] {
    Fields fields;
    const std::optional<TestFields> in = read_test_fields(fields, p0_text, p1_text, alpha_text);
    const std::optional<std::int64_t> n_read = fields.count(n_text, "n", "PN", kTrials);
    if (!in || !n_read) return fields.json();
    const auto n = static_cast<std::int32_t>(*n_read);
    const analysis::Power p = analysis::power(in->p0, in->p1, n, in->alpha, digits_of(digits_text));
    const std::vector<double> ps = analysis::power_curve_ps();
    std::vector<double> curve;
    curve.reserve(ps.size());
    for (const double x : ps) {
      curve.push_back(analysis::region_probability_estimate(x, n, p.region.low_end, p.region.high_start));
    }
    return "{\"p0\":" + quoted(analysis::shown_double(in->p0)) + ",\"p1\":" + quoted(analysis::shown_double(in->p1)) +
           ",\"alpha\":" + quoted(analysis::shown_double(in->alpha)) + ",\"p0Value\":" + cformat("%.17g", in->p0) +
           ",\"p1Value\":" + cformat("%.17g", in->p1) + ",\"alphaValue\":" + cformat("%.17g", in->alpha) +
           ",\"test\":" + power_json(*in, n, digits_of(digits_text)) + ",\"ps\":" + doubles_json(ps) +
           ",\"curve\":" + doubles_json(curve) + ",\"notes\":" + texts_json(analysis::power_notes()) + "}";
  });
}

// The smallest n whose test reaches the target power, the test at that n,
// the normal approximation's n, and the power against n around the answer.
EMSCRIPTEN_KEEPALIVE const char* tolmav_plan_sample_size(const char* p0_text, const char* p1_text,
                                                         const char* alpha_text, const char* target_text,
                                                         const char* digits_text) {
  return guarded([&] {
    Fields fields;
    const std::optional<TestFields> in = read_test_fields(fields, p0_text, p1_text, alpha_text);
    const std::optional<double> target = fields.probability(target_text, "目標の検出力", "PPower", analysis::Bounds::kOpen);
    if (!in || !target) return fields.json();
    const analysis::SampleSize size = analysis::sample_size(in->p0, in->p1, in->alpha, *target, SearchReport{});
    const std::int64_t approximation = analysis::normal_approximation_n(in->p0, in->p1, in->alpha, *target);
    const std::string approximate = ",\"approximation\":" + std::to_string(approximation) +
                                    ",\"approximationShown\":" + count_json(approximation) +
                                    ",\"approximationOff\":" + count_json(std::abs(approximation - size.n));
    if (!size.found) {
      return "{\"found\":false,\"message\":" + quoted(analysis::sample_size_not_found(in->p0, in->p1, in->alpha, *target)) +
             approximate + "}";
    }
    const auto n = static_cast<std::int32_t>(size.n);
    const analysis::SampleSizeTexts words = analysis::sample_size_texts(in->p0, in->p1, in->alpha, *target, n, size.critical);
    const analysis::NWindow window = analysis::power_n_window(n);
    const std::vector<analysis::PowerPoint> points =
        analysis::power_over_n_estimate(in->p0, in->p1, in->alpha, window.first, window.last);
    std::string over;
    for (const analysis::PowerPoint& point : points) {
      if (!std::isfinite(point.power)) continue;  // a gap in the chart
      over += (over.empty() ? "" : ",") + cformat("[%lld,%lld,%.9g]", static_cast<long long>(point.n),
                                                  static_cast<long long>(point.critical), point.power);
    }
    return "{\"found\":true,\"n\":" + std::to_string(n) + ",\"nShown\":" + count_json(n) +
           ",\"target\":" + quoted(analysis::shown_double(*target)) + ",\"targetValue\":" + cformat("%.17g", *target) +
           ",\"settled\":" + (size.settled ? "true" : "false") + ",\"test\":" + power_json(*in, n, digits_of(digits_text)) +
           ",\"r\":" + quoted(words.r) + ",\"summary\":" + quoted(words.summary) + approximate + ",\"overN\":[" + over + "]}";
  });
}

// The single sampling plan for AQL, alpha, LTPD and beta, its words, the OC
// curve at oc_curve_ps, and P(accept) with proven digits at oc_table_ps, or
// at the p typed in 表の p (a text there that cannot be used leaves the plan
// standing, with its problem).
EMSCRIPTEN_KEEPALIVE const char* tolmav_plan_plan(const char* aql_text, const char* alpha_text, const char* ltpd_text,
                                                  const char* beta_text, const char* table_text,
                                                  const char* digits_text) {
  return guarded([&] {
    Fields fields;
    const std::optional<double> aql = fields.probability(aql_text, "AQL", "PAql", analysis::Bounds::kOpen);
    const std::optional<double> plan_alpha =
        fields.probability(alpha_text, "生産者危険 α", "PQAlpha", analysis::Bounds::kOpen);
    const std::optional<double> ltpd = fields.probability(ltpd_text, "LTPD", "PLtpd", analysis::Bounds::kOpen);
    const std::optional<double> beta = fields.probability(beta_text, "消費者危険 β", "PBeta", analysis::Bounds::kOpen);
    if (!aql || !plan_alpha || !ltpd || !beta) return fields.json();
    // What else the library cannot use: an AQL not below the LTPD.
    const analysis::PlanInputs in = analysis::read_plan_inputs("0.5", "0.7", "1", "0.05", "0.8", aql_text, alpha_text,
                                                               ltpd_text, beta_text);
    if (!in.plan_problem.empty()) {
      fields.add("PLtpd", in.plan_problem);
      return fields.json();
    }
    const int digits = digits_of(digits_text);
    const analysis::SamplingPlan plan = analysis::sampling_plan(*aql, *plan_alpha, *ltpd, *beta, digits, SearchReport{});
    const std::string head = "{\"aql\":" + quoted(analysis::shown_double(*aql)) +
                             ",\"alpha\":" + quoted(analysis::shown_double(*plan_alpha)) +
                             ",\"ltpd\":" + quoted(analysis::shown_double(*ltpd)) +
                             ",\"beta\":" + quoted(analysis::shown_double(*beta)) +
                             ",\"aqlValue\":" + cformat("%.17g", *aql) + ",\"alphaValue\":" + cformat("%.17g", *plan_alpha) +
                             ",\"ltpdValue\":" + cformat("%.17g", *ltpd) + ",\"betaValue\":" + cformat("%.17g", *beta);
    if (!plan.found) {
      return head + ",\"found\":false,\"message\":" + quoted(analysis::plan_not_found(*aql, *plan_alpha, *ltpd, *beta)) +
             "}";
    }
    const auto n = static_cast<std::int32_t>(plan.n);
    const analysis::PlanTexts words =
        analysis::plan_texts(*aql, *plan_alpha, *ltpd, *beta, n, plan.c, analysis::shown_percent(plan.accept_at_aql),
                             analysis::shown_percent(plan.accept_at_ltpd));
    const std::vector<double> ps = analysis::oc_curve_ps(*ltpd);
    std::string table;
    const analysis::TablePs table_ps = analysis::read_table_ps(table_text, *aql, *ltpd);
    if (!table_ps.problem.empty()) fields.add("PTableP", table_ps.problem);
    for (const double p : table_ps.ps) {
      table += (table.empty() ? "" : ",") + std::string("{\"p\":") + quoted(analysis::shortest_text(p)) +
               ",\"pShown\":" + quoted(analysis::shown_double(p)) +
               ",\"value\":" + value_json(analysis::acceptance_probability(n, plan.c, p, digits)) +
               ",\"r\":" + quoted(analysis::acceptance_r(n, plan.c, p)) + "}";
    }
    return head + ",\"found\":true,\"n\":" + std::to_string(n) + ",\"nShown\":" + count_json(n) +
           ",\"c\":" + std::to_string(plan.c) + ",\"cShown\":" + count_json(plan.c) +
           ",\"acceptAql\":" + value_json(plan.accept_at_aql) + ",\"acceptLtpd\":" + value_json(plan.accept_at_ltpd) +
           ",\"settled\":" + (plan.settled ? "true" : "false") + ",\"summary\":" + quoted(words.summary) +
           ",\"risks\":" + quoted(words.risks) + ",\"acceptR\":" + quoted(words.accept_r) +
           ",\"planR\":" + quoted(words.plan_r) + ",\"ps\":" + doubles_json(ps) +
           ",\"oc\":" + doubles_json(analysis::oc_curve_estimate(n, plan.c, ps)) + ",\"table\":[" + table + "]" +
           fields.member() + ",\"notes\":" + texts_json(analysis::plan_notes()) + "}";
  });
}

}  // extern "C"
