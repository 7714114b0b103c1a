#include "FieldWidgets.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <algorithm>
#include <map>

#include "number_display.h"

namespace tabs {

namespace {

// The property of an edit that holds its message label.
constexpr const char* kMessageLabel = "tolmavMessageLabel";
constexpr const char* kCopyText = "tolmavCopyText";
constexpr const char* kShownText = "tolmavShownText";

// A red frame that keeps the field's size.
constexpr const char* kProblemStyle = "QLineEdit[problem=\"true\"] { border: 2px solid #c42b1c; border-radius: 3px; padding: 1px 2px; }";

}  // namespace

FieldGrid::FieldGrid(QWidget* owner, int perRow) : owner_(owner), grid_(new QGridLayout), perRow_(perRow) {
  grid_->setVerticalSpacing(2);
  // The messages reach into this last, stretching column.
  grid_->setColumnStretch(2 * perRow_, 1);
}

Field FieldGrid::add(int row, int column, const QString& caption, const QString& text, int span) {
  const int top = row * (perRow_ + 1);
  grid_->addWidget(new QLabel(caption, owner_), top, 2 * column);
  Field field;
  field.edit = new QLineEdit(text, owner_);
  field.edit->setAccessibleName(caption);
  grid_->addWidget(field.edit, top, 2 * column + 1, 1, 2 * span - 1);
  field.message = new QLabel(owner_);
  field.message->setWordWrap(true);
  field.message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  field.message->setStyleSheet(QStringLiteral("color: #b00020;"));
  field.message->setVisible(false);
  grid_->addWidget(field.message, top + 1 + column, 2 * column + 1, 1, -1);
  field.edit->setProperty(kMessageLabel, QVariant::fromValue(static_cast<QObject*>(field.message)));
  field.edit->setProperty("problem", false);
  field.edit->setStyleSheet(QString::fromUtf8(kProblemStyle));
  return field;
}

void setProblem(const Field& field, const QString& message) {
  const bool problem = !message.isEmpty();
  if (field.edit->property("problem").toBool() != problem) {
    field.edit->setProperty("problem", problem);
    // A dynamic property's selector applies once the style is applied again.
    field.edit->style()->unpolish(field.edit);
    field.edit->style()->polish(field.edit);
    field.edit->update();
  }
  field.edit->setAccessibleDescription(message);
  field.edit->setToolTip(message);
  if (field.message) {
    field.message->setText(message);
    field.message->setVisible(problem);
  }
}

QLabel* messageOf(const QLineEdit* edit) {
  return qobject_cast<QLabel*>(edit->property(kMessageLabel).value<QObject*>());
}

bool hasProblem(const QLineEdit* edit) { return edit->property("problem").toBool(); }

QComboBox* digitsChoice(QWidget* parent) {
  auto* choice = new QComboBox(parent);
  for (const int digits : tolmav::analysis::kViewDigitChoices) {
    choice->addItem(QStringLiteral("%1 桁").arg(digits), digits);
    if (digits == tolmav::analysis::kDefaultViewDigits) choice->setCurrentIndex(choice->count() - 1);
  }
  choice->setAccessibleName(QStringLiteral("有効桁数"));
  choice->setToolTip(QStringLiteral("表示する有効桁数（コピーとCSVも同じ桁数）"));
  return choice;
}

int digitsOf(const QComboBox* choice) { return tolmav::analysis::view_digits(choice->currentData().toInt()); }

void setValue(QLabel* label, const QString& shown, const QString& copy) {
  label->setText(shown);
  label->setProperty(kShownText, shown);
  label->setProperty(kCopyText, copy);
}

void MachineCopy::watch(QWidget* widget) { widget->installEventFilter(this); }

bool MachineCopy::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (!key->matches(QKeySequence::Copy)) return false;
  if (auto* label = qobject_cast<QLabel*>(watched)) {
    const QString copy = label->property(kCopyText).toString();
    if (copy.isEmpty() || !label->hasSelectedText() || label->text() != label->property(kShownText).toString()) {
      return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();
      return true;
    }
    QApplication::clipboard()->setText(copy);
    return true;
  }
  if (auto* table = qobject_cast<QTableWidget*>(watched)) {
    const QList<QTableWidgetItem*> items = table->selectedItems();
    if (items.isEmpty()) return false;
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();
      return true;
    }
    // The selected cells row by row, tab-separated, each in its machine form.
    std::map<int, std::map<int, QString>> cells;
    for (const QTableWidgetItem* item : items) {
      const QVariant copy = item->data(Qt::UserRole);
      cells[item->row()][item->column()] = copy.isValid() ? copy.toString() : item->text();
    }
    QString out;
    for (const auto& [row, columns] : cells) {
      QStringList line;
      for (const auto& [column, text] : columns) line << text;
      out += line.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    if (items.size() == 1) out.chop(1);
    QApplication::clipboard()->setText(out);
    return true;
  }
  return false;
}

}  // namespace tabs
