#pragma once
// The window's media player: plays a WAV file through QSoundEffect. Without a sound device the
// sound is silent and nothing fails or waits for it.
#include <memory>

#include "platform/media_player.h"

class QSoundEffect;

class SoundPlayer : public MediaPlayer {
 public:
  SoundPlayer();
  ~SoundPlayer() override;
  // Raises Exception when FileName cannot be read.
  void Open() override;
  // Starts the sound and returns; it plays on while the program waits for the user.
  void Play() override;
  void Close() override;

  bool Playing() const;

 private:
  std::unique_ptr<QSoundEffect> Effect;
};
