// Fuzz target: round15 against the rounding written out as text surgery on
// printf/scanf output, on every 8-byte double of the input (all binades,
// subnormals, ties), with a comma-decimal locale in force.
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "round15.h"
#include "text_references.h"

namespace {

[[noreturn]] void fail(const char* what, double x, double got, double want) {
  tolmav::reference::CLocaleScope c_locale;
  std::fprintf(stderr, "\nround15 %s: x = %a gives %a, expected %a\n", what, x, got, want);
  std::abort();
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The conversions must not follow the process locale. Without a comma
  // locale installed the target stops here.
  tolmav::reference::use_comma_decimal_locale();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (std::size_t at = 0; at < size; at += sizeof(double)) {
    std::uint8_t bytes[sizeof(double)] = {};
    std::memcpy(bytes, data + at, std::min(sizeof bytes, size - at));
    double x;
    std::memcpy(&x, bytes, sizeof x);
    const double got = tolmav::round15(x);
    if (!std::isfinite(x)) {
      // Not finite: returned unchanged, as the header promises.
      if (!(same_bits(got, x) || (std::isnan(x) && std::isnan(got)))) fail("changed a non-finite value", x, got, x);
      continue;
    }
    const double want = tolmav::reference::round15_by_text(x);
    if (!same_bits(got, want)) fail("differs from the text algorithm", x, got, want);
    if (std::isfinite(got) && !same_bits(tolmav::round15(got), got)) {
      fail("is not idempotent", got, tolmav::round15(got), got);
    }
  }
  return 0;
}
