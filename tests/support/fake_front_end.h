#pragma once
// A front end for tests: records the boxes it was asked to show, and in Events all the user would
// have seen and heard in its order, and ends the loop when the main window closes.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/loop/event_loop.h"
#include "platform/media_player.h"
#include "ui/front_end.h"

class RecordingMediaPlayer : public MediaPlayer {
 public:
  explicit RecordingMediaPlayer(std::vector<std::string>& events) : Events(events) {}
  void Open() override { Events.push_back("player open " + FileName); }
  void Play() override { Events.push_back("player play"); }
  void Close() override { Events.push_back("player close"); }
  ~RecordingMediaPlayer() override { Events.push_back("player freed"); }

 private:
  std::vector<std::string>& Events;
};

class FakeFrontEnd : public FrontEnd {
 public:
  explicit FakeFrontEnd(EventLoop& loop) : Loop(loop) {
    loop.ErrorBox = [this](const std::string& text) { ErrorBoxes.push_back(text); };
  }

  void ShowMessageBox(const std::string& text, MessageIcon icon) override {
    MessageBoxes.push_back(text);
    LastIcon = icon;
    Events.push_back(std::string(icon == MessageIcon::Error ? "error box " : "box ") + text);
    if (DuringBox) DuringBox();
  }
  bool AskYesNo(const std::string& question) override {
    Questions.push_back(question);
    Events.push_back("question " + question);
    if (DuringQuestion) DuringQuestion();
    return AnswerYes;
  }
  void ShowAboutBox(TAboutBox&) override { ++AboutBoxes; }
  // Offers no file unless the test scripted answers: each offer takes the next one, an empty
  // string being a cancel.
  FirmwareOffer OfferFirmwareFile(const std::string& text, std::string& path) override {
    FirmwareOffers.push_back(text);
    if (!OfferFirmware) return FirmwareOffer::NotOffered;
    if (FirmwareAnswers.empty() || FirmwareAnswers.front().empty()) {
      if (!FirmwareAnswers.empty()) FirmwareAnswers.erase(FirmwareAnswers.begin());
      return FirmwareOffer::Cancelled;
    }
    path = FirmwareAnswers.front();
    FirmwareAnswers.erase(FirmwareAnswers.begin());
    return FirmwareOffer::Chosen;
  }
  std::unique_ptr<MediaPlayer> CreateMediaPlayer() override {
    return std::make_unique<RecordingMediaPlayer>(Events);
  }
  void PopupShown(TForm2&) override {
    ++PopupsShown;
    PopupVisible = true;
    Events.push_back("popup shown");
  }
  void PopupDestroyed(TForm2&) override {
    PopupVisible = false;
    Events.push_back("popup destroyed");
  }
  void MainWindowClosed() override {
    WindowClosed = true;
    Events.push_back("window closed");
    Loop.Quit();
  }

  EventLoop& Loop;
  std::vector<std::string> ErrorBoxes;
  std::vector<std::string> MessageBoxes;
  std::vector<std::string> Questions;
  bool AnswerYes = true;
  bool OfferFirmware = false;
  std::vector<std::string> FirmwareAnswers;
  std::vector<std::string> FirmwareOffers;
  // Run while a question or a message box is up: what the test wants to do or look at then.
  std::function<void()> DuringQuestion;
  std::function<void()> DuringBox;
  MessageIcon LastIcon = MessageIcon::Information;
  std::vector<std::string> Events;
  int AboutBoxes = 0;
  int PopupsShown = 0;
  bool PopupVisible = false;
  bool WindowClosed = false;
};
