/*
 * Fills in the About box's captions when it is built; the two notices go through Tr, while the
 * name, version and button text are fixed.
 */
#include "ui/about1.h"

#include "messages/own_text.h"

TAboutBox::TAboutBox() {
  ProductName.SetCaption("Pelmora 56K Strata Modem Upgrade Program");
  Version.SetCaption("Version 1.57/32-bit");
  Copyright.SetCaption(Tr("Firmware upgrade utility for Pelmora modems."));
  Comments.SetCaption(
      Tr("Free software under the MIT licence, for Linux and Windows. Keep the modem powered and connected until "
         "the log says \"Complete.\""));
  OKButton.SetCaption("OK");
  OKButton.IsDefault = true;
}
