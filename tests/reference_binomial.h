// An independent evaluation of the binomial arithmetic, for tests and fuzzers:
// every step written out again from the rules, in long double and double. It
// takes one thing from the program: the model of the logarithm and the
// exponential (extended_soft.h), which defines the digits on every processor
// and is checked against its defining rule on its own (model_test.cpp). The
// fifteen-digit rounding is the text algorithm of text_references.h. It needs the 80-bit extended long double
// (x86); kExtendedLongDouble says whether this build has it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "extended_soft.h"
#include "text_references.h"

namespace tolmav::reference {

inline constexpr bool kExtendedLongDouble = std::numeric_limits<long double>::digits == 64;

// The logarithm and the exponential with 64-bit significands that the
// evaluation takes: the model (the default), or for a comparison with the
// processor at hand the x87 unit's own logl and expl.
struct Transcendentals {
  long double (*log)(double);
  long double (*exp)(double);
};

inline long double model_log(double x) {
  // The small whole numbers come from the model's table, so that the
  // running sums keep p's and 1 - p's logarithms among the remembered ones.
  if (x >= 1.0 && x == std::floor(x)) return static_cast<long double>(extended::soft::log64_index(x));
  return static_cast<long double>(extended::soft::log64_cached(x));
}
inline long double model_exp(double x) { return static_cast<long double>(extended::soft::exp64(x)); }
inline long double hardware_log(double x) { return std::log(static_cast<long double>(x)); }
inline long double hardware_exp(double x) { return std::exp(static_cast<long double>(x)); }

inline Transcendentals& transcendentals() {
  static Transcendentals chosen{model_log, model_exp};
  return chosen;
}
inline long double log_ext(double x) { return transcendentals().log(x); }
inline long double exp_ext(double x) { return transcendentals().exp(x); }

// One "%lf" conversion under the "C" rules, of any length.
inline std::string format(const char* pattern, double value) {
  CLocaleScope c_locale;
  const int size = std::snprintf(nullptr, 0, pattern, value);
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), pattern, value);
  text.resize(static_cast<std::size_t>(size));
  return text;
}

// The running sum log 1 + ... + log x, at any x >= 0; values for x < 1 are 0.
class Sums {
 public:
  virtual ~Sums() = default;
  virtual double at(std::int64_t x) = 0;
};

// One step of a running sum: log i in extended precision plus the sum,
// rounded to double.
inline double step(double sum, std::int64_t i) {
  return static_cast<double>(log_ext(static_cast<double>(i)) + sum);
}

// Every sum recomputed from 1, as the literal loops do.
class LoopSums : public Sums {
 public:
  double at(std::int64_t x) override {
    double sum = 0.0;
    for (std::int64_t i = 1; i <= x; ++i) sum = step(sum, i);
    return sum;
  }
};

// The sums 0..last kept in a table, built by one pass of the same steps.
class TableSums : public Sums {
 public:
  explicit TableSums(std::int64_t last) : table_(static_cast<std::size_t>(last + 1), 0.0) {
    for (std::int64_t i = 1; i <= last; ++i) table_[static_cast<std::size_t>(i)] = step(table_[static_cast<std::size_t>(i - 1)], i);
  }
  double at(std::int64_t x) override {
    if (x < 1) return 0.0;
    return table_.at(static_cast<std::size_t>(x));
  }

 private:
  std::vector<double> table_;
};

// The messages of one evaluation, in order.
using Messages = std::vector<std::string>;

inline double round15(double a) { return round15_by_text(a); }

inline double logpow(double x, double y, Messages& messages) {
  if (x != 0.0) return round15(static_cast<double>(log_ext(x) * y));
  if (y == 0.0) return 0.0;
  messages.push_back("logpow(x,y) error\n" + format("x=0 y=%lf\n", y));
  return 0.0;
}

