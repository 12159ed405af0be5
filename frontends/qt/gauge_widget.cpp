/*
 * Holds a range, two colours and a text, and paints them as a bar. The setters store a value and
 * ask for a repaint; paintEvent works out the fill and the words from what is stored.
 */
#include "frontends/qt/gauge_widget.h"

#include <QPainter>

#include <algorithm>

GaugeWidget::GaugeWidget(QWidget* parent) : QWidget(parent), Fore(0x00, 0xFF, 0xFF), Back(palette().color(QPalette::Button)) {}

void GaugeWidget::SetRange(std::int64_t maximum, std::int64_t progress) {
  // The maximum is fixed first because clamp needs a valid range: 120 of 100 becomes 100, and a
  // negative maximum makes both 0.
  maximum = std::max<std::int64_t>(0, maximum);
  progress = std::clamp<std::int64_t>(progress, 0, maximum);
  if (maximum == Max && progress == Value) return;
  Max = maximum;
  Value = progress;
  update();
}

void GaugeWidget::SetColors(const QColor& fore, const QColor& back) {
  Fore = fore;
  Back = back;
  update();
}

void GaugeWidget::SetText(const QString& text) {
  if (text == Text) return;
  Text = text;
  update();
}

QString GaugeWidget::ShownText() const {
  if (!Text.isEmpty()) return Text;
  // Division rounds down: 199 of 200 reads 99%, so 100% waits for the full value.
  return QString::number(Max > 0 ? Value * 100 / Max : 0) + QLatin1Char('%');
}

QRect GaugeWidget::BarRect() const { return rect().adjusted(1, 1, -1, -1); }

int GaugeWidget::FilledWidth() const {
  if (Max <= 0) return 0;
  const std::int64_t width = BarRect().width();
  // Value <= Max, so the product stays far below the 64-bit limit for any file size.
  return static_cast<int>(width * Value / Max);
}

void GaugeWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  const QRect bar = BarRect();
  painter.fillRect(bar, Back);
  painter.fillRect(QRect(bar.left(), bar.top(), FilledWidth(), bar.height()), Fore);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(bar, Qt::AlignCenter | Qt::TextSingleLine, ShownText());
  painter.setBrush(Qt::NoBrush);
  // A pen outline reaches one pixel past the rectangle's size, hence the -1.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
