#include "Unit1.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "Application.h"
#include "MessageBox.h"

TForm1* Form1 = nullptr;

namespace {

// Character heights in pixels at 96 dpi. Designer's font property knows only
// points, so the sizes are set here; family, weight and slant are in Unit1.ui.
constexpr int kFormPixels = 12;
constexpr int kTitlePixels = 24;
constexpr int kLinePixels = 21;

// The progress bar's steps from 0 to 1.
constexpr int kProgressSteps = 1000;
// How often the run's rules hear the time and the fraction done: well inside
// their refresh period, so that the dialog comes up close to its delay.
constexpr int kTickMs = 20;
// How long closing the window waits for a stopped run to wind down before
// leaving it behind; the engine stops within a fraction of a second.
constexpr auto kWorkerGrace = std::chrono::seconds(2);

void setPixelSize(QWidget* widget, int pixels) {
  QFont font = widget->font();
  font.setPixelSize(pixels);
  widget->setFont(font);
}

}  // namespace

void setCaption(QLabel* label, const QString& text) {
  label->setText(text);
  label->adjustSize();
}

QStringList japaneseFamilies() {
  QStringList families{QStringLiteral(u"ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")};
  for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese)) {
    const bool serif = family.contains(QStringLiteral("Mincho"), Qt::CaseInsensitive) ||
                       family.contains(QStringLiteral(u"明朝")) ||
                       family.contains(QStringLiteral("Serif"), Qt::CaseInsensitive);
    if (!serif && !families.contains(family)) families << family;
  }
  return families;
}

// What the run rules draw on: the two result labels, the message box, the
// progress dialog and EXCUTE.
class TForm1::Screen : public tolmav::RunScreen {
 public:
  // Takes the names of the empty lines from the form.
  explicit Screen(TForm1& form)
      : form_(form),
        singleName_(form.Label5->accessibleName()),
        cumulativeName_(form.Label6->accessibleName()) {}

  void clear_lines() override {
    setLine(form_.Label5, QString(), singleName_);
    setLine(form_.Label6, QString(), cumulativeName_);
  }

  void set_single_line(const std::string& text) override {
    setLine(form_.Label5, QString::fromStdString(text), singleName_);
  }

  void set_cumulative_line(const std::string& text) override {
    setLine(form_.Label6, QString::fromStdString(text), cumulativeName_);
  }

  // Cancel reaches the rules directly (TForm1::cancelRun), which close the
  // box; so the box always counts as dismissed here.
  bool show_box(const std::string& text) override {
    form_.ShowMessage(QString::fromStdString(text));
    return true;
  }

  void close_box() override {
    if (form_.openBox_) form_.openBox_->reject();
  }

  void show_progress() override;

  void set_progress(double fractionDone) override {
    if (form_.progress_) form_.progress_->setValue(static_cast<int>(fractionDone * kProgressSteps));
  }

  void close_progress() override {
    if (!form_.progress_) return;
    QProgressDialog* dialog = form_.progress_;
    form_.progress_ = nullptr;
    disconnect(dialog, nullptr, &form_, nullptr);
    dialog->hide();
    // Possibly inside the dialog's own canceled signal.
    dialog->deleteLater();
  }

  void run_ended(bool returnFocus) override {
    form_.Button2->setEnabled(true);
    if (returnFocus && !form_.focusWidget()) form_.Button2->setFocus();
  }

 private:
  // A label's accessible name stands in place of its text for a screen
  // reader, so a line that shows a result is named by that result (it
  // begins with what it is, "Ｂ(p,n,r)="); an empty line keeps the form's
  // name for it. Each change of the name reaches the reader as an event.
  static void setLine(QLabel* label, const QString& text, const QString& emptyName) {
    setCaption(label, text);
    label->setAccessibleName(text.isEmpty() ? emptyName : text.trimmed());
  }

  TForm1& form_;
  const QString singleName_;
  const QString cumulativeName_;
};

