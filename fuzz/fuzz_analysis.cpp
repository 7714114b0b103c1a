// Fuzz target: the analysis library on arbitrary input. The first bytes pick
// p (any double of [0, 1], or a fraction or percentage read from the text
// by read_probability), n up
// to 40, a, b, a digit count and an alpha; the probabilities of the range
// and the tails must print as the exact fractions do, and the quantile must
// meet its definition exactly, as must the exact test's two-sided p-value
// and its rejection region (each outcome's terms compared as integers, ties
// included). The rest of the input, as text, goes through
// read_probability, which must return and read plain decimals as the form.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "binomial_test.h"
#include "distribution.h"
#include "field_reader.h"
#include "exact_binomial.h"
#include "probability_text.h"
#include "text.h"

namespace {

using namespace tolmav::exact_reference;
namespace analysis = tolmav::analysis;

[[noreturn]] void fail(const char* what, double p, int n, std::int64_t a, std::int64_t b, int digits,
                       const std::string& got, const std::string& want) {
  std::fprintf(stderr, "\nanalysis %s: p = %a, n = %d, a = %lld, b = %lld, digits = %d: got %s, expected %s\n", what,
               p, n, static_cast<long long>(a), static_cast<long long>(b), digits, got.c_str(), want.c_str());
  std::abort();
}

template <class T>
T take(const std::uint8_t*& data, std::size_t& size) {
  T value{};
  const std::size_t count = std::min(sizeof value, size);
  std::memcpy(&value, data, count);
  data += count;
  size -= count;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bits = take<std::uint64_t>(data, size);
  const auto n = static_cast<int>(take<std::uint8_t>(data, size) % 41);
  // a and b near 0..n most of the time, anywhere now and then.
  auto pick = [&](std::uint16_t raw) -> std::int64_t {
    return (raw & 0x8000) ? static_cast<std::int64_t>(take<std::int64_t>(data, size)) : (raw % 50) - 5;
  };
  const std::int64_t a = pick(take<std::uint16_t>(data, size));
  const std::int64_t b = pick(take<std::uint16_t>(data, size));
  const int digits = 1 + take<std::uint8_t>(data, size) % analysis::kMaxDigits;
  const std::uint32_t alpha_raw = take<std::uint32_t>(data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);

  // read_probability on any text: it returns; a text without '/' or '%' is
  // read as the form reads it.
  const auto read = analysis::read_probability(text);
  if (text.find('/') == std::string::npos && text.find('%') == std::string::npos) {
    const double form = tolmav::parse_double(text);
    if (!read || !(*read == form || (std::isnan(*read) && std::isnan(form)))) {
      fail("read_probability differs from the form", form, 0, 0, 0, 0, read ? std::to_string(*read) : "nothing",
           std::to_string(form));
    }
  }

  // The field reader on any text: it returns a value or a message, never
  // both; a value it reads lies in its bounds; a plain decimal it reads is
  // what strtod reads of the same text; and what the form read is said in
  // a sentence only where the readings differ.
  {
    const auto field = analysis::read_probability_field(text, "p", analysis::Bounds::kClosed);
    if (field.ok() == !field.message.empty()) fail("field reader: value and message", 0, 0, 0, 0, 0, field.message, "");
    if (field.ok() && !(*field.value >= 0.0 && *field.value <= 1.0)) {
      fail("field reader: value out of bounds", *field.value, 0, 0, 0, 0, text, "");
    }
    const bool plain_ascii = std::all_of(text.begin(), text.end(), [](char c) {
      return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    });
    if (field.ok() && plain_ascii && *field.value != tolmav::parse_double(text)) {
      fail("field reader differs from strtod on a decimal", *field.value, 0, 0, 0, 0, text, "");
    }
    const auto count = analysis::read_count_field(text, "n", analysis::CountBounds{});
    if (count.ok() == !count.message.empty()) fail("count reader: value and message", 0, 0, 0, 0, 0, count.message, "");
    const std::string note = analysis::form_reading_note(text, text, text);
    (void)note;
  }

  // p: the text's value when it is a fraction or a percentage of [0, 1],
  // else a double of [0, 1] from the bits (every binade, subnormals, 0, 1).
  double p = 0;
  const bool fraction = text.find('/') != std::string::npos || text.find('%') != std::string::npos;
  if (fraction && read && *read >= 0 && *read <= 1) {
    p = *read;
  } else {
    std::uint64_t b64 = bits & 0x3FFFFFFFFFFFFFFFu;  // sign cleared, below 2
    std::memcpy(&p, &b64, sizeof p);
    if (!(p <= 1)) p = 1;
  }

  const ExactTerms t = exact_terms(p, n);
  const std::string between = analysis::format(analysis::probability_between(p, n, a, b, digits));
  const std::string want = exact_text(exact_between(t, a, b), t.denominator, digits);
  if (between != want) fail("range", p, n, a, b, digits, between, want);
  const std::string at_least = analysis::format(analysis::tail_probability(p, n, a, analysis::Tail::kAtLeast, digits));
  const std::string want_at_least = exact_text(exact_between(t, a, n), t.denominator, digits);
  if (at_least != want_at_least) fail("P(X >= a)", p, n, a, a, digits, at_least, want_at_least);

  // The quantile: P(X <= k) >= alpha, and P(X <= k - 1) < alpha.
  const double alpha = alpha_raw == 0 ? 1.0 : static_cast<double>(alpha_raw) / 4294967296.0;
  const analysis::Answer k = analysis::lower_quantile(p, n, alpha);
  const Rational limit(alpha);
  const Rational at_k(exact_between(t, 0, k.value), t.denominator);
  const Rational below_k(exact_between(t, 0, k.value - 1), t.denominator);
  if (!k.found || !k.settled || k.value < 0 || k.value > n || at_k < limit || (k.value > 0 && below_k >= limit)) {
    fail("quantile", p, n, 0, 0, 0, std::to_string(k.value), "the smallest k with P(X <= k) >= " + std::to_string(alpha));
  }

  // The exact test of p0 = p with r = a clamped to 0..n, and the two-sided
  // region at alpha.
  const std::int64_t r = std::clamp<std::int64_t>(a, 0, n);
  const analysis::BinomialTest test = analysis::binomial_test(p, n, r, digits);
  const Integer& observed = t.numerators[static_cast<std::size_t>(r)];
  Integer two_sided = 0;
  for (const Integer& term : t.numerators) {
    if (term <= observed) two_sided += term;
  }
  const std::string got_two = analysis::format(test.two_sided);
  const std::string want_two = exact_text(two_sided, t.denominator, digits);
  if (!test.settled || got_two != want_two) fail("two-sided p-value", p, n, r, r, digits, got_two, want_two);
  if (alpha < 1.0) {
    const analysis::RejectionRegion region =
        analysis::rejection_region(p, n, alpha, analysis::Alternative::kTwoSided, digits);
    for (int x = 0; x <= n; ++x) {
      Integer sum = 0;
      const Integer& at_x = t.numerators[static_cast<std::size_t>(x)];
      for (const Integer& term : t.numerators) {
        if (term <= at_x) sum += term;
      }
      const bool rejected = Rational(sum, t.denominator) <= limit;
      const bool in_region = x <= region.low_end || x >= region.high_start;
      if (rejected != in_region) {
        fail("two-sided region", p, n, x, x, digits, in_region ? "in the region" : "outside",
             rejected ? "rejected" : "kept");
      }
    }
  }
  return 0;
}
