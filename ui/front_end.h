#pragma once
// What the window models need from whichever front end shows them: modal boxes, sound, the
// searching popup coming and going, and the end of the program when the main window closes.
#include <memory>
#include <string>

#include "platform/media_player.h"

class TAboutBox;
class TForm2;

enum class MessageIcon { Error, Information };

// What came of offering the user a firmware file.
enum class FirmwareOffer {
  NotOffered,  // this front end cannot ask: the no-firmware stop stands
  Cancelled,
  Chosen,
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Modal, OK button only; returns when the user has closed it.
  virtual void ShowMessageBox(const std::string& text, MessageIcon icon) = 0;
  // Modal question with "Yes" and "No", "No" the default and the answer of Escape; true for "Yes".
  virtual bool AskYesNo(const std::string& question) = 0;
  // Modal; returns when the box is closed.
  virtual void ShowAboutBox(TAboutBox& box) = 0;
  virtual std::unique_ptr<MediaPlayer> CreateMediaPlayer() = 0;
  virtual void PopupShown(TForm2& popup) = 0;
  virtual void PopupDestroyed(TForm2& popup) = 0;
  // The program (or the file chosen last) carries no firmware: shows text and offers to open a
  // firmware file, any file with a payload at its end. Modal; sets path when one was chosen.
  virtual FirmwareOffer OfferFirmwareFile(const std::string& text, std::string& path) {
    (void)text;
    (void)path;
    return FirmwareOffer::NotOffered;
  }
  // The main window has closed: the program ends.
  virtual void MainWindowClosed() = 0;

  // A window says what became of the modem after every run that did not flash it: beneath the
  // text of the box that ended the run (the refusal, a run-time error), or in a box of its own at
  // the run's end (ShowVerdict). A headless run says it on a line of its own instead.
  virtual bool ShowsVerdicts() const { return false; }
  // The run ended by itself without flashing the modem and no box has said so: shows verdict once
  // the event that ended the run has returned.
  virtual void ShowVerdict(const std::string& verdict) { (void)verdict; }
  // The device row n's COM port stands for (n 1..4), for the verdict's words; "" when not known.
  virtual std::string PortDevice(int n) const {
    (void)n;
    return "";
  }
};
