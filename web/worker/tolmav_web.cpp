// The worker's way into the core: one run of the calculation command on three
// texts. Lines, messages and progress go to the worker's script through the
// functions below; a message waits there (Asyncify suspends the run) until the
// page says the box was dismissed, so the run never gets ahead of the user.
#include <emscripten.h>

#include <exception>
#include <string>

#include "engine.h"

namespace {

// The worker's script answers these; see worker.js.
EM_JS(void, web_line, (int which, const char* text), {
  Module["onLine"](which, UTF8ToString(text));
});

EM_JS(void, web_progress, (double fraction), {
  Module["onProgress"](fraction);
});

EM_JS(void, web_fault, (const char* text), {
  Module["onFault"](UTF8ToString(text));
});

// Suspends the run until the promise the script returns settles: the box has
// been shown and dismissed.
EM_ASYNC_JS(void, web_message, (const char* text), {
  await Module["onMessage"](UTF8ToString(text));
});

class WorkerView : public tolmav::ResultView, public tolmav::MessageSink, public tolmav::RunControl {
 public:
  WorkerView(const char* p, const char* n, const char* r) : p_(p), n_(n), r_(r) {}
  std::string p_text() override { return p_; }
  std::string n_text() override { return n_; }
  std::string r_text() override { return r_; }
  void set_single_line(const std::string& text) override { web_line(1, text.c_str()); }
  void set_cumulative_line(const std::string& text) override { web_line(2, text.c_str()); }
  void ShowMessage(const std::string& text) override { web_message(text.c_str()); }
  // The page stops a run by ending the worker, so the run always goes on.
  bool keep_going(double fraction_done) override {
    web_progress(fraction_done);
    return true;
  }

 private:
  std::string p_, n_, r_;
};

}  // namespace

// Runs the calculation command on the three UTF-8 texts. Returns 1 when the
// run completed and 0 when it failed with an exception, whose text went to
// the script's onFault first.
extern "C" EMSCRIPTEN_KEEPALIVE int tolmav_web_run(const char* p, const char* n, const char* r) {
  try {
    WorkerView view(p, n, r);
    tolmav::calculate(view, view, &view);
    return 1;
  } catch (const std::exception& e) {
    web_fault(e.what());
  } catch (...) {
    web_fault("");
  }
  return 0;
}
