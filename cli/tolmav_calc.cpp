// tolmav-calc P N R: the calculation command on the console. Each argument is
// one input text, read by the same rules as the window's entry fields. The two
// result lines go to standard output, each as soon as it is known; messages go
// to standard error the moment they are raised. --help prints the usage and
// --version the version, both on standard output with status 0.
//
// tolmav-calc --exact P N R: the same two lines with the exact probabilities.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine.h"
#include "exact.h"
#include "text.h"

namespace {

constexpr const char* kUsage =
    "usage: tolmav-calc P N R\n"
    "       tolmav-calc --exact P N R\n"
    "       tolmav-calc --help | --version\n"
    "  Binomial distribution B(p,n,r) and its cumulative sum up to r.\n"
    "  P is the probability, N the number of trials, R the number of occurrences;\n"
    "  each is read like the TOLMAV window's fields (any text is accepted).\n"
    "  --exact P N R: the same two lines with the exact probabilities,\n"
    "  correctly rounded to six decimals (needs 0 <= P <= 1 and N >= 0).\n";


// On a terminal, a run that lasts more than half a second shows how far it
// is on standard error; the line is wiped before any message and at the end.
class TerminalProgress : public tolmav::RunControl {
 public:
  TerminalProgress() : enabled_(isatty(STDERR_FILENO) == 1), start_(Clock::now()) {}
  ~TerminalProgress() override { clear(); }

  bool keep_going(double fraction_done) override {
    if (!enabled_) return true;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::milliseconds(500) || now - shown_at_ < std::chrono::milliseconds(100)) {
      return true;
    }
    shown_at_ = now;
    std::fprintf(stderr, "\rtolmav-calc: %3d%%", static_cast<int>(fraction_done * 100.0));
    std::fflush(stderr);
    showing_ = true;
    return true;
  }

  void clear() {
    if (!showing_) return;
    std::fputs("\r                 \r", stderr);
    showing_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  const bool enabled_;
  const Clock::time_point start_;
  Clock::time_point shown_at_{};
  bool showing_ = false;
};

class StderrMessages : public tolmav::MessageSink {
 public:
  explicit StderrMessages(TerminalProgress& progress) : progress_(progress) {}
  void ShowMessage(const std::string& text) override {
    progress_.clear();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }

 private:
  TerminalProgress& progress_;
};

class ArgumentView : public tolmav::ResultView {
 public:
  ArgumentView(const char* p, const char* n, const char* r, TerminalProgress& progress)
      : p_(p), n_(n), r_(r), progress_(progress) {}
  std::string p_text() override { return p_; }
  std::string n_text() override { return n_; }
  std::string r_text() override { return r_; }
  void set_single_line(const std::string& text) override { write(text); }
  void set_cumulative_line(const std::string& text) override { write(text); }

 private:
  void write(const std::string& text) {
    progress_.clear();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  std::string p_, n_, r_;
  TerminalProgress& progress_;
};

// The exact probabilities for the three texts, read as the default mode reads
// them. p and n without probability meaning: one line on standard error,
// nothing on standard output, status 1.
int run_exact(const char* p_text, const char* n_text, const char* r_text) {
  const double p = tolmav::parse_double(p_text);
  const std::int32_t n = tolmav::parse_int32(n_text);
  const std::int32_t r = tolmav::parse_int32(r_text);
  const std::string problem = tolmav::exact_input_problem(p, n);
  if (!problem.empty()) {
    std::fprintf(stderr, "tolmav-calc: --exact %s\n", problem.c_str());
    return 1;
  }
  const tolmav::ExactProbabilities exact = tolmav::exact_probabilities(p, n, r);
  if (std::isnan(exact.single) || std::isnan(exact.cumulative)) {
    std::fputs(tolmav::cformat("tolmav-calc: --exact could not evaluate p=%.17g n=%d r=%d\n", p, n, r).c_str(),
               stderr);
    return 1;
  }
  const std::string lines = tolmav::single_line(exact.single) + tolmav::cumulative_line(r, exact.cumulative);
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  if (!exact.settled) {
    std::fputs("tolmav-calc: --exact: a value lies within a relative 1e-30 of a rounding half-way "
               "point; its sixth decimal is that of a 50-digit evaluation\n",
               stderr);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("tolmav-calc " TOLMAV_VERSION "\n", stdout);
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "--exact") == 0) return run_exact(argv[2], argv[3], argv[4]);
  if (argc != 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Ctrl-C keeps its default action: the run ends at once.
  TerminalProgress progress;
  StderrMessages messages(progress);
  ArgumentView view(argv[1], argv[2], argv[3], progress);
  tolmav::calculate(view, messages, &progress);
  return 0;
}
