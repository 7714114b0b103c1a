// The application object of the window front end: the title that captions
// every box, the program's icon, and the display of exceptions that escape an
// event handler or start-up.
#pragma once

#include <QApplication>
#include <QString>

// Title rule: the executable's file name without directory and extension,
// first character unchanged, the rest in lower case ("/usr/bin/TOLMAV" ->
// "Tolmav", "TOLMAV.exe" -> "Tolmav"). The extension starts at the last '.'.
QString titleFromFileName(const QString& path);

// The text shown for an exception message: "." appended when the message is
// not empty and its last character sorts after '.' ("boom" -> "boom.",
// "what?" -> "what?." since '?' sorts after '.'; "done.", "stop!" and "a, b,"
// stay as they are; "" stays empty).
QString exceptionText(const QString& message);

// The application object. An exception that escapes an event handler while
// the event loop runs is caught here and shown in an error box; the loop and
// the window go on.
class TApplication : public QApplication {
  Q_OBJECT

 public:
  // Qt parses argc/argv for its own options; pass only the program name so
  // that the user's arguments never reach it. argc must outlive the object.
  TApplication(int& argc, char** argv);

  // The application title, from the executable's file name by the title rule.
  QString Title() const { return title_; }
  void setTitle(const QString& title) { title_ = title; }

  // Shows message (by the exceptionText rule) in a modal error box with the
  // error icon and one OK button, captioned with the title, centred on the
  // screen. Returns when the box is dismissed.
  void ShowException(const QString& message);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  QString title_;
};

// The running application object, or nullptr when there is none or it is not
// a TApplication.
TApplication* tolmavApp();

// The application title to caption boxes with: TApplication's title, or the
// title rule applied to the executable when another application object runs.
QString applicationTitle();
