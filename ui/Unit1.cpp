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
// From this message box of a run on, the progress dialog and its Cancel come
// up beside the box whatever the computing time: four boxes are dismissed
// without a second thought (p = -0.5, n = 10, r = 2 raises four), a fifth
// identical one starts to feel like a trap.
constexpr int kStormBoxes = 5;
// How often the progress dialog shows the fraction done.
constexpr int kProgressRefreshMs = 50;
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

// One click of EXCUTE: the worker's view of the window (a snapshot of the
// three texts, lines and messages sent to the window's thread) and the state
// both threads share. The window's thread owns the labels and boxes; the
// worker only posts to it, and never once the run is cancelled or the window
// is gone.
struct TForm1::Run : tolmav::ResultView,
                     tolmav::MessageSink,
                     tolmav::RunControl,
                     std::enable_shared_from_this<Run> {
  Run(TForm1* window, std::string p, std::string n, std::string r)
      : p_(std::move(p)), n_(std::move(n)), r_(std::move(r)), window_(window) {}

  // Worker side.
  std::string p_text() override { return p_; }
  std::string n_text() override { return n_; }
  std::string r_text() override { return r_; }

  void set_single_line(const std::string& text) override {
    post([text = QString::fromStdString(text)](TForm1* w, const std::shared_ptr<Run>& run) {
      w->showSingleLine(run, text);
    });
  }

  void set_cumulative_line(const std::string& text) override {
    post([text = QString::fromStdString(text)](TForm1* w, const std::shared_ptr<Run>& run) {
      w->showCumulativeLine(run, text);
    });
  }

  // Waits until the window's thread has shown the box and the user has
  // dismissed it, or until the run is cancelled.
  void ShowMessage(const std::string& text) override {
    std::unique_lock lock(mutex_);
    if (!window_ || cancelled_) return;
    answered_ = false;
    postLocked([text = QString::fromStdString(text)](TForm1* w, const std::shared_ptr<Run>& run) {
      w->showRunMessage(run, text);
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

  // Window side.
  void cancel() {
    std::lock_guard lock(mutex_);
    cancelLocked();
  }

  bool cancelled() {
    std::lock_guard lock(mutex_);
    return cancelled_;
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

  // Window's thread only.
  int boxes = 0;              // message boxes this run has raised
  bool restoreFocus = false;  // EXCUTE had the focus when clicked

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

  template <class F>
  void postLocked(F f) {
    QMetaObject::invokeMethod(
        window_, [w = window_, run = shared_from_this(), f = std::move(f)] { f(w, run); },
        Qt::QueuedConnection);
  }

  const std::string p_, n_, r_;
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
    : QWidget(parent), calculation_(tolmav::calculate), progressTimer_(new QTimer(this)) {
  setupUi(this);
  move(192, 133);
  applyFonts();
  for (QLineEdit* edit : {Edit1, Edit2, Edit3}) edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  for (QLabel* label : {Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8, Label9}) {
    label->adjustSize();
  }
  progressTimer_->setSingleShot(true);
  connect(progressTimer_, &QTimer::timeout, this, &TForm1::showProgress);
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
  // The texts are read here, on the window's thread; the worker sees only
  // this snapshot.
  auto run = std::make_shared<Run>(this, Edit1->text().toStdString(), Edit2->text().toStdString(),
                                   Edit3->text().toStdString());
  run_ = run;
  // Disabling a focused EXCUTE would pass the focus to Edit1 with its text
  // selected, for the next key to overwrite. Park it nowhere instead; it
  // comes back after the run unless the user has put it somewhere meanwhile.
  run->restoreFocus = Button2->hasFocus();
  if (run->restoreFocus) Button2->clearFocus();
  Button2->setEnabled(false);
  // No line of the earlier inputs stays beside the new ones; each line comes
  // back when its new value is known.
  setCaption(Label5, QString());
  setCaption(Label6, QString());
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
    // No thread to be had: the window stays usable and the application
    // shows what went wrong.
    run_.reset();
    Button2->setEnabled(true);
    throw;
  }
  progressTimer_->start(progressDelayMs_);
}

// A line that was on its way when the run was cancelled is dropped here: after
// Cancel no line changes.
void TForm1::showSingleLine(const std::shared_ptr<Run>& run, const QString& text) {
  if (run == run_ && !run->cancelled()) setCaption(Label5, text);
}

void TForm1::showCumulativeLine(const std::shared_ptr<Run>& run, const QString& text) {
  if (run == run_ && !run->cancelled()) setCaption(Label6, text);
}

void TForm1::showRunMessage(const std::shared_ptr<Run>& run, const QString& text) {
  if (run == run_ && !run->cancelled()) {
    if (++run->boxes >= kStormBoxes) showProgress();
    // Waiting for the user is not computing: the progress dialog's clock
    // stands still while the box is up.
    const int remaining = progressTimer_->isActive() ? progressTimer_->remainingTime() : -1;
    progressTimer_->stop();
    ShowMessage(text);
    if (remaining >= 0 && run == run_ && !run->cancelled() && !progress_) {
      progressTimer_->start(remaining);
    }
  }
  run->answer();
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
  run_->cancel();
  if (openBox_) openBox_->reject();
  progressTimer_->stop();
  closeProgress();
  // The cumulative line stays empty after a cancel.
  setCaption(Label6, QString());
}

void TForm1::runFinished(const std::shared_ptr<Run>& run, bool completed,
                         std::exception_ptr error) {
  if (run != run_) return;
  if (worker_.joinable()) worker_.join();
  run_.reset();
  progressTimer_->stop();
  closeProgress();
  if (!completed) setCaption(Label6, QString());
  Button2->setEnabled(true);
  if (run->restoreFocus && !focusWidget()) Button2->setFocus();
  // Shown by the application's exception display, like any handler's.
  if (error) std::rethrow_exception(error);
}

void TForm1::showProgress() {
  progressTimer_->stop();
  if (!run_ || run_->cancelled() || progress_) return;
  // A window of its own, not a child of this one, so that a message box
  // modal to this window leaves it clickable.
  auto* dialog = new QProgressDialog(QStringLiteral(u"計算中…"), QStringLiteral(u"キャンセル"), 0,
                                     kProgressSteps, nullptr);
  dialog->setWindowTitle(applicationTitle());
  dialog->setAttribute(Qt::WA_QuitOnClose, false);
  dialog->setAutoClose(false);
  dialog->setAutoReset(false);
  dialog->setMinimumDuration(0);
  connect(dialog, &QProgressDialog::canceled, this, &TForm1::cancelRun);
  auto* refresh = new QTimer(dialog);
  connect(refresh, &QTimer::timeout, this, &TForm1::updateProgress);
  refresh->start(kProgressRefreshMs);
  // Below this window, where the message boxes in the middle of the screen
  // do not cover it.
  dialog->adjustSize();
  QRect place(QPoint(), dialog->size());
  const QRect window = frameGeometry();
  place.moveTopLeft(QPoint(window.center().x() - place.width() / 2, window.bottom() + 8));
  if (QScreen* s = screen()) {
    const QRect area = s->availableGeometry();
    place.moveLeft(std::clamp(place.left(), area.left(),
                              std::max(area.left(), area.right() - place.width())));
    place.moveTop(std::clamp(place.top(), area.top(),
                             std::max(area.top(), area.bottom() - place.height())));
  }
  dialog->move(place.topLeft());
  progress_ = dialog;
  dialog->show();
  dialog->setValue(0);
}

void TForm1::updateProgress() {
  if (!progress_ || !run_) return;
  progress_->setValue(static_cast<int>(run_->fraction() * kProgressSteps));
}

void TForm1::closeProgress() {
  if (!progress_) return;
  QProgressDialog* dialog = progress_;
  progress_ = nullptr;
  disconnect(dialog, nullptr, this, nullptr);
  dialog->hide();
  // Possibly inside the dialog's own canceled signal.
  dialog->deleteLater();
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
