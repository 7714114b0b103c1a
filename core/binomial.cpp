/*
 * Works out a binomial term by adding logarithms and taking one exponential at the end, so the
 * factorials themselves are not formed. tolmav settles a bad p and the endpoints 0 and 1, then
 * hands logcomb's result to binomial_from_logcomb, which takes both power logs from a PowerBase.
 * Errors go to the MessageSink and give 0.0, so the returned value alone does not tell them from a
 * real zero.
 */
#include "binomial.h"

#include <limits>

#include "round15.h"
#include "text.h"

namespace tolmav {
namespace {

// C-style truncation toward zero, saturating instead of undefined behaviour
// for values outside the 32-bit range. Every caller passes integral values in
// range; the saturation only keeps the function total.
std::int32_t truncate_to_int32(double x) {
  // Negated so that NaN also lands here and gives the minimum. The bound is one below the minimum
  // because -2147483648.5 still truncates to a representable value.
  if (!(x > -2147483649.0)) return std::numeric_limits<std::int32_t>::min();
  if (!(x < 2147483648.0)) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(x);
}

}  // namespace

double log_factorial_sum(std::int64_t count) {
  double sum = 0.0;
  for (std::int64_t i = 1; i <= count; ++i) sum = log_sum_step(sum, static_cast<double>(i));
  return sum;
}

double logcomb(double a, double b) {
  const std::int32_t c = truncate_to_int32(a);
  const std::int32_t k = truncate_to_int32(b);
  // For a = 2, b = 3 this is -1, so the third sum is empty and the result is log 2 - log 6, about
  // -1.0986.
  const std::int64_t m = std::int64_t{c} - k;
  return combine_log_sums(log_factorial_sum(c), log_factorial_sum(k), log_factorial_sum(m));
}

double logpow(double x, double y, MessageSink& messages) {
  if (x != 0.0) {
    return round15(extended::log_times(x, y));
  }
  if (y == 0.0) return 0.0;
  messages.ShowMessage("logpow(x,y) error\n" + cformat("x=0 y=%lf\n", y));
  return 0.0;
}

namespace {

// logpow(x, y) given the extended log of x.
double logpow_from(double x, const extended::Log& log_x, double y, MessageSink& messages) {
  if (x != 0.0) return round15(extended::times(log_x, y));
  // With x = 0, logpow decides between 0.0 and the message, and log_x is not used.
  return logpow(x, y, messages);
}

}  // namespace

double binomial_from_logcomb(double p, double nd, double rd, double log_comb,
                             MessageSink& messages) {
  return binomial_from_logcomb(PowerBase(p), nd, rd, log_comb, messages);
}

double binomial_from_logcomb(const PowerBase& base, double nd, double rd, double log_comb,
                             MessageSink& messages) {
  const double power_p = logpow_from(base.p, base.log_p, rd, messages);
  const double power_q = logpow_from(base.q, base.log_q, nd - rd, messages);
  const double log_b = extended::sum3(log_comb, power_p, power_q);
  // e^700 is about 1e304, still within double range. A NaN fails both window tests and reaches
  // exp.
  if (log_b > 700.0) {
    messages.ShowMessage(cformat("QELM0001 overflow logB=%lf\n", log_b));
    return 0.0;
  }
  if (log_b < -700.0) return 0.0;
  return round15(extended::exp(log_b));
}

double tolmav(double p, std::int32_t n, std::int32_t r, MessageSink& messages) {
  const double nd = n;
  const double rd = r;
  if (!(p >= 0.0)) {
    messages.ShowMessage(cformat("tolmav() error p < 0: p=%lf\n", p));
    return 0.0;
  }
  if (p > 1.0) {
    messages.ShowMessage(cformat("tolmav() error p > 1: p=%lf\n", p));
    return 0.0;
  }
  // The endpoints must return before the logarithms, where p or 1 - p would be zero.
  if (p == 0.0) return rd == 0.0 ? 1.0 : 0.0;
  if (p == 1.0) return rd == nd ? 1.0 : 0.0;
  return binomial_from_logcomb(p, nd, rd, logcomb(nd, rd), messages);
}

}  // namespace tolmav
