#pragma once
// The window's media player before a sound plays: it loads the sound module (Qt Multimedia and
// what it brings) when the first sound is opened, not when the window starts. Without the module's
// libraries the sound is silent, as it is without a sound device.
#include <memory>

#include "platform/media_player.h"

std::unique_ptr<MediaPlayer> MakeSoundModulePlayer();
