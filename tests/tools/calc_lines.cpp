// tolmav-calc's default mode for many inputs in one process, for builds that
// have no console program of their own (WebAssembly under Node). Reads lines
// "P N R" (three texts without blanks) from standard input and, for each,
// writes to standard output what `tolmav-calc P N R 2>&1; echo "status $?"`
// prints: the result lines and the messages in the order they come, then
// "status 0".
// Usage: calc_lines < inputs
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "engine.h"

namespace {

class Output : public tolmav::ResultView, public tolmav::MessageSink {
 public:
  Output(std::string p, std::string n, std::string r) : p_(std::move(p)), n_(std::move(n)), r_(std::move(r)) {}
  std::string p_text() override { return p_; }
  std::string n_text() override { return n_; }
  std::string r_text() override { return r_; }
  void set_single_line(const std::string& text) override { write(text); }
  void set_cumulative_line(const std::string& text) override { write(text); }
  void ShowMessage(const std::string& text) override { write(text); }

 private:
  static void write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }
  std::string p_, n_, r_;
};

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream fields(line);
    std::string p, n, r;
    if (!(fields >> p >> n >> r)) continue;
    Output output(p, n, r);
    tolmav::calculate(output, output);
    std::fputs("status 0\n", stdout);
    std::fflush(stdout);
  }
  return 0;
}
