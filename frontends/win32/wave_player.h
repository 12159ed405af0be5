#pragma once
// The window's media player on Windows: plays a WAV file with PlaySound, without waiting for it.
// Without a sound device the sound is silent and nothing fails for that.
#include <string>

#include "platform/media_player.h"

class WavePlayer : public MediaPlayer {
 public:
  WavePlayer() = default;
  ~WavePlayer() override;
  // Raises Exception when FileName cannot be read.
  void Open() override;
  // Starts the sound and returns; it plays on while the program waits for the user.
  void Play() override;
  void Close() override;

 private:
  bool Opened = false;
  std::wstring Path;
};
