// tolmav-calc's default mode for many inputs in one process, for builds that
// have no console program of their own (WebAssembly under Node). Reads lines
// "P N R" (three texts without blanks) from standard input and, for each,
// writes to standard output what `tolmav-calc P N R 2>&1; echo "status $?"`
// prints: the result lines and the messages in the order they come, then
// "status 0".
// With the software extended layer, an argument of 1 or -1 first moves every
// logarithm near 1 by that many units in its 64th bit
// (extended::soft::move_near_one_logs), to see whether a line that differs
// from the x87 unit's comes from that one bit.
// Usage: calc_lines [1 | -1] < inputs
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "extended.h"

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

int main(int argc, char** argv) {
  if (argc > 1) tolmav::extended::soft::move_near_one_logs(std::stoi(argv[1]));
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
