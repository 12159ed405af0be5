/*
 * Carries out the program's requests to the user with Qt widgets: the main window, message boxes,
 * file choice, search popup and tips on the port rows. Attach creates the window, and until then
 * the calls that need it return early. What a port search could not do is gathered in SearchNotice
 * and shown together with the next verdict. Modal boxes pass through RunModal, which gives
 * OnModalShown a chance to act on them.
 */
#include "frontends/qt/qt_front_end.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "frontends/console/error_text.h"
#include "frontends/qt/about_dialog.h"
#include "frontends/qt/main_window.h"
#include "frontends/qt/qt_text.h"
#include "frontends/qt/search_popup.h"
#include "frontends/qt/window_placement.h"
#include "messages/own_text.h"
#include "messages/text_encoding.h"
#include "modem/port_probe.h"
#include "platform/exceptions.h"
#include "ui/flash1.h"

namespace {

// The captions the standard message dialog gives its kinds of box.
QString CaptionOf(MessageIcon icon) {
  return icon == MessageIcon::Error ? QStringLiteral("Error") : QStringLiteral("Information");
}

std::string PathTip(const std::string& path) { return path.empty() ? "no device" : path; }

}  // namespace

QtFrontEnd::QtFrontEnd(EventLoop& loop) : Loop(loop) {
  // Both handlers capture this object, so the destructor has to take them back.
  Loop.ErrorBox = [this](const std::string& text) { ShowErrorBox(text); };
  Loop.FaultBox = [this](const std::string& what) { ShowErrorBox(InternalErrorText(ErrorTextToUtf8(what))); };
}

// Clears Alive first, so a verdict still queued in the loop finds it may not touch this object,
// then removes the handlers that point here.
QtFrontEnd::~QtFrontEnd() {
  *Alive = false;
  Loop.ErrorBox = nullptr;
  Loop.FaultBox = nullptr;
}

void QtFrontEnd::SetRowTip(int n, const std::string& tip) {
  if (!Main) return;
  // The fields carry their models' names, so row 2 is looked up as "Edit2".
  auto* edit = Main->findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(n));
  if (edit != nullptr) edit->setToolTip(QString::fromStdString(ErrorTextToUtf8(tip)));
}

void QtFrontEnd::ShowPortPaths(const std::array<std::string, 4>& paths) {
  PortPaths = paths;
  // Rows count from 1 and the array from 0: row 3 shows PortPaths[2].
  for (int n = 1; n <= 4; ++n) SetRowTip(n, PathTip(PortPaths[static_cast<std::size_t>(n - 1)]));
}

void QtFrontEnd::PortProbed(const ProbeOutcome& outcome) {
  const PortOpenFailure* failure = outcome.OpenFailure ? &*outcome.OpenFailure : nullptr;
  const int n = failure != nullptr ? failure->ComNumber : 0;
  // A probe without an open failure, or one for a port outside the four rows, leaves the tips as
  // they are.
  if (failure == nullptr || n < 1 || n > 4) return;
  const std::string& path = PortPaths[static_cast<std::size_t>(n - 1)];
  // The path stands on the first line and the reason on the second; a row without a path keeps "no
  // device".
  SetRowTip(n, path.empty() ? PathTip(path) : path + "\n" + SpokenReason(*failure, TextLanguage()));
}

void QtFrontEnd::SearchFoundNothing(const std::vector<PortOpenFailure>& failures, const std::string& otherPorts) {
  std::string list;
  bool joinGroup = false;
  for (const PortOpenFailure& f : failures) {
    if (!RefusedPort(f)) continue;
    list += "COM" + std::to_string(f.ComNumber) + " (" + f.Path + "): " + SpokenReason(f, TextLanguage()) + "\n";
    // The group advice fits only a device its group may use; the others name their owner and mode.
    joinGroup = joinGroup || f.Reason.find("add your user to the") != std::string::npos;
  }
  // With no refused port and no other ports to name, no notice is set and the verdict stands
  // alone.
  if (list.empty() && otherPorts.empty()) return;
  // Kept for ShowVerdict, so the user gets one box instead of two. The group advice joins the list
  // when at least one refused port gave that reason; the phrase is looked for in Reason itself,
  // not in the wording for the user's language.
  SearchNotice =
      list.empty()
          ? Cp1252ToUtf8(Tr("No modem was found on COM1 to COM4."))
          : Fill(Cp1252ToUtf8(Tr("No modem was found, and these ports could not be searched:\n\n{1}")), {list}) + "\n" +
                (joinGroup ? Cp1252ToUtf8(Tr("A serial port opens only for members of the dialout group: add your user "
                                             "to it and log in again.")) +
                                 " "
                           : "") +
                Cp1252ToUtf8(Tr("A port another program holds is free once that program has closed it."));
  if (!otherPorts.empty()) SearchNotice += "\n\n" + otherPorts;
}

std::string QtFrontEnd::PortDevice(int n) const {
  // A number outside 1 to 4 gives the same empty answer as a row without a device.
  return n >= 1 && n <= 4 ? PortPaths[static_cast<std::size_t>(n - 1)] : "";
}

