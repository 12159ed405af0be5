#pragma once
// The controls of one window tied to their models. A control keeps no state of its own: every
// change of its model is drawn at once, and the user's clicks go to the model's Click through the
// event loop, so that an error in a handler reaches the error box. Positions and fonts follow the
// window's DPI.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "frontends/win32/form_style.h"
#include "frontends/win32/panel_view.h"
#include "platform/loop/event_loop.h"
#include "ui/controls.h"

enum class ControlKind { Label, Panel, Edit, Button, CheckBox, Memo, Gauge };

class ControlSet {
 public:
  explicit ControlSet(EventLoop& loop);
  ~ControlSet();
  ControlSet(const ControlSet&) = delete;
  ControlSet& operator=(const ControlSet&) = delete;

  // Makes the control for model on parent, in tab order after those made before it. A panel
  // takes its bevels from look.
  HWND Add(Control& model, ControlKind kind, HWND parent, const PanelLook& look = {});
  // Places every control at dpi and gives it its font there.
  void Layout(int dpi);
  int Dpi() const { return CurrentDpi; }

  // WM_COMMAND from a control: a click runs its model's Click through the loop. False when the
  // control is none of this set's.
  bool Command(HWND control, int code);
  // WM_CTLCOLORSTATIC and WM_CTLCOLOREDIT: the model's text colour on the button face.
  HBRUSH Colour(HWND control, HDC dc);

  HWND WindowOf(const Control& model) const;
  // The model of a control of this set, null for any other window.
  Control* ModelOf(HWND window) const;

 private:
  struct Bound;
  void Sync(Bound& bound);
  void Place(Bound& bound);

  EventLoop& Loop;
  FontSet Fonts;
  std::vector<std::unique_ptr<Bound>> Controls;
  int CurrentDpi = 96;
  int NextId = 100;
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};
