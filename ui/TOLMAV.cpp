// The program's entry point: create the application and the main window, run
// the event loop until the window closes, and exit with status 0 whatever
// happens. The command line is ignored.
#include <cstdio>
#include <exception>
#include <memory>

#include "Application.h"
#include "Unit1.h"

namespace {

// An exception that escaped start-up or the event loop.
void report(TApplication* app, const QString& message) {
  if (app) {
    app->ShowException(message);
  } else {
    // Without an application object there is no box to show it in.
    std::fprintf(stderr, "%s\n", exceptionText(message).toLocal8Bit().constData());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Qt sees the program name only, so no argument of the user's is taken for
  // one of Qt's own options (-platform, -style, ...).
  char fallbackName[] = "TOLMAV";
  char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
  int qtArgc = 1;

  std::unique_ptr<TApplication> app;
  std::unique_ptr<TForm1> form;
  try {
    app = std::make_unique<TApplication>(qtArgc, qtArgv);
    form = std::make_unique<TForm1>();
    Form1 = form.get();
    form->show();
    app->exec();
  } catch (const std::exception& e) {
    report(app.get(), QString::fromUtf8(e.what()));
  } catch (...) {
    report(app.get(), QString());
  }
  Form1 = nullptr;
  form.reset();
  return 0;
}
