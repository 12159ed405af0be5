#pragma once
// How the form's models look on Windows: their colours as COLORREFs, their fonts at a window's DPI
// ("MS Shell Dlg", which Windows maps to its MS Sans Serif look), and their pixels scaled from the
// 96 DPI the form was laid out at.
#include <windows.h>

#include <map>
#include <string>

#include "ui/controls.h"

// The form's pixels at dpi: 96 DPI is the form's own size.
int Scaled(int pixels, int dpi);
RECT ScaledRect(const Bounds& bounds, int dpi);
// The DPI of the window's monitor (96 where the system cannot tell).
int WindowDpi(HWND window);
// Client size to outer size for a window of that style, at dpi.
SIZE OuterSize(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, bool hasMenu, int dpi);

// colour on the system's palette (the button face and the window text are the system's own).
COLORREF ColorRefOf(Color color);

// The form's texts are Windows-1252; the window's are UTF-16.
std::wstring FromCp1252(const std::string& text);

// The fonts of one window at its DPI, made once each and deleted with the set.
class FontSet {
 public:
  FontSet() = default;
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  HFONT Get(const FontSpec& wanted, int dpi);
  void Clear();

 private:
  std::map<std::tuple<int, bool, bool, int>, HFONT> Fonts;
};

// The width and height of text in font, in pixels.
SIZE TextExtent(HWND window, HFONT font, const std::wstring& text);
