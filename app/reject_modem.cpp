/*
 * The message box blocks until the user answers, so the sound plays behind it and all tidying
 * after it waits for that answer.
 */
#include "app/reject_modem.h"

#include "payload/sound_extraction.h"
#include "payload/temp_files.h"
#include "payload/temp_names.h"
#include "ui/flash1.h"

void RejectModemAndClose(TForm1& form, const std::string& beneath) {
  form.DestroySearchPopup();
  ExtractSound(form.Session);
  if (form.MediaPlayer1) {
    form.MediaPlayer1->FileName = MapTempName(SoundFileName);
    form.MediaPlayer1->Open();
    form.MediaPlayer1->Play();
  }
  const std::string own = IncorrectUtilityText;
  form.Front.ShowMessageBox(beneath.empty() ? own : own + "\n\n" + beneath, MessageIcon::Error);
  // Closed before RemoveTempFile below, because the player still has that file open.
  if (form.MediaPlayer1) form.MediaPlayer1->Close();
  form.MediaPlayer1.reset();
  RemoveTempFile(SoundFileName);
  form.Close();
}
