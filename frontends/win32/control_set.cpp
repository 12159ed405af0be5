#include "frontends/win32/control_set.h"

#include <algorithm>

#include "frontends/win32/gauge_view.h"

struct ControlSet::Bound {
  Control* Model = nullptr;
  ControlKind Kind = ControlKind::Label;
  HWND Window = nullptr;
  HWND Parent = nullptr;
  std::size_t ShownLines = 0;  // the memo's lines drawn so far; it only appends or empties
};

namespace {

DWORD StyleOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label: return SS_LEFT | SS_NOPREFIX;
    // Read-only and out of the tab order: the program writes it, the user only reads it.
    case ControlKind::Edit: return ES_LEFT | ES_AUTOHSCROLL | ES_READONLY;
    case ControlKind::Button: return BS_PUSHBUTTON | WS_TABSTOP;
    // Not an automatic box: a click asks the model, and the box shows what the model says.
    case ControlKind::CheckBox: return BS_CHECKBOX | WS_TABSTOP;
    case ControlKind::Memo:
      return ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP;
    case ControlKind::Panel:
    case ControlKind::Gauge: break;
  }
  return 0;
}

const wchar_t* ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label: return L"STATIC";
    case ControlKind::Edit:
    case ControlKind::Memo: return L"EDIT";
    case ControlKind::Button:
    case ControlKind::CheckBox: return L"BUTTON";
    case ControlKind::Panel:
    case ControlKind::Gauge: break;
  }
  return L"STATIC";
}