// log C(n, r) from the three sums, the third over the true n - r.
inline double logcomb(Sums& sums, std::int32_t n, std::int32_t r) {
  const std::int64_t m = std::int64_t{n} - r;
  long double t = sums.at(n);
  t = t - sums.at(r);
  t = t - sums.at(m);
  return static_cast<double>(t);
}

// logB = log C(n, r) + logpow(p, r) + logpow(1 - p, n - r), the additions in
// extended precision, rounded to double. p strictly inside (0, 1).
inline double log_b(Sums& sums, double p, std::int32_t n, std::int32_t r, Messages& messages) {
  const double nd = n, rd = r;
  long double t = logcomb(sums, n, r);
  t = logpow(p, rd, messages) + t;
  const double q = static_cast<double>(1.0L - p);
  return static_cast<double>(logpow(q, nd - rd, messages) + t);
}

// B(p, n, r) with its messages.
inline double tolmav(Sums& sums, double p, std::int32_t n, std::int32_t r, Messages& messages) {
  const double nd = n, rd = r;
  if (!(p >= 0.0)) {
    messages.push_back(format("tolmav() error p < 0: p=%lf\n", p));
    return 0.0;
  }
  if (p > 1.0) {
    messages.push_back(format("tolmav() error p > 1: p=%lf\n", p));
    return 0.0;
  }
  if (p == 0.0) return rd == 0.0 ? 1.0 : 0.0;
  if (p == 1.0) return rd == nd ? 1.0 : 0.0;
  const double b = log_b(sums, p, n, r, messages);
  if (b > 700.0) {
    messages.push_back(format("QELM0001 overflow logB=%lf\n", b));
    return 0.0;
  }
  if (b < -700.0) return 0.0;
  return round15(static_cast<double>(exp_ext(b)));
}

// What one EXCUTE computes: the single term, the sum, and every message in
// order, with "single" standing where the first line is written.
struct Evaluation {
  double single = 0.0;
  double sum = 0.0;
  Messages events;
  bool complete = true;  // false when cut short at the limit of events
};

// A term whose logB is far below -700 is 0.0 and raises nothing; this tells
// so without the fifteen-digit roundings, which move logB by far less than
// the margin, so that long loops stay quick. Only for p strictly in (0, 1).
inline bool surely_below_window(Sums& sums, double p, std::int32_t n, std::int64_t i) {
  const double log_comb = logcomb(sums, n, static_cast<std::int32_t>(i));
  const long double power_p = log_ext(p) * static_cast<long double>(i);
  const long double power_q = log_ext(static_cast<double>(1.0L - p)) * static_cast<long double>(n - i);
  const long double margin = 1e-12L * (std::fabs(power_p) + std::fabs(power_q)) + 1e-6L;
  return log_comb + power_p + power_q < -700.0L - margin;
}

// The program's loop: the single term, then round15(term) added for
// i = 0..r in extended precision, leaving as soon as the sum passes 1. Only
// the i in [first, last] are visited: the caller vouches that every term
// outside is 0.0 without a message. Stops early, incomplete, once there are
// max_events events (a storm of messages).
inline Evaluation evaluate(Sums& sums, double p, std::int32_t n, std::int32_t r, std::int64_t first = 0,
                           std::int64_t last = std::numeric_limits<std::int64_t>::max(),
                           std::size_t max_events = std::numeric_limits<std::size_t>::max()) {
  Evaluation e;
  e.single = tolmav(sums, p, n, r, e.events);
  e.events.push_back("single");
  const bool inside = p > 0.0 && p < 1.0;
  for (std::int64_t i = std::max<std::int64_t>(first, 0); i <= r && i <= last; ++i) {
    if (e.events.size() >= max_events) {
      e.complete = false;
      break;
    }
    if (inside && surely_below_window(sums, p, n, i)) continue;
    const double term = tolmav(sums, p, n, static_cast<std::int32_t>(i), e.events);
    e.sum = static_cast<double>(static_cast<long double>(e.sum) + round15(term));
    if (e.sum > 1.0) break;
  }
  return e;
}

}  // namespace tolmav::reference
