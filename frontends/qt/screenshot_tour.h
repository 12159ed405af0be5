#pragma once
// A run in the window that takes its own pictures: the search with its popup, the modem found, a
// line lost in the middle of the boot upload with its error box and the window after it, a new
// start that finds the modem in its boot loader, "E&xit" pressed half way through the main upload
// with its question answered "No", the end of the run and the About box. It presses the buttons
// itself and then ends the program, so a script can show what the window looks like without
// anyone at the keyboard. Without a lost line, the pictures of it are simply not taken.
#include <QImage>
#include <QString>
#include <QTimer>

#include <memory>

#include "platform/loop/event_loop.h"

class FlashApplication;
class QtFrontEnd;
class QWidget;

class ScreenshotTour {
 public:
  ScreenshotTour(FlashApplication& app, QtFrontEnd& front, EventLoop& loop, QString dir);
  ~ScreenshotTour();
  ScreenshotTour(const ScreenshotTour&) = delete;
  ScreenshotTour& operator=(const ScreenshotTour&) = delete;

  // The headless exit status the last run would have had, or 4 when a second error box came up.
  int Status() const { return ExitCode; }

  // The main window as the screen shows it, with the popup or box over it while it is up.
  static QImage GrabWindows(QWidget& main, QWidget* popup);

 private:
  void Save(const QString& name, const QImage& image);
  void ReviewLater();
  void Review();
  void AfterLineLost();
  void GaugeChanged();
  void ModalShown(QWidget& box);

  FlashApplication& App;
  QtFrontEnd& Front;
  EventLoop& Loop;
  QString Dir;
  bool SearchShot = false;
  bool FoundShot = false;
  bool UploadShot = false;
  bool LineLost = false;
  bool AfterLineLostShot = false;
  bool StartOverDue = false;
  bool Ended = false;
  int ExitCode = 0;
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
  // Step 20 rests without a word in the log; a glance now and then finds it.
  QTimer Glance;
};