void TForm1::Screen::show_progress() {
  if (form_.progress_) return;
  // A window of its own, not a child of this one, so that a message box
  // modal to this window leaves it clickable.
  auto* dialog = new QProgressDialog(QStringLiteral(u"計算中…"), QStringLiteral(u"キャンセル"), 0,
                                     kProgressSteps, nullptr);
  dialog->setWindowTitle(applicationTitle());
  dialog->setAttribute(Qt::WA_QuitOnClose, false);
  dialog->setAutoClose(false);
  dialog->setAutoReset(false);
  dialog->setMinimumDuration(0);
  connect(dialog, &QProgressDialog::canceled, &form_, &TForm1::cancelRun);
  // Below this window, where the message boxes in the middle of the screen
  // do not cover it.
  dialog->adjustSize();
  QRect place(QPoint(), dialog->size());
  const QRect window = form_.frameGeometry();
  place.moveTopLeft(QPoint(window.center().x() - place.width() / 2, window.bottom() + 8));
  if (QScreen* s = form_.screen()) {
    const QRect area = s->availableGeometry();
    place.moveLeft(std::clamp(place.left(), area.left(),
                              std::max(area.left(), area.right() - place.width())));
    place.moveTop(std::clamp(place.top(), area.top(),
                             std::max(area.top(), area.bottom() - place.height())));
  }
  dialog->move(place.topLeft());
  form_.progress_ = dialog;
  dialog->show();
  dialog->setValue(0);
}

// One click of EXCUTE: the worker's view of the window (a snapshot of the
// three texts; lines and messages forwarded to the run's rules on the
// window's thread) and the state both threads share. The rules and
// everything they draw belong to the window's thread; the worker only posts
// to it, and never once the run is cancelled or the window is gone.
struct TForm1::Run : tolmav::ResultView,
                     tolmav::MessageSink,
                     tolmav::RunControl,
                     std::enable_shared_from_this<Run> {
  Run(TForm1* window, tolmav::RunTexts texts, bool returnFocus)
      : rules(*window->screen_, window->clock_, texts, returnFocus,
              std::chrono::milliseconds(window->progressDelayMs_)),
        texts_(std::move(texts)),
        window_(window) {}

  // Window's thread only.
  tolmav::RunRules rules;

  // Worker side.
  std::string p_text() override { return texts_.p; }
  std::string n_text() override { return texts_.n; }
  std::string r_text() override { return texts_.r; }

  void set_single_line(const std::string& text) override {
    post([text](Run& run) { run.rules.set_single_line(text); });
  }

  void set_cumulative_line(const std::string& text) override {
    post([text](Run& run) { run.rules.set_cumulative_line(text); });
  }

  // Waits until the rules on the window's thread have shown the box and it
  // is gone, or until the run is cancelled.
  void ShowMessage(const std::string& text) override {
    std::unique_lock lock(mutex_);
    if (!window_ || cancelled_) return;
    answered_ = false;
    postLocked([text](Run& run) {
      run.rules.ShowMessage(text);
      if (!run.rules.running()) run.cancel();
      run.answer();
    });
    changed_.wait(lock, [this] { return answered_ || cancelled_ || !window_; });
  }

  bool keep_going(double fraction_done) override {
    fraction_.store(fraction_done, std::memory_order_relaxed);
    return !stop_.load(std::memory_order_relaxed);
  }

  // The worker's last act: tell the window, then mark the run finished.
  void finish(bool completed, std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (window_) {
      QMetaObject::invokeMethod(
          window_,
          [w = window_, run = shared_from_this(), completed, error] {
            w->runFinished(run, completed, error);
          },
          Qt::QueuedConnection);
    }
    finished_ = true;
    changed_.notify_all();
  }

  // Window side: stops the worker and wakes it wherever it waits.
  void cancel() {
    std::lock_guard lock(mutex_);
    cancelLocked();
  }

  void answer() {
    std::lock_guard lock(mutex_);
    answered_ = true;
    changed_.notify_all();
  }

  // Cuts the run off from a window that is going away. Returns true when the
  // worker finished within the grace time.
  bool abandon() {
    std::unique_lock lock(mutex_);
    window_ = nullptr;
    cancelLocked();
    return changed_.wait_for(lock, kWorkerGrace, [this] { return finished_; });
  }

  double fraction() const { return fraction_.load(std::memory_order_relaxed); }

 private:
  // With the mutex held: stop the worker and wake it wherever it waits.
  void cancelLocked() {
    cancelled_ = true;
    stop_.store(true);
    changed_.notify_all();
  }

  template <class F>
  void post(F f) {
    std::lock_guard lock(mutex_);
    if (!window_ || cancelled_) return;
    postLocked(std::move(f));
  }

  // Runs f on the window's thread; dropped with the window if it goes first.
  template <class F>
  void postLocked(F f) {
    QMetaObject::invokeMethod(
        window_, [run = shared_from_this(), f = std::move(f)] { f(*run); }, Qt::QueuedConnection);
  }

  const tolmav::RunTexts texts_;
  std::mutex mutex_;
  std::condition_variable changed_;
  TForm1* window_;
  bool cancelled_ = false;
  bool answered_ = false;
  bool finished_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<double> fraction_{0.0};
};

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), calculation_(tolmav::calculate), ticker_(new QTimer(this)) {
  setupUi(this);
  screen_ = std::make_unique<Screen>(*this);
  move(192, 133);
  applyFonts();
  for (QLineEdit* edit : {Edit1, Edit2, Edit3}) edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  for (QLabel* label : {Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8, Label9}) {
    label->adjustSize();
  }
  ticker_->setInterval(kTickMs);
  connect(ticker_, &QTimer::timeout, this, &TForm1::tick);
}

