#pragma once
// The window front end: draws TForm1, the searching popup and the About box with Qt Widgets, shows
// the message and error boxes, plays the sound, and ends the program when the main window closes.
#include <QPointer>

#include <functional>
#include <memory>

#include "frontends/qt/search_popup.h"
#include "platform/event_loop.h"
#include "ui/front_end.h"

class MainWindow;
class QDialog;
class QWidget;
class TForm1;

class QtFrontEnd : public FrontEnd {
 public:
  explicit QtFrontEnd(EventLoop& loop);
  ~QtFrontEnd() override;
  QtFrontEnd(const QtFrontEnd&) = delete;
  QtFrontEnd& operator=(const QtFrontEnd&) = delete;

  // Builds the main window over the form's models; call once, after the form exists.
  void Attach(TForm1& form);
  // Shows the main window centred on the screen.
  void ShowMainWindow();

  MainWindow* Window() const { return Main.get(); }
  SearchPopup* Popup() const { return PopupView; }

  // Runs with every modal box just after it has opened (tests and the screenshot tour look at it
  // and close it from here).
  std::function<void(QWidget& box)> OnModalShown;

  void ShowMessageBox(const std::string& text, MessageIcon icon) override;
  bool AskYesNo(const std::string& question) override;
  void ShowAboutBox(TAboutBox& box) override;
  std::unique_ptr<MediaPlayer> CreateMediaPlayer() override;
  void PopupShown(TForm2& popup) override;
  void PopupDestroyed(TForm2& popup) override;
  void MainWindowClosed() override;

 private:
  void ShowErrorBox(const std::string& text);
  void RunModal(QDialog& box);

  EventLoop& Loop;
  std::unique_ptr<MainWindow> Main;
  QPointer<SearchPopup> PopupView;  // owned by the main window
};
