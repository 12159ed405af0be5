#pragma once
// The form's colours and fonts as Qt values.
#include <QColor>
#include <QFont>
#include <QPalette>

#include "ui/controls.h"

// The form's named colours; Default and ButtonFace come from the palette.
QColor ToQColor(Color color, const QPalette& palette);

// The form font ("MS Sans Serif"; DejaVu Sans Condensed or DejaVu Sans where it is missing) at
// the model's pixel height.
QFont FormFont(const FontSpec& style);
