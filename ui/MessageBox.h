// Message boxes that open in the middle of the screen rather than over their
// owner window.
#pragma once

#include <QMessageBox>

class CentredMessageBox : public QMessageBox {
  Q_OBJECT

 public:
  // Text is shown as plain text, never interpreted as rich text.
  CentredMessageBox(Icon icon, const QString& title, const QString& text, QWidget* owner);

 protected:
  void showEvent(QShowEvent* event) override;
};
