#include "frontends/qt/screenshot_tour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QWidget>

#include <cstdio>

#include "app/flash_application.h"
#include "app/run_report.h"
#include "frontends/qt/main_window.h"
#include "frontends/qt/qt_front_end.h"

ScreenshotTour::ScreenshotTour(FlashApplication& app, QtFrontEnd& front, EventLoop& loop, QString dir)
    : App(app), Front(front), Loop(loop), Dir(std::move(dir)) {
  QDir().mkpath(Dir);
  TForm1& form = app.Form();
  form.Memo1.ObserveLines([this](const std::string&) { ReviewLater(); });
  form.Gauge1.Observe([this] { GaugeChanged(); });
  for (int n = 1; n <= 4; ++n) form.EditOf(n).Observe([this] { ReviewLater(); });
  Front.OnModalShown = [this](QWidget& box) { ModalShown(box); };
  QObject::connect(&Glance, &QTimer::timeout, [this] { Review(); });
  Glance.start(50);
}

ScreenshotTour::~ScreenshotTour() {
  *Alive = false;
  Front.OnModalShown = nullptr;
}

QImage ScreenshotTour::GrabWindows(QWidget& main, QWidget* popup) {
  const QPixmap window = main.grab();
  if (!popup || !popup->isVisible()) return window.toImage();
  // A box wider than the window would be cut off at its edges: the picture takes in both, on a
  // plain desktop.
  const QRect area = main.geometry().united(popup->geometry());
  QImage image(area.size() * window.devicePixelRatio(), QImage::Format_RGB32);
  image.setDevicePixelRatio(window.devicePixelRatio());
  image.fill(QColor(0x3A, 0x6E, 0xA5));
  QPainter painter(&image);
  painter.drawPixmap(main.geometry().topLeft() - area.topLeft(), window);
  painter.drawPixmap(popup->geometry().topLeft() - area.topLeft(), popup->grab());
  return image;
}

void ScreenshotTour::Save(const QString& name, const QImage& image) {
  const QString path = QDir(Dir).filePath(name);
  if (!image.save(path)) std::fprintf(stderr, "pelmora-flash: cannot save %s\n", path.toLocal8Bit().constData());
}

void ScreenshotTour::ReviewLater() {
  std::weak_ptr<bool> alive = Alive;
  Loop.Post([this, alive] {
    if (auto still = alive.lock(); still && *still) Review();
  });
}

namespace {

// A user reads the box for a moment before starting again; by then a modem whose upload broke off
// has given it up and listens for commands again.
constexpr int ReadTheBoxMs = 3000;

}  // namespace

void ScreenshotTour::Review() {
  if (Ended || !Front.Window()) return;
  TForm1& form = App.Form();
  if (!SearchShot && Front.Popup() && !form.Edit1.Text().empty()) {
    SearchShot = true;
    Save("1-searching.png", GrabWindows(*Front.Window(), Front.Popup()));
  }
  if (App.AwaitingFlash()) {
    if (!FoundShot) {
      FoundShot = true;
      Save("2-modem-found.png", GrabWindows(*Front.Window(), nullptr));
    }
    form.Button2.Click();
    return;
  }
  if (App.RunOver() && !QApplication::activeModalWidget()) {
    if (LineLost && !AfterLineLostShot) {
      AfterLineLost();
      return;
    }
    // The user is still reading the box.
    if (StartOverDue) return;
    Ended = true;
    Glance.stop();
    ExitCode = ExitStatusOf(App.Outcome());
    Save("7-complete.png", GrabWindows(*Front.Window(), nullptr));
    // The About box last; closing it ends the tour.
    form.About1.Click();
    form.Close();
  }
}

void ScreenshotTour::AfterLineLost() {
  // The window as the error box left it: "&Start Over" and "&Quit" live, nothing else.
  AfterLineLostShot = true;
  StartOverDue = true;
  Save("4-after-line-lost.png", GrabWindows(*Front.Window(), nullptr));
  QTimer::singleShot(ReadTheBoxMs, Front.Window(), [this, alive = std::weak_ptr<bool>(Alive)] {
    if (auto still = alive.lock(); !still || !*still || Ended) return;
    StartOverDue = false;
    App.Form().Button4.Click();
  });
}

void ScreenshotTour::GaugeChanged() {
  const Gauge& gauge = App.Form().Gauge1;
  // Half way through the main code, so a line lost in the boot upload comes first.
  if (UploadShot || App.Context().UploadPhase != 2 || !gauge.Visible() || gauge.MaxValue() <= 0 ||
      gauge.Progress() * 2 < gauge.MaxValue()) {
    return;
  }
  UploadShot = true;
  Save("5-uploading.png", GrabWindows(*Front.Window(), nullptr));
  // Then "E&xit", as a user might press it by mistake: the question comes up and gets "No".
  std::weak_ptr<bool> alive = Alive;
  Loop.Post([this, alive] {
    if (auto still = alive.lock(); still && *still && !Ended) App.Form().File1.Click();
  });
}

void ScreenshotTour::ModalShown(QWidget& box) {
  auto* message = qobject_cast<QMessageBox*>(&box);
  if (message && message->button(QMessageBox::No)) {
    Save("6-stop-question.png", GrabWindows(*Front.Window(), &box));
    message->button(QMessageBox::No)->click();
    return;
  }
  if (message && App.Outcome().Refused) {
    // "Incorrect flash utility for modem.": the program closes itself after the box.
    Save("refused.png", box.grab().toImage());
    Ended = true;
    ExitCode = ExitRefused;
    box.close();
    return;
  }
  if (message && !LineLost) {
    // The first error box: its picture over the window, then on to the window it leaves behind.
    LineLost = true;
    Save("3-line-lost.png", GrabWindows(*Front.Window(), &box));
    box.close();
    return;
  }
  if (message) {
    // Another error box: keep its picture and end the program.
    Save("error.png", box.grab().toImage());
    Ended = true;
    ExitCode = ExitRunTimeError;
    box.close();
    App.Form().Close();
    return;
  }
  Save("8-about.png", box.grab().toImage());
  box.close();
}