TForm1::~TForm1() {
  stopWorker();
  delete progress_.data();
}

void TForm1::applyFonts() {
  QFont formFont = font();
  formFont.setFamilies(japaneseFamilies());
  formFont.setPixelSize(kFormPixels);
  setFont(formFont);
  setPixelSize(Label1, kTitlePixels);
  for (QLabel* label : {Label2, Label3, Label4, Label5, Label6}) setPixelSize(label, kLinePixels);
}

void TForm1::Button1Click() { close(); }

void TForm1::Button2Click() {
  if (run_) return;
  // Disabling a focused EXCUTE would pass the focus to Edit1 with its text
  // selected, for the next key to overwrite. Park it nowhere instead; the
  // rules give it back after the run.
  const bool returnFocus = Button2->hasFocus();
  if (returnFocus) Button2->clearFocus();
  Button2->setEnabled(false);
  // The texts are read here, on the window's thread; the worker sees only
  // this snapshot.
  auto run = std::make_shared<Run>(
      this,
      tolmav::RunTexts{Edit1->text().toStdString(), Edit2->text().toStdString(),
                       Edit3->text().toStdString()},
      returnFocus);
  run_ = run;
  run->rules.begin();
  if (worker_.joinable()) worker_.join();
  try {
    worker_ = std::thread([run, calculation = calculation_] {
      bool completed = false;
      std::exception_ptr error;
      try {
        completed = calculation(*run, *run, run.get());
      } catch (...) {
        error = std::current_exception();
      }
      run->finish(completed, error);
    });
  } catch (...) {
    // No thread to be had: the run ends here, the window stays usable and
    // the application shows what went wrong.
    run_.reset();
    run->rules.finish(false, std::current_exception());
  }
  ticker_->start();
}

void TForm1::ShowMessage(const QString& text) {
  CentredMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, this);
  // Modal to this window only, so that the progress dialog (a window of its
  // own) still takes a click on Cancel.
  box.setWindowModality(Qt::WindowModal);
  openBox_ = &box;
  box.exec();
}

void TForm1::cancelRun() {
  if (!run_) return;
  const std::shared_ptr<Run> run = run_;  // the rules' calls below may end it
  run->cancel();
  ticker_->stop();
  run->rules.cancel();
}

void TForm1::tick() {
  if (!run_) return;
  const std::shared_ptr<Run> run = run_;
  if (!run->rules.keep_going(run->fraction())) run->cancel();
}

void TForm1::runFinished(const std::shared_ptr<Run>& run, bool completed,
                         std::exception_ptr error) {
  if (run != run_) return;
  if (worker_.joinable()) worker_.join();
  run_.reset();
  ticker_->stop();
  // An exception leaves here for the application's exception display, like
  // any handler's.
  run->rules.finish(completed, error);
}

void TForm1::closeEvent(QCloseEvent* event) {
  cancelRun();
  QWidget::closeEvent(event);
}

void TForm1::stopWorker() {
  if (!run_) return;
  if (run_->abandon()) {
    worker_.join();
  } else {
    // Still inside one long step of the calculation; it touches nothing of
    // the window any more and ends with the process.
    worker_.detach();
  }
  run_.reset();
}
