#pragma once
// The main window's model: every control of the form with its caption, position, colour, font and
// start state, the components it owns (timer, serial port, file transfer, media player), and the
// handlers of its buttons, check boxes and menu. It shows the port rows and the event log to the
// steps through their narrow interfaces, and owns the searching popup while it is up.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "session/event_log.h"
#include "session/flash_session.h"
#include "session/port_rows.h"
#include "state/flash_context.h"
#include "messages/message_catalog.h"
#include "messages/own_text.h"
#include "platform/loop/event_loop.h"
#include "platform/loop/timer.h"
#include "platform/media_player.h"
#include "platform/serial/ascii_protocol.h"
#include "platform/serial/com_port.h"
#include "platform/serial/serial_device.h"
#include "ui/controls.h"
#include "ui/front_end.h"

class TForm2;  // the search popup

class TForm1 final : public PortRows, public EventLog {
 public:
  static constexpr int ClientWidth = 492;
  static constexpr int ClientHeight = 418;
  static constexpr int HeartbeatMs = 200;
  // The form stores its caption with two trailing blanks; the title bar, the application's
  // task-bar button and the error boxes show them too.
  static constexpr const char* WindowCaption = "Pelmora 56K Strata Modem Upgrade Program  ";
  // The header of the port rows' modem-type column in an Italian build.
  static constexpr const char* ItalianModemTypeCaption = "Tipi Di Modem Installato";

  TForm1(FlashContext& ctx, EventLoop& loop, SerialDeviceFactory& devices, FrontEnd& frontEnd);
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  FlashContext& Ctx;
  EventLoop& Loop;
  FrontEnd& Front;

  Panel Panel1{"Panel1", {8, 8, 475, 149}};  // the port list
  Label Label5{"Label5", {8, 16, 0, 0}};  // "Port" header
  Label Label6{"Label6", {72, 16, 0, 0}};  // "Modem Type Installed" header
  Label Label7{"Label7", {420, 20, 0, 0}};  // "Flash" header over the tick boxes
  Label Label1{"Label1", {8, 44, 0, 0}};  // "COM1".."COM4", one a row
  Label Label2{"Label2", {8, 68, 0, 0}};
  Label Label3{"Label3", {8, 92, 0, 0}};
  Label Label4{"Label4", {8, 116, 0, 0}};
  Edit Edit1{"Edit1", {66, 40, 331, 21}};  // what was found on COM1..COM4
  Edit Edit2{"Edit2", {66, 64, 331, 21}};
  Edit Edit3{"Edit3", {66, 88, 331, 21}};
  Edit Edit4{"Edit4", {66, 112, 331, 21}};
  CheckBox CheckBox1{"CheckBox1", {428, 40, 17, 17}};  // tick: flash COM1..COM4
  CheckBox CheckBox2{"CheckBox2", {428, 64, 17, 17}};
  CheckBox CheckBox3{"CheckBox3", {428, 88, 17, 17}};
  CheckBox CheckBox4{"CheckBox4", {428, 116, 17, 17}};
  Panel ProgressPanel{"Panel2", {8, 164, 475, 49}};  // the progress area
  Label Label9{"Label9", {8, 18, 0, 0}};  // "Flash Progress:"
  Gauge Gauge1{"Gauge1", {90, 14, 371, 22}};  // the upload progress bar
  Label Label11{"Label11", {8, 18, 0, 0}};  // in place of the two: why the window is empty, while it is
  Panel EventPanel{"Panel3", {8, 220, 475, 161}};  // the event area
  Label Label10{"Label10", {184, 14, 0, 0}};  // "System events:"
  Memo Memo1{"Memo1", {8, 44, 457, 105}};  // the event log
  Button Button4{"Button4", {119, 388, 75, 25}};  // "&Start Over"
  Button Button2{"Button2", {206, 388, 75, 25}};  // "&FLASH!"
  Button Button1{"Button1", {293, 388, 75, 25}};  // "&Quit" (Escape presses it)
  MenuItem File1{"File1", {}};  // "E&xit"
  MenuItem About1{"About1", {}};  // "&About"

  TTimer Timer1;  // the 200 ms heartbeat that runs the steps
  ComPort ApdComPort1;  // the serial port
  AsciiProtocol ApdProtocol1;  // the file transfer that uploads the HEX text
  std::unique_ptr<MediaPlayer> MediaPlayer1;  // plays the incorrect-utility sound

  // What the steps work on: the state record, the loop, the serial port, and this window's log
  // and port rows.
  FlashSession Session{Ctx, Loop, ApdComPort1, *this, *this};

  // Row n (1..4) of the port list; any other number is a range-check error.
  Edit& EditOf(int n);
  CheckBox& CheckBoxOf(int n);
  // The number of the last ticked port row, or 0 when none is ticked.
  int CheckedPort() const;
  // PortRows: row n's modem text and tick.
  void SetRowText(int n, const std::string& text) override { EditOf(n).SetText(text); }
  void SetRowChecked(int n, bool checked) override { CheckBoxOf(n).SetChecked(checked); }
  // The captions that depend on the build's language (read from the payload at start-up).
  void ShowLanguageCaptions();

  // Handlers.
  void FormShow();
  void CheckBox1Click() { CheckBoxClick(1); }
  void CheckBox2Click() { CheckBoxClick(2); }
  void CheckBox3Click() { CheckBoxClick(3); }
  void CheckBox4Click() { CheckBoxClick(4); }
  void UpdateFlashButton();
  void Button1Click();  // &Quit
  void Button2Click();  // &FLASH!
  void Button4Click();  // &Start Over
  void File1Click();    // E&xit
  void About1Click();   // &About
  // The Escape key: presses the form's cancel button ("&Quit"), which acts only while enabled.
  void EscapePressed();

  // The searching popup, owned by this window; null when it is not up.
  void CreateSearchPopup();
  void DestroySearchPopup();
  TForm2* SearchPopup() const { return Popup.get(); }

  // Asked before "E&xit", "&Quit", Escape or the close box stop a flash half done.
  static constexpr const char* StopFlashQuestion =
      TrLater("A flash is in progress. Stopping now leaves the modem in its boot loader until the utility runs "
              "again. Stop anyway?");
  // Said in the progress area when the user would not open a firmware file: the window stays empty.
  static constexpr const char* NoFirmwareStatus =
      TrLater("Nothing to flash: no firmware file is open. Click Start Over to open one.");
  // Set from the first flash-mode entry of a run until the run ends: closing asks first.
  bool AskBeforeClosing = false;
  // Runs when the user has chosen to stop a flash, before the window closes: the run's own tidying.
  std::function<void()> OnStopFlash;
  // Frees what a run holds (the port, the temporary files); the window runs it as it closes.
  // Unset, closing closes the port alone.
  std::function<void()> OnReleaseRun;
  // The user asks to close the window: while a flash is on, only after a "Yes" to the question.
  // Returns whether the window closed.
  bool RequestClose();
  // Closing the main window ends the program; the components go with it, releasing the port.
  void Close();
  bool Closed() const { return IsClosed; }

  // The message of id in the run's language.
  std::string Msg(MessageId id) const { return LookupMessage(id, Ctx.LanguageIndex); }
  void Log(const std::string& line) { Memo1.Add(line); }
  void Log(MessageId id) { Memo1.Add(Msg(id), id); }
  void AddLine(const std::string& line, std::optional<MessageId> catalogueId) override { Memo1.Add(line, catalogueId); }

 private:
  void CheckBoxClick(int n);

  std::unique_ptr<TForm2> Popup;
  bool IsClosed = false;
  bool Asking = false;
};
