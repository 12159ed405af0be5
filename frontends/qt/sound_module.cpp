// The sound module: the Qt Multimedia player, which the window loads only when a sound plays.
#include <memory>

#include "frontends/qt/sound_player.h"

extern "C" MediaPlayer* PelmoraMakeSoundPlayer() { return std::make_unique<SoundPlayer>().release(); }
