// Fuzz target: the conversions of input texts against the C library's own
// rules, on arbitrary bytes (NULs, control characters, invalid UTF-8), with a
// comma-decimal locale in force as a window would have it:
//   parse_double == strtod in the "C" locale, to the bit;
//   parse_int32  == the atol rule with 32-bit wrap (independent model);
//   cformat      == snprintf in the "C" locale, for what a result line prints.
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "text.h"
#include "text_references.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& input) {
  std::fprintf(stderr, "\nconversion difference: %s\ninput (%zu bytes):", what, input.size());
  for (const char c : input) std::fprintf(stderr, " %02x", static_cast<unsigned char>(c));
  std::fprintf(stderr, "\n");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The conversions must not follow the process locale. Without a comma
  // locale installed the target stops here.
  tolmav::reference::use_comma_decimal_locale();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const double got = tolmav::parse_double(text);
  double want;
  {
    tolmav::reference::CLocaleScope c_locale;
    want = std::strtod(text.c_str(), nullptr);  // stops at the first NUL, as the field text does
  }
  if (std::memcmp(&got, &want, sizeof got) != 0) fail("parse_double differs from strtod", text);

  const std::int32_t n = tolmav::parse_int32(text);
  if (n != tolmav::reference::atol32_model(text.data(), text.size())) {
    fail("parse_int32 differs from the atol rule", text);
  }

  // The numbers as the result lines and messages print them.
  const std::string line = tolmav::cformat("%d|%lf\n", static_cast<int>(n), got);
  char expected[512];  // "%lf" of the largest double takes 317 characters
  {
    tolmav::reference::CLocaleScope c_locale;
    std::snprintf(expected, sizeof expected, "%d|%lf\n", static_cast<int>(n), got);
  }
  if (line != expected) fail("cformat differs from snprintf", text);
  return 0;
}
