#include "frontends/win32/win32_front_end.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>

#include "frontends/console/error_text.h"
#include "frontends/win32/about_box.h"
#include "frontends/win32/form_style.h"
#include "frontends/win32/main_frame.h"
#include "frontends/win32/search_popup.h"
#include "frontends/win32/wave_player.h"
#include "messages/own_text.h"
#include "messages/text_encoding.h"
#include "modem/port_probe.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_event_loop.h"
#include "ui/flash1.h"

namespace {

// The front end whose box is up on this thread; the hook and the timer below have no other way
// to find it.
thread_local Win32FrontEnd* CurrentFrontEnd = nullptr;

// The standard message dialog's captions for its kinds of box.
const wchar_t* CaptionOf(MessageIcon icon) { return icon == MessageIcon::Error ? L"Error" : L"Information"; }

std::string PathTip(const std::string& path) { return path.empty() ? "no device" : path; }

std::wstring Wide(const std::string& errorText) { return Utf8ToWide(ErrorTextToUtf8(errorText)); }

using TaskDialogIndirectCall = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// TaskDialogIndirect is in comctl32 6 alone, which the program's manifest asks for; a process
// without it gets the plain message box.
TaskDialogIndirectCall TaskDialogEntry() {
  HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
  if (comctl == nullptr) return nullptr;
  return reinterpret_cast<TaskDialogIndirectCall>(
      reinterpret_cast<void*>(GetProcAddress(comctl, "TaskDialogIndirect")));
}

// Escape reaches a task dialog as the dialog manager's IDCANCEL; Wine's task dialog takes that only
// from a Cancel button, and answers only the close box without one. Made the close box, Escape
// cancels on both.
LRESULT CALLBACK CancelIsClose(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && lParam == 0) {
    return SendMessageW(window, WM_CLOSE, 0, 0);
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

// A task dialog sizes its own buttons, and Wine's leaves a long caption too little room: the button
// grows to the left, into the free row, until its caption fits with a margin of two characters.
void FitButtonCaption(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (button == nullptr) return;
  const int n = GetWindowTextLengthW(button);
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  GetWindowTextW(button, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(n));
  HDC dc = GetDC(button);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)));
  RECT needed{};
  DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_SINGLELINE);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(button, dc);
  RECT at;
  GetWindowRect(button, &at);
  MapWindowPoints(HWND_DESKTOP, GetParent(button), reinterpret_cast<POINT*>(&at), 2);
  const int width = needed.right + 4 * metrics.tmAveCharWidth;
  if (at.right - at.left >= width) return;
  const int left = std::max<int>(metrics.tmAveCharWidth, at.right - width);
  SetWindowPos(button, nullptr, left, at.top, at.right - left, at.bottom - at.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// lpCallbackData: the id of a button whose caption must fit, 0 for none.
HRESULT CALLBACK TaskDialogEvents(HWND window, UINT notification, WPARAM, LPARAM, LONG_PTR fitButton) {
  if (notification == TDN_CREATED) {
    SetWindowSubclass(window, CancelIsClose, 1, 0);
    if (fitButton != 0) FitButtonCaption(window, static_cast<int>(fitButton));
  }
  return S_OK;
}

bool TakesDialogKeys(HWND window) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  return lstrcmpW(name, L"#32770") == 0 || (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) != 0;
}

}  // namespace

