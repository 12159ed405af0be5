#include "frontends/qt/sound_player.h"

#include <QFile>
#include <QSoundEffect>
#include <QUrl>

#include "platform/exceptions.h"

SoundPlayer::SoundPlayer() = default;

SoundPlayer::~SoundPlayer() { Close(); }

void SoundPlayer::Open() {
  Close();
  const QString path = QString::fromLocal8Bit(FileName.c_str());
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw Exception("Cannot open the sound file " + FileName + ": " + file.errorString().toStdString());
  }
  Effect = std::make_unique<QSoundEffect>();
  Effect->setSource(QUrl::fromLocalFile(path));
}

void SoundPlayer::Play() {
  // The effect loads in the background and starts as soon as it has; with no sound device it
  // stays silent.
  if (Effect) Effect->play();
}

void SoundPlayer::Close() {
  if (!Effect) return;
  Effect->stop();
  Effect.reset();
}

bool SoundPlayer::Playing() const { return Effect && (Effect->isPlaying() || Effect->status() == QSoundEffect::Loading); }
