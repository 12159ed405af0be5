/*
 * Converts by way of UTF-8, the encoding QString::fromStdString expects.
 */
#include "frontends/qt/qt_text.h"

#include "messages/text_encoding.h"

QString FromCp1252(const std::string& text) { return QString::fromStdString(Cp1252ToUtf8(text)); }
