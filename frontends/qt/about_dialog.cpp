#include "frontends/qt/about_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

#include "frontends/qt/control_binding.h"
#include "frontends/qt/form_style.h"
#include "frontends/qt/panel_widget.h"
#include "frontends/qt/program_icon.h"
#include "frontends/qt/qt_text.h"

namespace {

// The icon image, stretched over its whole rectangle.
class IconView : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    PaintProgramIcon(painter, QRectF(rect()));
  }
};

}  // namespace

AboutDialog::AboutDialog(TAboutBox& box, EventLoop& loop, QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(FromCp1252(box.Caption));
  setFont(FormFont(FontSpec{}));
  setModal(true);
  setFixedSize(TAboutBox::ClientWidth, TAboutBox::ClientHeight);

  auto* panel = NamedAfter(box.Panel1, new PanelWidget(this, PanelWidget::Bevel::Lowered, PanelWidget::Bevel::Raised));
  BindPanel(box.Panel1, panel);
  auto* icon = NamedAfter(box.ProgramIcon, new IconView(panel));
  ApplyBounds(box.ProgramIcon, icon);
  QLabel* labels[4] = {};
  Label* models[4] = {&box.ProductName, &box.Version, &box.Copyright, &box.Comments};
  for (int i = 0; i < 4; ++i) {
    labels[i] = NamedAfter(*models[i], new QLabel(panel));
    BindLabel(*models[i], labels[i]);
  }
  // Where the product caption needs two lines, the version line goes below it.
  QLabel* product = labels[0];
  QLabel* version = labels[1];
  if (product->geometry().bottom() >= version->y()) version->move(version->x(), product->geometry().bottom() + 3);
  // And where the notices need more lines than the box has room for, the box grows to show
  // them whole.
  const int needed = labels[3]->geometry().bottom() + 1 + 4;
  const int grow = std::max(0, needed - panel->height());
  auto* ok = NamedAfter(box.OKButton, new QPushButton(this));
  BindButton(box.OKButton, ok, loop);
  if (grow > 0) {
    panel->resize(panel->width(), panel->height() + grow);
    ok->move(ok->x(), ok->y() + grow);
    setFixedSize(TAboutBox::ClientWidth, TAboutBox::ClientHeight + grow);
  }
  // The OK button closes the box; it has no handler of its own.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  ok->setFocus();
}

QWidget* AboutDialog::ControlWidget(const char* name) const { return findChild<QWidget*>(QString::fromLatin1(name)); }
