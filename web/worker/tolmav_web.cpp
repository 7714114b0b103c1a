// The worker's way into the core: one run of the calculation command under
// the run rules (core/run_rules.h), whose screen is the page. Every call of
// the screen goes to the worker's script (worker.js) and from there to the
// page as a message. A box suspends the run (Asyncify) until the page says
// it is gone, so the run never gets ahead of the user; while the progress
// dialog is up, the run yields to the script every refresh period so that a
// Cancel from the page can reach it.
#include <emscripten.h>

#include <exception>
#include <string>

#include "engine.h"
#include "run_rules.h"

namespace {

// The script's side of the screen; see worker.js.
EM_JS(void, web_clear_lines, (), { Module["screen"].clearLines(); });
EM_JS(void, web_set_line, (int which, const char* text), {
  Module["screen"].setLine(which, UTF8ToString(text));
});
EM_JS(void, web_close_box, (), { Module["screen"].closeBox(); });
EM_JS(void, web_show_progress, (), { Module["screen"].showProgress(); });
EM_JS(void, web_set_progress, (double fraction), { Module["screen"].setProgress(fraction); });
EM_JS(void, web_close_progress, (), { Module["screen"].closeProgress(); });
EM_JS(void, web_run_ended, (int return_focus), { Module["screen"].runEnded(return_focus !== 0); });
EM_JS(void, web_fault, (const char* text), { Module["screen"].fault(UTF8ToString(text)); });

// Suspends the run until the page's box is gone: 1 when it was dismissed,
// 0 when the user pressed Cancel while it was up.
EM_ASYNC_JS(int, web_show_box, (const char* text), {
  return await Module["screen"].showBox(UTF8ToString(text)) ? 1 : 0;
});

// Lets the script read the page's messages, then 1 when a Cancel came.
EM_ASYNC_JS(int, web_cancel_requested, (), {
  return await Module["screen"].cancelRequested() ? 1 : 0;
});

class PageScreen final : public tolmav::RunScreen {
 public:
  void clear_lines() override { web_clear_lines(); }
  void set_single_line(const std::string& text) override { web_set_line(1, text.c_str()); }
  void set_cumulative_line(const std::string& text) override { web_set_line(2, text.c_str()); }
  bool show_box(const std::string& text) override { return web_show_box(text.c_str()) != 0; }
  void close_box() override { web_close_box(); }
  void show_progress() override { web_show_progress(); }
  void set_progress(double fraction_done) override { web_set_progress(fraction_done); }
  void close_progress() override { web_close_progress(); }
  bool cancel_requested() override { return web_cancel_requested() != 0; }
  void run_ended(bool return_focus) override { web_run_ended(return_focus ? 1 : 0); }
};

}  // namespace

// Runs the calculation command on the three UTF-8 texts under the run rules.
// return_focus: EXCUTE had the focus at the click. An exception from the
// calculation goes to the script's fault() after the run has ended.
extern "C" EMSCRIPTEN_KEEPALIVE void tolmav_web_run(const char* p, const char* n, const char* r,
                                                    int return_focus) {
  try {
    PageScreen screen;
    tolmav::SteadyRunClock clock;
    tolmav::RunRules rules(screen, clock, tolmav::RunTexts{p, n, r}, return_focus != 0);
    rules.run(tolmav::calculate);
  } catch (const std::exception& e) {
    web_fault(e.what());
  } catch (...) {
    web_fault("");
  }
}