void QtFrontEnd::ShowVerdict(const std::string& verdict) {
  const std::string text = SearchNotice.empty() ? verdict : SearchNotice + "\n\n" + verdict;
  // Emptied once used, so a later verdict does not repeat the notice of an earlier search.
  SearchNotice.clear();
  // After the run's last log line, once the step that ended it has returned.
  Loop.Post([this, alive = std::weak_ptr<bool>(Alive), text] {
    // The posted step can run after this object is gone. The weak pointer does not prolong the
    // flag's life, and an expired or false flag means that neither Main nor this may be used.
    if (!alive.expired() && *alive.lock()) {
      QMessageBox box(QMessageBox::Warning, FromCp1252(TForm1::WindowCaption),
                      QString::fromStdString(ErrorTextToUtf8(text)), QMessageBox::Ok, Main.get());
      box.setTextFormat(Qt::PlainText);
      RunModal(box);
    }
  });
}

// Has to come before ShowMainWindow and the row tips, which do nothing without a window.
void QtFrontEnd::Attach(TForm1& form) { Main = std::make_unique<MainWindow>(form, Loop); }

void QtFrontEnd::ShowMainWindow() {
  if (!Main) return;
  Main->show();
  CentreOnScreen(Main.get());
  Main->raise();
  Main->activateWindow();
}

void QtFrontEnd::RunModal(QDialog& box) {
  if (OnModalShown) {
    QWidget* shown = &box;
    // exec blocks until the box closes, so the hook is queued beforehand and fires once the box's
    // own event loop runs. Tying the timer to the box drops the call if the box goes first.
    QTimer::singleShot(0, &box, [this, shown] {
      // Asked again because the hook may have been cleared since the timer was set.
      if (OnModalShown) OnModalShown(*shown);
    });
  }
  box.exec();
}

// Takes Windows-1252 text, while ShowErrorBox passes its text through ErrorTextToUtf8.
void QtFrontEnd::ShowMessageBox(const std::string& text, MessageIcon icon) {
  QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information, CaptionOf(icon),
                  FromCp1252(text), QMessageBox::Ok, Main.get());
  // Keeps text that looks like markup from being read as rich text.
  box.setTextFormat(Qt::PlainText);
  RunModal(box);
}

void QtFrontEnd::ShowErrorBox(const std::string& text) {
  // The framework's error box: the application title as caption, the error's text, OK.
  QMessageBox box(QMessageBox::Critical, FromCp1252(TForm1::WindowCaption), QString::fromStdString(ErrorTextToUtf8(text)),
                  QMessageBox::Ok, Main.get());
  box.setTextFormat(Qt::PlainText);
  RunModal(box);
}

bool QtFrontEnd::AskYesNo(const std::string& question) {
  QMessageBox box(QMessageBox::Question, FromCp1252(TForm1::WindowCaption), FromCp1252(question),
                  QMessageBox::Yes | QMessageBox::No, Main.get());
  box.setTextFormat(Qt::PlainText);
  // No is both the default and the escape choice, so a stray Enter, Esc or a closed box counts as
  // No.
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  RunModal(box);
  return box.clickedButton() == box.button(QMessageBox::Yes);
}

void QtFrontEnd::ShowAboutBox(TAboutBox& box) {
  AboutDialog dialog(box, Loop, Main.get());
  dialog.adjustSize();
  CentreOnScreen(&dialog);
  RunModal(dialog);
}

FirmwareOffer QtFrontEnd::OfferFirmwareFile(const std::string& text, std::string& path) {
  QMessageBox box(QMessageBox::Warning, FromCp1252(TForm1::WindowCaption),
                  QString::fromStdString(ErrorTextToUtf8(text)), QMessageBox::NoButton, Main.get());
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(FromCp1252(Tr("Open a flash utility built for your modem to flash with its firmware.")));
  QPushButton* open = box.addButton(QString::fromLatin1(OpenFirmwareCaption), QMessageBox::AcceptRole);
  box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(open);
  box.setEscapeButton(QMessageBox::Cancel);
  RunModal(box);
  // Cancel, Esc and closing the box all end here, with path left untouched.
  if (box.clickedButton() != open) return FirmwareOffer::Cancelled;
  // The framework's own dialog, the same everywhere (and one a test can fill in). Any file: a
  // utility's name says nothing of the payload at its end.
  QFileDialog dialog(Main.get(), FromCp1252(Tr("Open firmware file")), QDir::homePath());
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  RunModal(dialog);
  // An accepted dialog with no file in its selection counts as cancelled, which also keeps front()
  // below off an empty list.
  if (dialog.result() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return FirmwareOffer::Cancelled;
  // Encodes the name the way the file system expects it, so the path can be opened outside Qt.
  path = QFile::encodeName(dialog.selectedFiles().front()).toStdString();
  return FirmwareOffer::Chosen;
}

std::unique_ptr<MediaPlayer> QtFrontEnd::CreateMediaPlayer() {
  // Without a factory the program gets a silent player, so callers need no null check for that
  // case.
  return MakeMediaPlayer ? MakeMediaPlayer() : std::make_unique<SilentMediaPlayer>();
}

void QtFrontEnd::PopupShown(TForm2& popup) {
  // At most one popup view exists: a view left from an earlier popup is replaced, and deleting a
  // null pointer does nothing.
  delete PopupView;
  PopupView = new SearchPopup(popup, Main.get());
  PopupView->show();
  CentreOnScreen(PopupView);
  PopupView->raise();
}

void QtFrontEnd::PopupDestroyed(TForm2&) {
  delete PopupView;
  // Reset so that the next PopupShown does not delete the same view again.
  PopupView = nullptr;
}

void QtFrontEnd::MainWindowClosed() {
  // Hidden, not destroyed: the request may stem from the window's own closeEvent.
  if (Main) Main->hide();
  Loop.Quit();
}
