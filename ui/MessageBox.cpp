#include "MessageBox.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

CentredMessageBox::CentredMessageBox(Icon icon, const QString& title, const QString& text,
                                     QWidget* owner)
    : QMessageBox(icon, title, QString(), QMessageBox::Ok, owner) {
  setTextFormat(Qt::PlainText);
  setText(text);
}

void CentredMessageBox::showEvent(QShowEvent* event) {
  // QMessageBox settles its size here; the window is not mapped yet, so the
  // move below is where it first appears.
  QMessageBox::showEvent(event);
  QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->geometry().center());
  move(frame.topLeft());
}
