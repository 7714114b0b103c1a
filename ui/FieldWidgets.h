// What the distribution window's tabs share around their fields and values:
// a grid of captioned fields with each field's message under it, the mark
// of a field whose text cannot be used, the digits choice, and copies of a
// value in the library's machine form (format()) while the view shows it as
// people write it (shown()).
#pragma once

#include <QObject>
#include <QString>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace tabs {

// A field beside the form: its edit and the line for its message.
struct Field {
  QLineEdit* edit = nullptr;
  QLabel* message = nullptr;
};

// Captioned fields in rows of `perRow`; under each row of fields, one grid
// row per field for its message, starting under the field's edit and
// reaching the grid's right edge, so that each message stands right under
// its own field however many are shown at once. An empty message row takes
// no room.
class FieldGrid {
 public:
  FieldGrid(QWidget* owner, int perRow);
  QGridLayout* layout() const { return grid_; }
  // The field at row `row`, place `column` (0 .. perRow - 1), its edit
  // spanning `span` places.
  Field add(int row, int column, const QString& caption, const QString& text, int span = 1);

 private:
  QWidget* owner_;
  QGridLayout* grid_;
  int perRow_;
};

// Shows the message at the field: a red frame (the dynamic property
// "problem" and a style sheet), the text under the field, the same text as
// the edit's accessible description. An empty message takes them away.
void setProblem(const Field& field, const QString& message);
// The label under a field made by FieldGrid (nullptr for another edit).
QLabel* messageOf(const QLineEdit* edit);
// True while the field is marked.
bool hasProblem(const QLineEdit* edit);

// The digits choice of a tab: 4, 6, 10, 15, 30 significant digits, 6 at
// first; digitsOf reads it.
QComboBox* digitsChoice(QWidget* parent);
int digitsOf(const QComboBox* choice);

// A value label's text as shown and the text a copy takes: Ctrl+C on the
// label (with any of it selected) copies `copy`, as long as the label
// shows `shown`.
void setValue(QLabel* label, const QString& shown, const QString& copy);

// Makes Ctrl+C on the labels given to setValue, and on a table whose items
// hold their copy in Qt::UserRole, copy the machine form: install on each
// such widget (the filter is a child of `owner`).
class MachineCopy : public QObject {
 public:
  explicit MachineCopy(QObject* owner) : QObject(owner) {}
  void watch(QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tabs
