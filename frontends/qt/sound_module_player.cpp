#include "frontends/qt/sound_module_player.h"

#include <fstream>
#include <span>
#include <string>

#include "platform/exceptions.h"
#include "platform/posix/linux/embedded_module.h"

extern "C" const unsigned char PelmoraSoundModule[];
extern "C" const unsigned char PelmoraSoundModuleEnd[];

namespace {

using SoundFactory = MediaPlayer* (*)();

// Loaded once, on the first sound; null when it cannot be.
SoundFactory LoadedFactory() {
  static const SoundFactory factory = [] {
    std::string why;
    static const std::unique_ptr<EmbeddedModule> module = EmbeddedModule::Load(
        std::span<const unsigned char>(PelmoraSoundModule, PelmoraSoundModuleEnd), "pelmora-sound", why);
    return module ? reinterpret_cast<SoundFactory>(module->Symbol("PelmoraMakeSoundPlayer")) : nullptr;
  }();
  return factory;
}

class SoundModulePlayer : public MediaPlayer {
 public:
  void Open() override {
    Close();
    if (const SoundFactory factory = LoadedFactory()) {
      Player.reset(factory());
      Player->FileName = FileName;
      Player->Open();
      return;
    }
    // Silent, but a file that cannot be read is still the error it is with a sound device.
    if (!std::ifstream(FileName, std::ios::binary)) throw Exception("Cannot open the sound file " + FileName);
  }
  void Play() override {
    if (Player) Player->Play();
  }
  void Close() override {
    if (Player) Player->Close();
    Player.reset();
  }

 private:
  std::unique_ptr<MediaPlayer> Player;
};

}  // namespace

std::unique_ptr<MediaPlayer> MakeSoundModulePlayer() { return std::make_unique<SoundModulePlayer>(); }
