/*
 * Names the application after its executable and turns exceptions that leave event handlers into
 * error boxes. The constructor derives the title once; notify() wraps event delivery and hands
 * what it catches to ShowException(), which captions its box with that title.
 */
#include "Application.h"

#include <QFileInfo>
#include <QIcon>
#include <QThread>
#include <exception>

#include "MessageBox.h"

QString titleFromFileName(const QString& path) {
  QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;
  return name.left(1) + name.mid(1).toLower();
}

QString exceptionText(const QString& message) {
  if (!message.isEmpty() && message.back() > u'.') return message + u'.';
  return message;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Registers the compiled-in resources explicitly, as is needed when they are linked from a
  // static library. It has to precede the icon lookup below.
  Q_INIT_RESOURCE(tolmav);
  title_ = titleFromFileName(applicationFilePath());
  setWindowIcon(QIcon(QStringLiteral(":/icons/tolmav.svg")));
  setDesktopFileName(QStringLiteral("tolmav"));
}

void TApplication::ShowException(const QString& message) {
  CentredMessageBox box(QMessageBox::Critical, title_, exceptionText(message), nullptr);
  box.exec();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  // Only the window's thread shows boxes; no other thread runs an event loop
  // of this program's own.
  if (QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowException(QString::fromUtf8(e.what()));
  } catch (...) {
    ShowException(QString());
  }
  // The handler did not finish, so the event is reported as not handled.
  return false;
}

TApplication* tolmavApp() { return qobject_cast<TApplication*>(QCoreApplication::instance()); }

QString applicationTitle() {
  if (TApplication* app = tolmavApp()) return app->Title();
  return titleFromFileName(QCoreApplication::applicationFilePath());
}
