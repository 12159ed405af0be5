/*
 * Plays the user in a windowed run and saves pictures on the way. Log lines and port edits post a
 * Review to the loop and a timer calls it as well; Review presses the flash button and, once the
 * run is over, closes the window. Gauge changes and modal boxes are handled at once. Ended, once
 * set, turns every later Review into a no-op.
 */
#include "frontends/screenshot_tour.h"

#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QWidget>

#include <cstdio>

#include "app/flash_application.h"
#include "frontends/console/exit_status.h"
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
  QImage image = main.grab().toImage();
  if (popup && popup->isVisible()) {
    QPainter painter(&image);
    // Both positions are screen coordinates, so their difference places the popup: a window at
    // (100, 80) and a popup at (150, 200) give (50, 120).
    painter.drawPixmap(popup->geometry().topLeft() - main.geometry().topLeft(), popup->grab());
  }
  return image;
}

void ScreenshotTour::Save(const QString& name, const QImage& image) {
  const QString path = QDir(Dir).filePath(name);
  if (!image.save(path)) std::fprintf(stderr, "pelmora-flash: cannot save %s\n", path.toLocal8Bit().constData());
}

void ScreenshotTour::ReviewLater() {
  std::weak_ptr<bool> alive = Alive;
  // The posted call may run after the tour is gone, so it checks the shared flag before touching
  // this.
  Loop.Post([this, alive] {
    if (auto still = alive.lock(); still && *still) Review();
  });
}

void ScreenshotTour::Review() {
  if (Ended || !Front.Window()) return;
  TForm1& form = App.Form();
  if (!SearchShot && Front.Popup() && !form.Edit1.Text().empty()) {
    SearchShot = true;
    Save("1-searching.png", GrabWindows(*Front.Window(), Front.Popup()));
  }
  if (!FoundShot && App.AwaitingFlash()) {
    FoundShot = true;
    Save("2-modem-found.png", GrabWindows(*Front.Window(), nullptr));
    form.Button2.Click();
  }
  if (App.RunOver()) {
    // Set before the About box opens, so a Review that runs while the box is up returns at once.
    Ended = true;
    Glance.stop();
    ExitCode = ExitStatusOf(App.Outcome());
    Save("4-complete.png", GrabWindows(*Front.Window(), nullptr));
    // The About box last; closing it ends the tour.
    form.About1.Click();
    form.Close();
  }
}

void ScreenshotTour::GaugeChanged() {
  const Gauge& gauge = App.Form().Gauge1;
  // With a maximum of 75, progress 37 is too early (74) and 38 takes the picture (76). Without the
  // check for a maximum of 0, an unused gauge would pass as half full.
  if (UploadShot || !gauge.Visible() || gauge.MaxValue() <= 0 || gauge.Progress() * 2 < gauge.MaxValue()) return;
  UploadShot = true;
  Save("3-uploading.png", GrabWindows(*Front.Window(), nullptr));
}

void ScreenshotTour::ModalShown(QWidget& box) {
  // Tested before the general message box case, which would match this box too.
  if (qobject_cast<QMessageBox*>(&box) && App.Outcome().Refused) {
    // "Incorrect flash utility for modem.": the program closes itself after the box.
    Save("refused.png", box.grab().toImage());
    Ended = true;
    ExitCode = ExitRefused;
    box.close();
    return;
  }
  if (qobject_cast<QMessageBox*>(&box)) {
    // An error box: keep its picture and end the program.
    Save("error.png", box.grab().toImage());
    Ended = true;
    ExitCode = ExitRunTimeError;
    box.close();
    App.Form().Close();
    return;
  }
  Save("5-about.png", box.grab().toImage());
  box.close();
}
