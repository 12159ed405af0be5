#pragma once
// The About box: the program's icon, its name and version, and two lines of publisher's notices.
#include "ui/controls.h"

class TAboutBox {
 public:
  TAboutBox();
  const std::string Caption = "About";
  static constexpr int ClientWidth = 298;
  static constexpr int ClientHeight = 213;
  Panel Panel1{"Panel1", {8, 8, 281, 161}};
  Control ProgramIcon{"ProgramIcon", {12, 12, 55, 81}};
  Label ProductName{"ProductName", {74, 16, 0, 0}};
  Label Version{"Version", {74, 40, 0, 0}};
  Label Copyright{"Copyright", {21, 102, 0, 0}};
  Label Comments{"Comments", {7, 128, 270, 30}};  // wraps
  Button OKButton{"OKButton", {111, 180, 75, 25}};
};