std::wstring TextOf(HWND window) {
  const int n = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  GetWindowTextW(window, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

void SetTextIfChanged(HWND window, const std::wstring& text) {
  if (TextOf(window) != text) SetWindowTextW(window, text.c_str());
}

}  // namespace

ControlSet::ControlSet(EventLoop& loop) : Loop(loop) {}

ControlSet::~ControlSet() {
  *Alive = false;
  // The models may outlive the windows; the windows go with their top-level window.
}

HWND ControlSet::Add(Control& model, ControlKind kind, HWND parent, const PanelLook& look) {
  auto bound = std::make_unique<Bound>();
  bound->Model = &model;
  bound->Kind = kind;
  bound->Parent = parent;
  const int id = NextId++;
  if (kind == ControlKind::Panel) {
    bound->Window = CreatePanelView(parent, id, look);
  } else if (kind == ControlKind::Gauge) {
    bound->Window = CreateGaugeView(parent, id);
  } else {
    // The memo's sunken frame is the edit's client edge; a one-line edit has one too.
    const DWORD exStyle = kind == ControlKind::Edit || kind == ControlKind::Memo ? WS_EX_CLIENTEDGE : 0;
    bound->Window = CreateWindowExW(exStyle, ClassOf(kind), L"", WS_CHILD | StyleOf(kind), 0, 0, 0, 0, parent,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                    nullptr);
  }
  Bound* raw = bound.get();
  Controls.push_back(std::move(bound));
  Sync(*raw);
  std::weak_ptr<bool> alive = Alive;
  model.Observe([this, raw, alive] {
    if (!alive.expired() && *alive.lock()) Sync(*raw);
  });
  return raw->Window;
}

void ControlSet::Layout(int dpi) {
  CurrentDpi = dpi;
  for (auto& bound : Controls) {
    SendMessageW(bound->Window, WM_SETFONT, reinterpret_cast<WPARAM>(Fonts.Get(bound->Model->Font, dpi)), FALSE);
    if (PanelLook* look = PanelLookOf(bound->Window)) look->Font = Fonts.Get(bound->Model->Font, dpi);
    Place(*bound);
    InvalidateRect(bound->Window, nullptr, TRUE);
  }
}

void ControlSet::Place(Bound& bound) {
  const Bounds& b = bound.Model->Position;
  RECT rect = ScaledRect(b, CurrentDpi);
  if (bound.Kind == ControlKind::Label) {
    // Sized to its text; a caption that would run past its parent's edge wraps there instead.
    HFONT font = Fonts.Get(bound.Model->Font, CurrentDpi);
    const std::wstring text = FromCp1252(bound.Model->Caption());
    SIZE size = TextExtent(bound.Window, font, text);
    RECT parent;
    GetClientRect(bound.Parent, &parent);
    const int room = parent.right - 2 - rect.left;
    int width = b.Width > 0 ? Scaled(b.Width, CurrentDpi) : size.cx;
    if (room > 0 && width > room) width = room;
    int height = size.cy;
    if (width < size.cx || b.Width > 0) {
      RECT wrap{0, 0, width, 0};
      HDC dc = GetDC(bound.Window);
      HGDIOBJ old = SelectObject(dc, font);
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &wrap, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
      SelectObject(dc, old);
      ReleaseDC(bound.Window, dc);
      height = wrap.bottom;
    }
    height = std::max<int>(height, Scaled(b.Height, CurrentDpi));
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
  }
  SetWindowPos(bound.Window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void ControlSet::Sync(Bound& bound) {
  Control& model = *bound.Model;
  HWND window = bound.Window;
  const std::wstring text = FromCp1252(model.Caption());
  switch (bound.Kind) {
    case ControlKind::Label: {
      if (TextOf(window) == text) break;
      // Sized for the new text first, then drawn whole: a label widened after its text was set
      // keeps the old width's drawing in the part it had.
      Place(bound);
      SetWindowTextW(window, text.c_str());
      InvalidateRect(window, nullptr, TRUE);
      break;
    }
    case ControlKind::Panel:
      if (PanelLook* look = PanelLookOf(window)) {
        look->Caption = text;
        if (model.Font.FontColor != Color::Default) look->CaptionColor = ColorRefOf(model.Font.FontColor);
        InvalidateRect(window, nullptr, TRUE);
      }
      break;
    case ControlKind::Edit:
      SetTextIfChanged(window, text);
      break;
    case ControlKind::Button:
    case ControlKind::CheckBox:
      SetTextIfChanged(window, text);
      if (auto* box = dynamic_cast<CheckBox*>(&model)) {
        SendMessageW(window, BM_SETCHECK, box->Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
      }
      break;
    case ControlKind::Memo: {
      const auto& lines = static_cast<Memo&>(model).Lines();
      if (lines.size() < bound.ShownLines) {
        SetWindowTextW(window, L"");
        bound.ShownLines = 0;
      }
      if (lines.size() == bound.ShownLines) break;
      std::wstring added;
      for (std::size_t i = bound.ShownLines; i < lines.size(); ++i) {
        if (i > 0) added += L"\r\n";
        added += FromCp1252(lines[i]);
      }
      bound.ShownLines = lines.size();
      const int end = GetWindowTextLengthW(window);
      SendMessageW(window, EM_SETSEL, end, end);
      SendMessageW(window, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
      // The last line in view, from its start.
      SendMessageW(window, WM_VSCROLL, SB_BOTTOM, 0);
      const int lastStart = static_cast<int>(SendMessageW(window, EM_LINEINDEX, lines.size() - 1, 0));
      SendMessageW(window, EM_SETSEL, lastStart, lastStart);
      break;
    }
    case ControlKind::Gauge:
      if (GaugeLook* look = GaugeLookOf(window)) {
        const auto& gauge = static_cast<Gauge&>(model);
        look->Max = gauge.MaxValue();
        look->Value = gauge.Progress();
        look->Fore = ColorRefOf(gauge.ForeColor);
        look->Back = ColorRefOf(gauge.BackColor);
        look->Text = text;
        InvalidateRect(window, nullptr, FALSE);
      }
      break;
  }
  // An edit box the user cannot type in still takes its colour from WM_CTLCOLORSTATIC, which a
  // disabled one never asks: it stays enabled and read-only, and looks disabled there.
  const bool enabled = bound.Kind == ControlKind::Edit || model.Enabled();
  if ((IsWindowEnabled(window) != FALSE) != enabled) {
    // A control losing the focus as it is disabled would leave the keyboard nowhere.
    if (!enabled && GetFocus() == window) {
      HWND root = GetAncestor(window, GA_ROOT);
      HWND next = GetNextDlgTabItem(root, window, FALSE);
      SetFocus(next != nullptr && next != window ? next : root);
    }
    EnableWindow(window, enabled);
  }
  const bool visible = model.Visible();
  if (((GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0) != visible) ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
}

bool ControlSet::Command(HWND control, int code) {
  for (auto& bound : Controls) {
    if (bound->Window != control) continue;
    if (code != BN_CLICKED) return true;
    Control* model = bound->Model;
    if (auto* button = dynamic_cast<Button*>(model)) {
      Loop.Dispatch([button] { button->Click(); });
    } else if (auto* box = dynamic_cast<CheckBox*>(model)) {
      Loop.Dispatch([box] { box->Click(); });
    }
    return true;
  }
  return false;
}

HBRUSH ControlSet::Colour(HWND control, HDC dc) {
  const Control* model = ModelOf(control);
  if (model == nullptr) return nullptr;
  if (model->Font.FontColor != Color::Default) SetTextColor(dc, ColorRefOf(model->Font.FontColor));
  if (dynamic_cast<const Memo*>(model)) {
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return GetSysColorBrush(COLOR_WINDOW);
  }
  // The read-only edit boxes show the disabled look: the button face behind them.
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  SetBkMode(dc, dynamic_cast<const Edit*>(model) ? OPAQUE : TRANSPARENT);
  return GetSysColorBrush(COLOR_BTNFACE);
}

HWND ControlSet::WindowOf(const Control& model) const {
  for (const auto& bound : Controls) {
    if (bound->Model == &model) return bound->Window;
  }
  return nullptr;
}

Control* ControlSet::ModelOf(HWND window) const {
  for (const auto& bound : Controls) {
    if (bound->Window == window) return bound->Model;
  }
  return nullptr;
}
