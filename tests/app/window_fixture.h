#pragma once
// A main window on the simulated loop, with a front end that records what the user would see
// and hear, inside a private workspace.
#include <memory>
#include <string>
#include <vector>

#include "platform/loop/sim_event_loop.h"
#include "platform/serial/sim_serial.h"
#include "ui/flash1.h"
#include "tests/payload/payload_test_support.h"
#include "ui/front_end.h"

struct RecordingFrontEnd : FrontEnd {
  std::vector<std::string> Events;
  // Called while a message box is up: what the test wants to look at in that moment.
  std::function<void()> DuringBox;
  bool AnswerYes = true;

  struct Player : MediaPlayer {
    explicit Player(std::vector<std::string>& events) : Events(events) {}
    ~Player() override { Events.push_back("player freed"); }
    void Open() override { Events.push_back("player open " + FileName); }
    void Play() override { Events.push_back("player play"); }
    void Close() override { Events.push_back("player close"); }
    std::vector<std::string>& Events;
  };

  void ShowMessageBox(const std::string& text, MessageIcon icon) override {
    Events.push_back(std::string(icon == MessageIcon::Error ? "error box " : "box ") + text);
    if (DuringBox) DuringBox();
  }
  bool AskYesNo(const std::string& question) override {
    Events.push_back("question " + question);
    return AnswerYes;
  }
  void ShowAboutBox(TAboutBox&) override {}
  std::unique_ptr<MediaPlayer> CreateMediaPlayer() override { return std::make_unique<Player>(Events); }
  void PopupShown(TForm2&) override { Events.push_back("popup shown"); }
  void PopupDestroyed(TForm2&) override { Events.push_back("popup destroyed"); }
  void MainWindowClosed() override { Events.push_back("window closed"); }
};

class WindowWorkspace : public Workspace {
 protected:
  void SetUp() override {
    Workspace::SetUp();
    Form = std::make_unique<TForm1>(Ctx, Loop, Devices, Front);
  }
  void TearDown() override {
    Form.reset();
    Workspace::TearDown();
  }
  const std::vector<std::string>& Log() const { return Form->Memo1.Lines(); }

  SimEventLoop Loop;
  SimSerialDeviceFactory Devices{Loop};
  RecordingFrontEnd Front;
  FlashContext Ctx;
  std::unique_ptr<TForm1> Form;
};