// While a box runs a modal loop of the system's (MessageBoxW, TaskDialogIndirect, the file
// dialog), a thread timer keeps the program's own loop going, so the serial line, an upload and
// the heartbeat go on as they do under the framework's modal boxes; a hook notes the box.
class Win32FrontEnd::ModalScope {
 public:
  explicit ModalScope(Win32FrontEnd& front)
      : Front(front), Before(CurrentFrontEnd), BeforeModal(front.Modal), BeforeReported(front.Reported) {
    CurrentFrontEnd = &front;
    front.Modal = nullptr;
    front.Reported = false;
    Hook = SetWindowsHookExW(WH_CBT, Watch, nullptr, GetCurrentThreadId());
    Timer = SetTimer(nullptr, 0, 10, Pump);
  }
  ~ModalScope() {
    if (Timer != 0) KillTimer(nullptr, Timer);
    if (Hook != nullptr) UnhookWindowsHookEx(Hook);
    Front.Modal = BeforeModal;
    Front.Reported = BeforeReported;
    CurrentFrontEnd = Before;
  }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  static LRESULT CALLBACK Watch(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && CurrentFrontEnd != nullptr) CurrentFrontEnd->NoteModal(reinterpret_cast<HWND>(wParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  static void CALLBACK Pump(HWND, UINT, UINT_PTR, DWORD) {
    if (CurrentFrontEnd != nullptr) CurrentFrontEnd->PumpWhileModal();
  }

  Win32FrontEnd& Front;
  Win32FrontEnd* Before;
  HWND BeforeModal;
  bool BeforeReported;
  HHOOK Hook = nullptr;
  UINT_PTR Timer = 0;
};

Win32FrontEnd::Win32FrontEnd(EventLoop& loop, Win32EventLoop* messages) : Loop(loop), Messages(messages) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  Loop.ErrorBox = [this](const std::string& text) { ShowErrorBox(text); };
  Loop.FaultBox = [this](const std::string& what) { ShowErrorBox(InternalErrorText(ErrorTextToUtf8(what))); };
  if (Messages != nullptr) {
    // Tab, Escape, Enter and the mnemonics of the active window, as the dialog manager does them.
    Messages->FilterMessage = [](void* message) {
      HWND active = GetActiveWindow();
      if (active == nullptr || !TakesDialogKeys(active)) return false;
      return IsDialogMessageW(active, static_cast<MSG*>(message)) != FALSE;
    };
  }
}

Win32FrontEnd::~Win32FrontEnd() {
  *Alive = false;
  if (Messages != nullptr) Messages->FilterMessage = nullptr;
  Loop.ErrorBox = nullptr;
  Loop.FaultBox = nullptr;
  PopupView.reset();
  Main.reset();
}

HWND Win32FrontEnd::Owner() const { return Main ? Main->Window() : nullptr; }

void Win32FrontEnd::NoteModal(HWND box) {
  if (box == Owner() || (PopupView && box == PopupView->Window())) return;
  if (Modal == nullptr) Modal = box;
}

void Win32FrontEnd::PumpWhileModal() {
  if (Modal != nullptr && !Reported && OnModalShown) {
    Reported = true;
    OnModalShown(Modal);
  }
  if (Pumping > 0) return;
  ++Pumping;
  Loop.ProcessMessages();
  --Pumping;
}

void Win32FrontEnd::Attach(TForm1& form) {
  Main = std::make_unique<MainFrame>(form, Loop);
  // Logoff or shutdown: as "E&xit" without the question; closing lets go of the port and files.
  Main->OnEndSession = [&form, this] {
    form.Close();
    Loop.Quit();
  };
}

void Win32FrontEnd::ShowMainWindow() {
  if (Main) Main->Show();
}

void Win32FrontEnd::SetRowTip(int n, const std::string& tip) {
  if (Main) Main->SetRowTip(n, ErrorTextToUtf8(tip));
}

void Win32FrontEnd::ShowPortPaths(const std::array<std::string, 4>& paths) {
  PortPaths = paths;
  for (int n = 1; n <= 4; ++n) SetRowTip(n, PathTip(PortPaths[static_cast<std::size_t>(n - 1)]));
}

void Win32FrontEnd::PortProbed(const ProbeOutcome& outcome) {
  const PortOpenFailure* failure = outcome.OpenFailure ? &*outcome.OpenFailure : nullptr;
  const int n = failure != nullptr ? failure->ComNumber : 0;
  if (failure == nullptr || n < 1 || n > 4) return;
  const std::string& path = PortPaths[static_cast<std::size_t>(n - 1)];
  SetRowTip(n, path.empty() ? PathTip(path) : path + "\n" + SpokenReason(*failure, TextLanguage()));
}

void Win32FrontEnd::SearchFoundNothing(const std::vector<PortOpenFailure>& failures, const std::string& otherPorts) {
  std::string list;
  for (const PortOpenFailure& f : failures) {
    if (RefusedPort(f)) list += "COM" + std::to_string(f.ComNumber) + " (" + f.Path + "): " + SpokenReason(f, TextLanguage()) + "\n";
  }
  if (list.empty() && otherPorts.empty()) return;
  // A USB adapter usually gets COM5 or higher, which the search does not look at.
  SearchNotice =
      list.empty() ? Cp1252ToUtf8(Tr("No modem was found on COM1 to COM4."))
                   : Fill(Cp1252ToUtf8(Tr("No modem was found, and these ports could not be searched:\n\n{1}\nA port "
                                          "another program holds is free once that program has closed it.")),
                          {list});
  if (!otherPorts.empty()) SearchNotice += "\n\n" + otherPorts;
}

std::string Win32FrontEnd::PortDevice(int n) const {
  return n >= 1 && n <= 4 ? PortPaths[static_cast<std::size_t>(n - 1)] : "";
}

void Win32FrontEnd::ShowVerdict(const std::string& verdict) {
  const std::string text = SearchNotice.empty() ? verdict : SearchNotice + "\n\n" + verdict;
  SearchNotice.clear();
  // After the run's last log line, once the step that ended it has returned.
  Loop.Post([this, alive = std::weak_ptr<bool>(Alive), text] {
    if (!alive.expired() && *alive.lock()) {
      ShowBox(Wide(text), FromCp1252(TForm1::WindowCaption), MB_OK | MB_ICONWARNING);
    }
  });
}

int Win32FrontEnd::ShowBox(const std::wstring& text, const std::wstring& caption, UINT type) {
  ModalScope scope(*this);
  return MessageBoxW(Owner(), text.c_str(), caption.c_str(), type);
}

void Win32FrontEnd::ShowMessageBox(const std::string& text, MessageIcon icon) {
  ShowBox(FromCp1252(text), CaptionOf(icon), MB_OK | (icon == MessageIcon::Error ? MB_ICONERROR : MB_ICONINFORMATION));
}

void Win32FrontEnd::ShowErrorBox(const std::string& text) {
  // The framework's error box: the application title as caption, the error's text, OK.
  ShowBox(Wide(text), FromCp1252(TForm1::WindowCaption), MB_OK | MB_ICONERROR);
}

bool Win32FrontEnd::AskYesNo(const std::string& question) {
  const std::wstring text = FromCp1252(question);
  const std::wstring caption = FromCp1252(TForm1::WindowCaption);
  if (TaskDialogIndirectCall taskDialog = TaskDialogEntry()) {
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = Owner();
    // Escape and the close box answer as Cancel would, which is "No" here.
    // A task dialog has no stock question icon: the system's own one, as the message box shows.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW | TDF_USE_HICON_MAIN;
    config.dwCommonButtons = TDCBF_YES_BUTTON | TDCBF_NO_BUTTON;
    config.pszWindowTitle = caption.c_str();
    config.hMainIcon = LoadIconW(nullptr, IDI_QUESTION);
    config.pszContent = text.c_str();
    config.nDefaultButton = IDNO;
    config.pfCallback = TaskDialogEvents;
    int pressed = 0;
    HRESULT result;
    {
      ModalScope scope(*this);
      result = taskDialog(&config, &pressed, nullptr, nullptr);
    }
    if (SUCCEEDED(result)) return pressed == IDYES;
  }
  // MB_YESNO has no Cancel, so Escape does nothing there; "No" is still the default.
  return ShowBox(text, caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void Win32FrontEnd::ShowAboutBox(TAboutBox& box) {
  AboutBoxView view(box, Loop, Owner());
  view.RunModal([this](HWND shown) {
    if (OnModalShown) OnModalShown(shown);
  });
}

FirmwareOffer Win32FrontEnd::OfferFirmwareFile(const std::string& text, std::string& path) {
  const std::wstring content =
      Wide(ErrorTextToUtf8(text) + "\n\n" +
           Cp1252ToUtf8(Tr("Open a flash utility built for your modem to flash with its firmware.")));
  const std::wstring caption = FromCp1252(TForm1::WindowCaption);
  constexpr int OpenButton = 100;
  bool open = false;
  if (TaskDialogIndirectCall taskDialog = TaskDialogEntry()) {
    const TASKDIALOG_BUTTON buttons[] = {{OpenButton, OpenFirmwareCaption}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = Owner();
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
    config.pszWindowTitle = caption.c_str();
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszContent = content.c_str();
    config.cButtons = 1;
    config.pButtons = buttons;
    config.nDefaultButton = OpenButton;
    config.pfCallback = TaskDialogEvents;
    config.lpCallbackData = OpenButton;
    int pressed = 0;
    HRESULT result;
    {
      ModalScope scope(*this);
      result = taskDialog(&config, &pressed, nullptr, nullptr);
    }
    if (FAILED(result)) {
      open = ShowBox(content, caption, MB_OKCANCEL | MB_ICONWARNING) == IDOK;
    } else {
      open = pressed == OpenButton;
    }
  } else {
    open = ShowBox(content, caption, MB_OKCANCEL | MB_ICONWARNING) == IDOK;
  }
  if (!open) return FirmwareOffer::Cancelled;
  // Any file: a utility's name says nothing of the payload at its end.
  std::wstring chosen(32768, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = Owner();
  dialog.lpstrFilter = L"Flash utilities (*.exe)\0*.exe\0All files (*.*)\0*.*\0";
  dialog.nFilterIndex = 2;
  dialog.lpstrFile = chosen.data();
  dialog.nMaxFile = static_cast<DWORD>(chosen.size());
  const std::wstring title = FromCp1252(Tr("Open firmware file"));
  dialog.lpstrTitle = title.c_str();
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_EXPLORER;
  BOOL picked;
  {
    ModalScope scope(*this);
    picked = GetOpenFileNameW(&dialog);
  }
  if (!picked) return FirmwareOffer::Cancelled;
  chosen.resize(wcslen(chosen.c_str()));
  if (chosen.empty()) return FirmwareOffer::Cancelled;
  path = WideToUtf8(chosen);
  return FirmwareOffer::Chosen;
}

std::unique_ptr<MediaPlayer> Win32FrontEnd::CreateMediaPlayer() { return std::make_unique<WavePlayer>(); }

void Win32FrontEnd::PopupShown(TForm2& popup) {
  PopupView.reset();
  PopupView = std::make_unique<SearchPopupView>(popup, Loop, Owner());
}

void Win32FrontEnd::PopupDestroyed(TForm2&) { PopupView.reset(); }

void Win32FrontEnd::MainWindowClosed() {
  if (Main) ShowWindow(Main->Window(), SW_HIDE);
  Loop.Quit();
}
