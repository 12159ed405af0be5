#include "frontends/qt/program_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

// The design sits on a 64 x 64 grid; the installed SVG icon follows the same drawing.
constexpr qreal Grid = 64.0;

QPolygonF Points(std::initializer_list<QPointF> points) { return QPolygonF(QList<QPointF>(points)); }

}  // namespace

void PaintProgramIcon(QPainter& painter, const QRectF& rect) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(rect.topLeft());
  painter.scale(rect.width() / Grid, rect.height() / Grid);

  // The modem: a slab seen from a little above.
  const QColor outline(0x1C, 0x2C, 0x40);
  painter.setPen(QPen(outline, 1.5));
  painter.setBrush(QColor(0x6D, 0x93, 0xC0));
  painter.drawPolygon(Points({{10, 30}, {54, 30}, {60, 38}, {4, 38}}));
  painter.setBrush(QColor(0x2F, 0x4F, 0x75));
  QPainterPath body;
  body.addRoundedRect(QRectF(4, 38, 56, 18), 3, 3);
  painter.drawPath(body);

  // Its lamps and the speaker grille.
  painter.setPen(Qt::NoPen);
  const QColor lamps[] = {QColor(0x4C, 0xF0, 0x4C), QColor(0x4C, 0xF0, 0x4C), QColor(0xFF, 0xB0, 0x20),
                          QColor(0x4C, 0xF0, 0x4C), QColor(0xFF, 0x50, 0x40)};
  for (int i = 0; i < 5; ++i) {
    painter.setBrush(lamps[i]);
    painter.drawEllipse(QPointF(11 + 6.5 * i, 47), 2.2, 2.2);
  }
  painter.setPen(QPen(QColor(0x9F, 0xB8, 0xD6), 1.2));
  for (int i = 0; i < 4; ++i) painter.drawLine(QPointF(44 + 3.5 * i, 42), QPointF(44 + 3.5 * i, 52));

  // The bolt: new firmware coming down the line.
  painter.setPen(QPen(QColor(0xA8, 0x55, 0x00), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(QColor(0xFF, 0xD4, 0x1E));
  painter.drawPolygon(Points({{40, 2}, {22, 27}, {31, 27}, {24, 46}, {46, 18}, {36, 18}, {45, 2}}));
  painter.restore();
}

QPixmap ProgramIconPixmap(int width, int height) {
  QPixmap pixmap(width, height);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  PaintProgramIcon(painter, QRectF(0, 0, width, height));
  return pixmap;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 32, 48, 64, 128}) icon.addPixmap(ProgramIconPixmap(size, size));
  return icon;
}
