#include "frontends/qt/form_style.h"

#include <QStringList>

#include <cstdlib>

QColor ToQColor(Color color, const QPalette& palette) {
  switch (color) {
    case Color::Black: return QColor(0x00, 0x00, 0x00);
    case Color::Navy: return QColor(0x00, 0x00, 0x80);
    case Color::Maroon: return QColor(0x80, 0x00, 0x00);
    case Color::Purple: return QColor(0x80, 0x00, 0x80);
    case Color::Red: return QColor(0xFF, 0x00, 0x00);
    case Color::Blue: return QColor(0x00, 0x00, 0xFF);
    case Color::Aqua: return QColor(0x00, 0xFF, 0xFF);
    case Color::ButtonFace: return palette.color(QPalette::Button);
    case Color::Default: break;
  }
  return palette.color(QPalette::WindowText);
}

QFont FormFont(const FontSpec& style) {
  QFont font;
  // The form's font is a narrow one; DejaVu Sans Condensed keeps the captions inside the room the
  // form gives them, where the regular width runs over (e.g. "Flash Progress:" into the gauge).
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans Condensed"),
                    QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
  // The form stores heights as negative pixel counts (character height without leading).
  font.setPixelSize(std::abs(style.Height));
  font.setBold(style.Bold);
  font.setItalic(style.Italic);
  return font;
}
