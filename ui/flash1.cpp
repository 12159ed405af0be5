/*
 * Sets up the main window's controls and turns clicks into changes of the shared Ctx and of
 * Timer1. The flash and start over buttons do no flashing themselves: they put Ctx in the right
 * state and enable the timer. Quit, Exit and Escape all lead to RequestClose, which may ask the
 * user first, and then to Close, which shuts the window down once.
 */
#include "ui/flash1.h"

#include "platform/exceptions.h"
#include "ui/about1.h"
#include "ui/plswait.h"

TForm1::TForm1(FlashContext& ctx, EventLoop& loop, SerialDeviceFactory& devices, FrontEnd& frontEnd)
    : Ctx(ctx),
      Loop(loop),
      Front(frontEnd),
      Timer1(loop, HeartbeatMs, true),
      ApdComPort1(loop, devices),
      ApdProtocol1(loop, ApdComPort1),
      MediaPlayer1(frontEnd.CreateMediaPlayer()) {
  Label5.SetCaption("Port");
  Label5.Font.FontColor = Color::Navy;
  Label6.SetCaption("Modem Type Installed");
  Label6.Font.FontColor = Color::Maroon;
  Label7.SetCaption("Flash");
  Label7.Font.FontColor = Color::Purple;
  Label* portLabels[] = {&Label1, &Label2, &Label3, &Label4};
  for (int n = 1; n <= 4; ++n) {
    portLabels[n - 1]->SetCaption("COM" + std::to_string(n));
    portLabels[n - 1]->Font.FontColor = Color::Navy;
    EditOf(n).SetEnabled(false);
    EditOf(n).Font.FontColor = Color::Maroon;
    CheckBoxOf(n).SetEnabled(false);
  }
  CheckBox1.OnClick = [this] { CheckBox1Click(); };
  CheckBox2.OnClick = [this] { CheckBox2Click(); };
  CheckBox3.OnClick = [this] { CheckBox3Click(); };
  CheckBox4.OnClick = [this] { CheckBox4Click(); };

  Label9.SetCaption("Flash Progress:");
  Label9.SetVisible(false);
  Gauge1.SetVisible(false);
  Gauge1.SetProgress(0);
  Label11.SetVisible(false);

  Label10.SetCaption("System events:");
  Label10.Font = {Color::Blue, true, false, -13};

  Button4.SetCaption("&Start Over");
  Button4.SetEnabled(false);
  Button4.OnClick = [this] { Button4Click(); };
  Button2.SetCaption("&FLASH!");
  Button2.Font.Bold = true;
  Button2.SetEnabled(false);
  Button2.OnClick = [this] { Button2Click(); };
  Button1.SetCaption("&Quit");
  Button1.IsCancel = true;
  Button1.OnClick = [this] { Button1Click(); };

  File1.SetCaption("E&xit");
  File1.OnClick = [this] { File1Click(); };
  About1.SetCaption("&About");
  About1.OnClick = [this] { About1Click(); };
}

TForm1::~TForm1() = default;

// Rows count from 1, as the COM names do, so the range check comes before the index n - 1.
Edit& TForm1::EditOf(int n) {
  Edit* edits[] = {&Edit1, &Edit2, &Edit3, &Edit4};
  if (n < 1 || n > 4) ThrowRangeError(n, 1, 4, "port row");
  return *edits[n - 1];
}

CheckBox& TForm1::CheckBoxOf(int n) {
  CheckBox* boxes[] = {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4};
  if (n < 1 || n > 4) ThrowRangeError(n, 1, 4, "port row");
  return *boxes[n - 1];
}

// Returns 0 when no box is checked, and the highest row if several are for a moment while
// CheckBoxClick clears the others.
int TForm1::CheckedPort() const {
  const CheckBox* boxes[] = {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4};
  int port = 0;
  for (int n = 1; n <= 4; ++n) {
    if (boxes[n - 1]->Checked()) port = n;
  }
  return port;
}

