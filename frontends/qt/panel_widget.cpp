/*
 * Paints a panel in layers: background, outer bevel, inner bevel, then the caption. The setters
 * store a value and request a repaint, and the bevels are fixed at construction.
 */
#include "frontends/qt/panel_widget.h"

#include <QPainter>

namespace {

// One pixel wide bevel around rect: light on top and left for a raised one, dark there for a
// lowered one.
void DrawBevel(QPainter& painter, const QRect& rect, PanelWidget::Bevel bevel, const QPalette& palette) {
  if (bevel == PanelWidget::Bevel::None) return;
  const bool raised = bevel == PanelWidget::Bevel::Raised;
  const QColor topLeft = raised ? palette.color(QPalette::Light) : palette.color(QPalette::Dark);
  const QColor bottomRight = raised ? palette.color(QPalette::Dark) : palette.color(QPalette::Light);
  painter.setPen(topLeft);
  painter.drawLine(rect.topLeft(), rect.topRight());
  painter.drawLine(rect.topLeft(), rect.bottomLeft());
  painter.setPen(bottomRight);
  // Drawn last, the bottom and right lines own the two corner pixels they share with the top and
  // left ones.
  painter.drawLine(rect.bottomLeft(), rect.bottomRight());
  painter.drawLine(rect.topRight(), rect.bottomRight());
}

}  // namespace

PanelWidget::PanelWidget(QWidget* parent, Bevel outer, Bevel inner)
    : QWidget(parent), OuterBevel(outer), InnerBevel(inner) {
  // Qt fills the background before paintEvent, which draws only lines and text.
  setAutoFillBackground(true);
}

void PanelWidget::SetCaption(const QString& caption) {
  // Bindings set the caption on each change of the model, so an equal one skips the repaint.
  if (caption == Text) return;
  Text = caption;
  update();
}

void PanelWidget::SetCaptionColor(const QColor& color) {
  TextColor = color;
  update();
}

void PanelWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QRect rect = this->rect();
  DrawBevel(painter, rect, OuterBevel, palette());
  // The inner bevel moves in only when there is an outer one: a 100 x 50 panel then draws it at 98
  // x 48.
  if (OuterBevel != Bevel::None) rect.adjust(1, 1, -1, -1);
  DrawBevel(painter, rect, InnerBevel, palette());
  if (Text.isEmpty()) return;
  // A default-made QColor is invalid, so the palette's colour serves until SetCaptionColor is
  // called.
  painter.setPen(TextColor.isValid() ? TextColor : palette().color(QPalette::WindowText));
  painter.setFont(font());
  painter.drawText(this->rect(), Qt::AlignCenter, Text);
}
