// The processor the tests run on, read with cpuid: vendor, family, model and
// brand. Tests that compare the software model with the x87 unit's own
// logarithm and exponential print it beside their figures, since those
// instructions differ between vendors.
#pragma once

#include <cstring>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace tolmav::test {

struct Processor {
  std::string vendor;  // "GenuineIntel", "AuthenticAMD", ... or "" off x86
  unsigned family = 0;
  unsigned model = 0;
  std::string brand;

  bool intel() const { return vendor == "GenuineIntel"; }
  std::string describe() const {
    if (vendor.empty()) return "not an x86 processor";
    return vendor + " family " + std::to_string(family) + " model " + std::to_string(model) + " (" + brand + ")";
  }
};

inline Processor this_processor() {
  Processor p;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d) == 0) return p;
  char vendor[13] = {};
  std::memcpy(vendor, &b, 4);
  std::memcpy(vendor + 4, &d, 4);
  std::memcpy(vendor + 8, &c, 4);
  p.vendor = vendor;
  if (__get_cpuid(1, &a, &b, &c, &d) != 0) {
    // The family and model as the vendors' manuals combine their fields.
    const unsigned base_family = (a >> 8) & 0xf, base_model = (a >> 4) & 0xf;
    p.family = base_family == 0xf ? base_family + ((a >> 20) & 0xff) : base_family;
    p.model = (base_family == 0x6 || base_family == 0xf) ? (((a >> 16) & 0xf) << 4) + base_model : base_model;
  }
  unsigned words[12] = {};
  if (__get_cpuid(0x80000000, &a, &b, &c, &d) != 0 && a >= 0x80000004) {
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
      __get_cpuid(0x80000002 + leaf, &words[4 * leaf], &words[4 * leaf + 1], &words[4 * leaf + 2], &words[4 * leaf + 3]);
    }
    char brand[49] = {};
    std::memcpy(brand, words, 48);
    p.brand = brand;
    const auto first = p.brand.find_first_not_of(" \0");
    const auto last = p.brand.find_last_not_of(" \0");
    p.brand = first == std::string::npos ? "" : p.brand.substr(first, last - first + 1);
  }
#endif
  return p;
}

}  // namespace tolmav::test
