#pragma once
// Plays one sound file. Without a sound device it plays nothing and never fails for that.
#include <string>

class MediaPlayer {
 public:
  virtual ~MediaPlayer() = default;
  std::string FileName;
  virtual void Open() = 0;   // raises Exception when the file cannot be used
  virtual void Play() = 0;   // returns at once; the sound runs on
  virtual void Close() = 0;  // stops the sound
};

// Plays nothing; the headless front end and tests use it.
class SilentMediaPlayer : public MediaPlayer {
 public:
  void Open() override {}
  void Play() override {}
  void Close() override {}
};
