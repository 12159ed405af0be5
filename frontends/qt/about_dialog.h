#pragma once
// The modal About box over the TAboutBox model.
#include <QDialog>

#include "platform/loop/event_loop.h"
#include "ui/about1.h"

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  AboutDialog(TAboutBox& box, EventLoop& loop, QWidget* owner);
  QWidget* ControlWidget(const char* name) const;
};
