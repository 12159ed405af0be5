#pragma once
// The program's icon, drawn in code: a modem with a lightning bolt striking it.
#include <QIcon>
#include <QPixmap>
#include <QRect>

class QPainter;

// Paints the icon filling rect (stretched when rect is not square).
void PaintProgramIcon(QPainter& painter, const QRectF& rect);

QPixmap ProgramIconPixmap(int width, int height);
QIcon ProgramIcon();
