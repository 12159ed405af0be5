#pragma once
// The borderless "searching" popup shown during the detection phase.
#include "ui/controls.h"

// The search popup.
class TForm2 {
 public:
  TForm2();
  const std::string Caption = "Searching for modems...";  // never seen: the popup has no title bar
  static constexpr int ClientWidth = 468;
  static constexpr int ClientHeight = 44;
  Panel Panel1{"Panel1", {-1, 0, 470, 43}};  // holds the red "please wait" caption
};