void TForm1::ShowLanguageCaptions() {
  if (Ctx.LanguageIndex == LanguageIndexOf("it")) Label6.SetCaption(ItalianModemTypeCaption);
}

void TForm1::FormShow() { Ctx.ResetOnShow(); }

// Clearing another box runs that box's OnClick as well; a call for an unchecked box skips the
// loop, so the chain ends there. With COM1 checked, checking COM3 clears COM1 and CheckedPort
// gives 3.
void TForm1::CheckBoxClick(int n) {
  if (CheckBoxOf(n).Checked()) {
    for (int other = 1; other <= 4; ++other) {
      if (other != n) CheckBoxOf(other).SetChecked(false);
    }
  }
  UpdateFlashButton();
}

void TForm1::UpdateFlashButton() {
  // Relies on the order of FlashStep: a port can be flashed only once the step is past ProbeCom4.
  Button2.SetEnabled(CheckedPort() != 0 && Ctx.Step > FlashStep::ProbeCom4);
}

void TForm1::Button1Click() {
  // When a question is due the port stays open, since the user may answer no and the run goes on.
  if (!AskBeforeClosing) ApdComPort1.SetOpen(false);
  RequestClose();
}

void TForm1::Button2Click() {
  Ctx.Step = FlashStep::StartFlashRun;
  Timer1.SetEnabled(true);
}

void TForm1::Button4Click() {
  Ctx.ResetOnStartOver();
  Timer1.SetEnabled(true);
  for (int n = 1; n <= 4; ++n) EditOf(n).SetText("");
  Memo1.Clear();
  Button2.SetEnabled(false);
  Button4.SetEnabled(false);
  for (int n = 1; n <= 4; ++n) {
    // Unchecking runs OnClick; with no box left checked, UpdateFlashButton keeps the flash button
    // disabled.
    CheckBoxOf(n).SetChecked(false);
    CheckBoxOf(n).SetEnabled(false);
  }
}

void TForm1::File1Click() { RequestClose(); }

void TForm1::About1Click() {
  // The box lives only for this call, so the front end must not hold on to it after ShowAboutBox
  // returns.
  TAboutBox box;
  Front.ShowAboutBox(box);
}

void TForm1::CreateSearchPopup() {
  Popup = std::make_unique<TForm2>();
  Front.PopupShown(*Popup);
}

void TForm1::DestroySearchPopup() {
  if (!Popup) return;
  // The front end is told while the popup still exists, so it can let go of it before it is freed.
  Front.PopupDestroyed(*Popup);
  Popup.reset();
}

// Returns true when the window is closed on return, false when the user declines or the question
// is already up.
bool TForm1::RequestClose() {
  if (IsClosed) return true;
  if (AskBeforeClosing) {
    // A second request while the question is up is the same request.
    if (Asking) return false;
    Asking = true;
    const bool stop = Front.AskYesNo(Tr(StopFlashQuestion));
    Asking = false;
    // The window may have closed, or the flash ended, while the question was up, so both flags are
    // read again after the answer.
    if (IsClosed) return true;
    if (!stop) return false;
    if (AskBeforeClosing && OnStopFlash) OnStopFlash();
  }
  Close();
  return true;
}

void TForm1::Close() {
  if (IsClosed) return;
  // Set before the callbacks run, so a Close called from one of them returns at once.
  IsClosed = true;
  Timer1.SetEnabled(false);
  DestroySearchPopup();
  if (OnReleaseRun) {
    OnReleaseRun();
  } else {
    ApdComPort1.SetOpen(false);
  }
  Front.MainWindowClosed();
}

void TForm1::EscapePressed() {
  for (Button* button : {&Button4, &Button2, &Button1}) {
    // Only Button1 is marked IsCancel here, so Escape acts as a click on Quit.
    if (button->IsCancel) button->Click();
  }
}
