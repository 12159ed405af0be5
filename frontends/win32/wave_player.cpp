#include "frontends/win32/wave_player.h"

#include <windows.h>
#include <mmsystem.h>

#include "platform/exceptions.h"
#include "platform/win32/wide_text.h"

WavePlayer::~WavePlayer() { Close(); }

void WavePlayer::Open() {
  Close();
  Path = Utf8ToWide(FileName);
  HANDLE file = CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw Exception("Cannot open the sound file " + FileName + ": " + SystemErrorText(GetLastError()));
  }
  CloseHandle(file);
  Opened = true;
}

void WavePlayer::Play() {
  // No default beep in its place: a sound that cannot play stays silent.
  if (Opened) PlaySoundW(Path.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
}

void WavePlayer::Close() {
  if (!Opened) return;
  PlaySoundW(nullptr, nullptr, 0);
  Opened = false;
}
