#pragma once
// The window front end: draws TForm1, the searching popup and the About box with Qt Widgets, shows
// the message and error boxes, plays the sound, and ends the program when the main window closes.
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontends/qt/search_popup.h"
#include "frontends/window_front_end.h"
#include "platform/loop/event_loop.h"

class MainWindow;
struct PortOpenFailure;
struct ProbeOutcome;
class QDialog;
class QWidget;
class TForm1;

class QtFrontEnd : public WindowFrontEnd {
 public:
  explicit QtFrontEnd(EventLoop& loop);
  ~QtFrontEnd() override;
  QtFrontEnd(const QtFrontEnd&) = delete;
  QtFrontEnd& operator=(const QtFrontEnd&) = delete;

  // Builds the main window over the form's models; call once, after the form exists.
  void Attach(TForm1& form) override;
  // Shows the main window centred on the screen.
  void ShowMainWindow() override;

  // The device behind each row, for the rows' tooltips; empty for a row without one.
  void ShowPortPaths(const std::array<std::string, 4>& paths) override;
  // A port's probe is done: its tooltip gives the path and, when opening failed, why.
  void PortProbed(const ProbeOutcome& outcome) override;
  // The search found no modem: when ports were refused (permission, in use), the run's verdict box
  // lists them with their reasons above the verdict.
  void SearchFoundNothing(const std::vector<PortOpenFailure>& failures, const std::string& otherPorts = "") override;

  MainWindow* Window() const { return Main.get(); }
  SearchPopup* Popup() const { return PopupView; }

  // The no-firmware box's button that goes on to the file dialog.
  static constexpr const char* OpenFirmwareCaption = "Open firmware file...";

  // Runs with every modal box just after it has opened (tests and the screenshot tour look at it
  // and close it from here).
  std::function<void(QWidget& box)> OnModalShown;
  // Makes the player of the incorrect-utility sound; without one the sound is silent.
  std::function<std::unique_ptr<MediaPlayer>()> MakeMediaPlayer;

  void ShowMessageBox(const std::string& text, MessageIcon icon) override;
  bool AskYesNo(const std::string& question) override;
  void ShowAboutBox(TAboutBox& box) override;
  FirmwareOffer OfferFirmwareFile(const std::string& text, std::string& path) override;
  std::unique_ptr<MediaPlayer> CreateMediaPlayer() override;
  void PopupShown(TForm2& popup) override;
  void PopupDestroyed(TForm2& popup) override;
  void MainWindowClosed() override;
  bool ShowsVerdicts() const override { return true; }
  void ShowVerdict(const std::string& verdict) override;
  std::string PortDevice(int n) const override;

 private:
  void ShowErrorBox(const std::string& text);
  void RunModal(QDialog& box);
  void SetRowTip(int n, const std::string& tip);

  EventLoop& Loop;
  std::unique_ptr<MainWindow> Main;
  QPointer<SearchPopup> PopupView;  // owned by the main window
  std::array<std::string, 4> PortPaths;
  std::string SearchNotice;  // what the verdict box says of the refused ports first
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};
