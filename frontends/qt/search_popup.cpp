#include "frontends/qt/search_popup.h"


#include "frontends/qt/control_binding.h"
#include "frontends/qt/form_style.h"
#include "frontends/qt/panel_widget.h"
#include "frontends/qt/qt_text.h"

SearchPopup::SearchPopup(TForm2& form, QWidget* owner) : QWidget(owner) {
  setObjectName(QStringLiteral("Form2"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  // The main window keeps the keyboard, so Esc and the menu's mnemonics still reach it.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(FromCp1252(form.Caption));
  setFont(FormFont(FontSpec{}));
  setFixedSize(TForm2::ClientWidth, TForm2::ClientHeight);
  PanelView = new PanelWidget(this);
  PanelView->setObjectName(QString::fromStdString(form.Panel1.Name));
  BindPanel(form.Panel1, PanelView);
}
