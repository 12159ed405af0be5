#pragma once
// The window front end on Windows: draws TForm1, the searching popup and the About box with
// Windows' own controls, shows the message and error boxes, asks the close question, plays the
// sound, and ends the program when the main window closes.
#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontends/window_front_end.h"
#include "platform/loop/event_loop.h"

class MainFrame;
class SearchPopupView;
class TForm1;
class Win32EventLoop;
struct PortOpenFailure;
struct ProbeOutcome;

class Win32FrontEnd : public WindowFrontEnd {
 public:
  // loop: the program's loop; when it is a Win32EventLoop, the front end gives it the window's
  // keyboard interface (IsDialogMessage).
  Win32FrontEnd(EventLoop& loop, Win32EventLoop* messages);
  ~Win32FrontEnd() override;
  Win32FrontEnd(const Win32FrontEnd&) = delete;
  Win32FrontEnd& operator=(const Win32FrontEnd&) = delete;

  // Builds the main window over the form's models; call once, after the form exists.
  void Attach(TForm1& form) override;
  // Shows the main window centred on the screen.
  void ShowMainWindow() override;

  // The port behind each row, for the rows' tooltips; empty for a row without one.
  void ShowPortPaths(const std::array<std::string, 4>& paths) override;
  // A port's probe is done: its tooltip gives the port and, when opening failed, why.
  void PortProbed(const ProbeOutcome& outcome) override;
  // The search found no modem: when ports were refused (in use, no access), the run's verdict box
  // lists them with their reasons above the verdict; when the machine has COM ports past the four
  // searched, the box names them too (otherPorts, "" when there are none).
  void SearchFoundNothing(const std::vector<PortOpenFailure>& failures, const std::string& otherPorts = "") override;

  MainFrame* Window() const { return Main.get(); }
  SearchPopupView* Popup() const { return PopupView.get(); }

  // The no-firmware box's button that goes on to the file dialog.
  static constexpr const wchar_t* OpenFirmwareCaption = L"Open firmware file...";

  // Runs with every modal box (a message box, the question, the About box, the file dialog) once
  // it is up, inside its modal loop: tests and the screenshot tour look at it and close it.
  std::function<void(HWND box)> OnModalShown;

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

  // The modal box up now, null when none (set while a box runs its own loop).
  HWND ModalBox() const { return Modal; }
  void NoteModal(HWND box);
  void PumpWhileModal();

 private:
  class ModalScope;
  void ShowErrorBox(const std::string& text);
  int ShowBox(const std::wstring& text, const std::wstring& caption, UINT type);
  void SetRowTip(int n, const std::string& tip);
  HWND Owner() const;

  EventLoop& Loop;
  Win32EventLoop* Messages;
  std::unique_ptr<MainFrame> Main;
  std::unique_ptr<SearchPopupView> PopupView;
  std::array<std::string, 4> PortPaths;
  std::string SearchNotice;  // what the verdict box says of the searched ports first
  HWND Modal = nullptr;
  bool Reported = false;
  int Pumping = 0;
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};
