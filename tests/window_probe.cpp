// A probe for end-to-end tests of the real TOLMAV program. Loaded into it with
// LD_PRELOAD, it registers a start-up routine that Qt calls from the
// application object's constructor; from then on it watches the window
// through Qt's public widget tree, drives it as a user would, and writes
// what it sees to standard output, one line per event. The program itself
// carries no hook for tests.
//
// WINDOW_PROBE selects the script:
//   up     once the main window is shown: print it, click EXIT.
//   storm  type p = -0.5, n = 10, r = 100000000 (a storm of message boxes)
//          and click EXCUTE; press OK on each box until the progress dialog
//          is up, then click its Cancel; once the run is over print the box
//          count and both lines, and click EXIT.
// Without WINDOW_PROBE the probe does nothing.
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <cstdio>

namespace {

void say(const QString& line) {
  std::fputs(line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Text in double quotes with line feeds written as \n.
QString quoted(QString text) {
  return u'"' + text.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n")) + u'"';
}

QWidget* mainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QStringLiteral("Form1")) return w;
  }
  return nullptr;
}

template <class T>
QList<T*> visibleWindows() {
  QList<T*> found;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) found << t;
  }
  return found;
}

template <class T>
T* control(QWidget* window, const char* name) {
  return window->findChild<T*>(QString::fromLatin1(name));
}

class Probe {
 public:
  explicit Probe(QByteArray script) : script_(std::move(script)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { step(); });
    timer_.start(10);
  }

 private:
  void step() {
    QWidget* window = mainWindow();
    if (!window) return;
    switch (state_) {
      case State::WaitingForTheWindow:
        if (!window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed()) {
          return;
        }
        say(QStringLiteral("shown: %1 %2").arg(window->objectName(), quoted(window->windowTitle())));
        if (script_ == "storm") {
          control<QLineEdit>(window, "Edit1")->setText(QStringLiteral("-0.5"));
          control<QLineEdit>(window, "Edit2")->setText(QStringLiteral("10"));
          control<QLineEdit>(window, "Edit3")->setText(QStringLiteral("100000000"));
          control<QPushButton>(window, "Button2")->click();
          state_ = State::InTheStorm;
        } else {
          clickExit(window);
        }
        return;
      case State::InTheStorm:
        if (const auto dialogs = visibleWindows<QProgressDialog>(); !dialogs.isEmpty()) {
          say(QStringLiteral("dialog: %1 %2").arg(quoted(dialogs[0]->windowTitle()),
                                                 quoted(dialogs[0]->labelText())));
          dialogs[0]->findChild<QPushButton*>()->click();
          state_ = State::Cancelled;
        } else if (const auto boxes = visibleWindows<QMessageBox>(); !boxes.isEmpty()) {
          if (boxes.size() != 1) say(QStringLiteral("%1 boxes at once").arg(boxes.size()));
          if (!firstBoxSeen_) {
            say(QStringLiteral("box: %1 %2").arg(quoted(boxes[0]->windowTitle()), quoted(boxes[0]->text())));
            firstBoxSeen_ = true;
          }
          boxes[0]->button(QMessageBox::Ok)->click();
        }
        return;
      case State::Cancelled:
        if (!control<QPushButton>(window, "Button2")->isEnabled()) return;
        // A few more rounds, for any box that would still come.
        if (++ticksAfterRun_ < 10) return;
        say(QStringLiteral("after the cancel: %1 boxes open, lines %2 %3")
                .arg(visibleWindows<QMessageBox>().size())
                .arg(quoted(control<QLabel>(window, "Label5")->text()),
                     quoted(control<QLabel>(window, "Label6")->text())));
        clickExit(window);
        return;
      case State::Done:
        return;
    }
  }

  void clickExit(QWidget* window) {
    say(QStringLiteral("EXIT"));
    state_ = State::Done;
    timer_.stop();
    control<QPushButton>(window, "Button1")->click();
  }

  enum class State { WaitingForTheWindow, InTheStorm, Cancelled, Done };
  const QByteArray script_;
  QTimer timer_;
  State state_ = State::WaitingForTheWindow;
  bool firstBoxSeen_ = false;
  int ticksAfterRun_ = 0;
};

void start() {
  const QByteArray script = qgetenv("WINDOW_PROBE");
  if (script.isEmpty()) return;
  if (script != "up" && script != "storm") {
    say(QStringLiteral("unknown WINDOW_PROBE script ") + QString::fromLocal8Bit(script));
    return;
  }
  // Owned by the application object: gone with it.
  auto* holder = new QObject(QCoreApplication::instance());
  auto* probe = new Probe(script);
  QObject::connect(holder, &QObject::destroyed, [probe] { delete probe; });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
