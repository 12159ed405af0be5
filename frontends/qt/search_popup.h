#pragma once
// The borderless "searching" popup over the TForm2 model: no title bar, on top of other windows,
// centred on the screen, shown without waiting.
#include <QWidget>

#include "ui/plswait.h"

class PanelWidget;

class SearchPopup : public QWidget {
  Q_OBJECT
 public:
  SearchPopup(TForm2& form, QWidget* owner);
  PanelWidget* Panel() const { return PanelView; }

 private:
  PanelWidget* PanelView = nullptr;
};
