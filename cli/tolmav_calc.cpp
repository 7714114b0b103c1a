// tolmav-calc P N R: the calculation command on the console. Each argument is
// one input text, read by the same rules as the window's entry fields. The two
// result lines go to standard output, each as soon as it is known; messages go
// to standard error the moment they are raised.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine.h"

namespace {

constexpr const char* kUsage =
    "usage: tolmav-calc P N R\n"
    "  Binomial distribution B(p,n,r) and its cumulative sum up to r.\n"
    "  P is the probability, N the number of trials, R the number of occurrences;\n"
    "  each is read like the TOLMAV window's fields (any text is accepted).\n";

class ArgumentView : public tolmav::ResultView {
 public:
  ArgumentView(const char* p, const char* n, const char* r) : p_(p), n_(n), r_(r) {}
  std::string p_text() override { return p_; }
  std::string n_text() override { return n_; }
  std::string r_text() override { return r_; }
  void set_single_line(const std::string& text) override { write(text); }
  void set_cumulative_line(const std::string& text) override { write(text); }

 private:
  static void write(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  std::string p_, n_, r_;
};

class StderrMessages : public tolmav::MessageSink {
 public:
  void ShowMessage(const std::string& text) override {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  ArgumentView view(argv[1], argv[2], argv[3]);
  StderrMessages messages;
  tolmav::calculate(view, messages);
  return 0;
}
