#pragma once
// What a window adds to a front end: the calls the window's run makes on it, the same for the Qt
// window and the Win32 one.
#include <array>
#include <string>
#include <vector>

#include "ui/front_end.h"

class TForm1;
struct PortOpenFailure;
struct ProbeOutcome;

class WindowFrontEnd : public FrontEnd {
 public:
  // Builds the main window over the form's models; call once, after the form exists.
  virtual void Attach(TForm1& form) = 0;
  // Shows the main window centred on the screen.
  virtual void ShowMainWindow() = 0;
  // The device behind each row, for the rows' tooltips; empty for a row without one.
  virtual void ShowPortPaths(const std::array<std::string, 4>& paths) = 0;
  // A port's probe is done: its tooltip gives the path and, when opening failed, why.
  virtual void PortProbed(const ProbeOutcome& outcome) = 0;
  // The search found no modem: the ports refused (permission, in use) with their reasons, and
  // otherPorts, where else to look ("" for nothing), go in the box that ends the search.
  virtual void SearchFoundNothing(const std::vector<PortOpenFailure>& failures, const std::string& otherPorts) = 0;
};
