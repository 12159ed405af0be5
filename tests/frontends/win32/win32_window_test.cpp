// The Win32 window over the form's models, in-process: every control's window, where it sits at
// 96 and 144 DPI, what it says and in which colour, the tab order, the keyboard, the popup, the
// About box, the message boxes, the close question and the sound.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/flash_application.h"
#include "app/reject_modem.h"
#include "app/run_report.h"
#include "frontends/win32/about_box.h"
#include "frontends/win32/com_names.h"
#include "frontends/win32/form_style.h"
#include "frontends/win32/gauge_view.h"
#include "frontends/win32/main_frame.h"
#include "frontends/win32/search_popup.h"
#include "frontends/win32/wave_player.h"
#include "frontends/win32/win32_front_end.h"
#include "modem/port_probe.h"
#include "payload/payload_builder.h"
#include "platform/exceptions.h"
#include "platform/serial/sim_serial.h"
#include "platform/win32/session_end.h"
#include "platform/win32/win32_event_loop.h"
#include "state/flash_context.h"
#include "tests/support/wave_file.h"
#include "ui/flash1.h"

namespace {

// A whole window for one test: a real event loop, simulated serial devices and the form. Most
// tests build their own, so no state passes from one to the next.
struct Win32Window {
  Win32Window() : Front(Loop, &Loop), Form(Ctx, Loop, Devices, Front) {
    // The form's constructor takes the front end, so the front end exists first and learns of the
    // form only here, before it shows a window for it.
    Front.Attach(Form);
    Front.ShowMainWindow();
    Pump();
  }
  // The callback is replaced by an empty one before the members are destroyed, so a call to it
  // during teardown does nothing.
  ~Win32Window() { Form.OnReleaseRun = [] {}; }

  HWND Frame() { return Front.Window()->Window(); }
  HWND Control(const char* name) { return Front.Window()->ControlWindow(name); }
  // Lets the window's messages (and the loop's own) run for a moment.
  void Pump(int ms = 30) {
    // Real time is measured here, not a count of messages. A loop that starts closing ends the
    // wait early, so tests that close the form do not sit out the rest.
    const auto end = Loop.NowMs() + ms;
    while (Loop.NowMs() < end && !Loop.Closing()) {
      Loop.ProcessMessages();
      // Waits in slices of at most 5 ms and then processes messages again, so work posted by one
      // message still runs within the same call; 30 ms allows about six rounds.
      Loop.WaitUntil(std::min<std::int64_t>(end, Loop.NowMs() + 5));
    }
  }

  // The order of these members matters: Devices, Front and Form hold on to Loop or to one another,
  // so each is declared after what it is built from and destroyed before it.
  Win32EventLoop Loop;
  SimSerialDeviceFactory Devices{Loop};
  FlashContext Ctx;
  Win32FrontEnd Front;
  TForm1 Form;
};

std::wstring TextOf(HWND window) {
  // Holds up to 1023 characters and the terminator; a longer text would be cut, and a comparison
  // with it would fail.
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return text;
}

// A control's rectangle in its parent's client coordinates.
RECT PlaceOf(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  // Maps the rectangle as two points, its top left and bottom right corners, from the screen to
  // the parent, which is how the form states its positions.
  MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::string Utf8(const std::wstring& text) {
  std::string out;
  // Lossy on purpose: a character beyond ASCII becomes "?", so "Bü" gives "B?". That is enough for
  // failure texts and for captions known to be ASCII.
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

constexpr int Auto = -1;  // a label's size follows its text
// CLR_INVALID has bits set above the three colour bytes, so it can equal no value that RGB()
// makes.
constexpr COLORREF NoColour = CLR_INVALID;

// One expected control. Positions and sizes are in pixels at 96 DPI, relative to the parent's
// client area, and the test scales them to the DPI it runs at.
struct Placement {
  const char* Name;
  const char* Parent;  // the model's name of the parent, or "Form1"
  int Left, Top, Width, Height;
  const wchar_t* Text;  // nullptr: no text to compare
  COLORREF TextColor;
  bool Enabled;
  bool Visible;
};

const COLORREF Navy = RGB(0, 0, 0x80), Maroon = RGB(0x80, 0, 0), Purple = RGB(0x80, 0, 0x80), Blue = RGB(0, 0, 0xFF);

// The edit boxes stay enabled windows, read-only: only so does Windows let their text be maroon.
const Placement Placements[] = {
    {"Panel1", "Form1", 8, 8, 475, 149, nullptr, NoColour, true, true},
    {"Label5", "Panel1", 8, 16, Auto, Auto, L"Port", Navy, true, true},
    {"Label6", "Panel1", 72, 16, Auto, Auto, L"Modem Type Installed", Maroon, true, true},
    {"Label7", "Panel1", 420, 20, Auto, Auto, L"Flash", Purple, true, true},
    {"Label1", "Panel1", 8, 44, Auto, Auto, L"COM1", Navy, true, true},
    {"Label4", "Panel1", 8, 116, Auto, Auto, L"COM4", Navy, true, true},
    {"Edit1", "Panel1", 66, 40, 331, 21, L"", Maroon, true, true},
    {"Edit4", "Panel1", 66, 112, 331, 21, L"", Maroon, true, true},
    {"CheckBox1", "Panel1", 428, 40, 17, 17, L"", NoColour, false, true},
    {"CheckBox4", "Panel1", 428, 116, 17, 17, L"", NoColour, false, true},
    {"Panel2", "Form1", 8, 164, 475, 49, nullptr, NoColour, true, true},
    {"Label9", "Panel2", 8, 18, Auto, Auto, L"Flash Progress:", NoColour, true, false},
    {"Gauge1", "Panel2", 90, 14, 371, 22, nullptr, NoColour, true, false},
    {"Panel3", "Form1", 8, 220, 475, 161, nullptr, NoColour, true, true},
    {"Label10", "Panel3", 184, 14, Auto, Auto, L"System events:", Blue, true, true},
    {"Memo1", "Panel3", 8, 44, 457, 105, L"", NoColour, true, true},
    {"Button4", "Form1", 119, 388, 75, 25, L"&Start Over", NoColour, false, true},
    {"Button2", "Form1", 206, 388, 75, 25, L"&FLASH!", NoColour, false, true},
    {"Button1", "Form1", 293, 388, 75, 25, L"&Quit", NoColour, true, true},
};

class Placed : public ::testing::TestWithParam<int> {};

TEST_P(Placed, SitsWhereTheFormPutsItScaledByTheDpiAndLooksTheSame) {
  const int dpi = GetParam();
  Win32Window w;
  // The 96 case sends nothing and relies on the window having started at 96 DPI, which the
  // assertion below confirms before any position is compared.
  if (dpi != 96) {
    RECT suggested;
    GetWindowRect(w.Frame(), &suggested);
    // The message carries the DPI in both halves of its first parameter. The rectangle suggested
    // is the window's present one, so the larger client area checked below, 738 by 627 at 144 DPI,
    // cannot have been taken from it.
    SendMessageW(w.Frame(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  }
  ASSERT_EQ(w.Front.Window()->Dpi(), dpi);
  RECT client;
  GetClientRect(w.Frame(), &client);
  EXPECT_EQ(client.right, Scaled(492, dpi));
  EXPECT_EQ(client.bottom, Scaled(418, dpi));
  for (const Placement& p : Placements) {
    SCOPED_TRACE(p.Name);
    HWND control = w.Control(p.Name);
    ASSERT_NE(control, nullptr);
    // "Form1" stands for the frame itself, which is not looked up among the controls; the other
    // parents are panels.
    HWND parent = std::string(p.Parent) == "Form1" ? w.Frame() : w.Control(p.Parent);
    EXPECT_EQ(GetParent(control), parent);
    const RECT at = PlaceOf(control);
    if (std::string(p.Name) == "Gauge1") {
      // The bar ends where the form ends it; it starts after "Flash Progress:", which a face wider
      // than the form's (Wine's MS Shell Dlg) takes more room for.
      EXPECT_GE(at.left, Scaled(p.Left, dpi));
      // At 96 DPI the gauge's left edge may thus lie from 90 to 102, while its right edge must be
      // exactly 90 + 371 = 461.
      EXPECT_LE(at.left, Scaled(p.Left + 12, dpi));
      EXPECT_EQ(at.right, Scaled(p.Left, dpi) + Scaled(p.Width, dpi));
      EXPECT_EQ(at.bottom - at.top, Scaled(p.Height, dpi));
      continue;
    }
    EXPECT_EQ(at.left, Scaled(p.Left, dpi));
    EXPECT_EQ(at.top, Scaled(p.Top, dpi));
    if (p.Width == Auto) {
      // Sized to its text: the whole caption fits, and nothing more.
      HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
      // The width must equal the measured text exactly, while the height only has to be enough for
      // it.
      const SIZE text = TextExtent(control, font, TextOf(control));
      EXPECT_EQ(at.right - at.left, text.cx);
      EXPECT_GE(at.bottom - at.top, text.cy);
    } else {
      EXPECT_EQ(at.right - at.left, Scaled(p.Width, dpi));
      EXPECT_EQ(at.bottom - at.top, Scaled(p.Height, dpi));
    }
    if (p.Text) {
      EXPECT_EQ(TextOf(control), p.Text);
    }
    if (p.TextColor != NoColour) {
      // The colour exists only while a control is painted, so the test plays the painter: it sends
      // the frame the message Windows sends before drawing a static control, and the handler
      // leaves the colour in the device context. Read-only edit boxes ask with this same message,
      // so one path serves labels and edits.
      HDC dc = GetDC(control);
      SendMessageW(w.Frame(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
      EXPECT_EQ(GetTextColor(dc), p.TextColor);
      ReleaseDC(control, dc);
    }
    EXPECT_EQ(IsWindowEnabled(control) != FALSE, p.Enabled);
    // The style bit is read instead of IsWindowVisible, which would also depend on whether the
    // parents are visible.
    EXPECT_EQ((GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0, p.Visible);
  }
  // The form's font, 8 point at the DPI: 11 pixels at 96, 16 at 144; "System events:" 13 at 96.
  LOGFONTW font{};
  // The font is fetched from the control and taken apart again, so this checks what the window
  // really uses. A negative height means the height of the characters without the internal
  // leading.
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(w.Control("Label5"), WM_GETFONT, 0, 0)), sizeof(font), &font);
  EXPECT_EQ(font.lfHeight, -Scaled(11, dpi));
  EXPECT_EQ(std::wstring(font.lfFaceName), L"MS Shell Dlg");
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(w.Control("Label10"), WM_GETFONT, 0, 0)), sizeof(font), &font);
  EXPECT_EQ(font.lfHeight, -Scaled(13, dpi));
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(w.Control("Button2"), WM_GETFONT, 0, 0)), sizeof(font), &font);
  EXPECT_EQ(font.lfWeight, FW_BOLD);
}

INSTANTIATE_TEST_SUITE_P(Dpi, Placed, ::testing::Values(96, 144));

// Every label on parent shows its whole text (all its lines) inside the parent's bevel, and runs
// into no other control there.
void ExpectCaptionsWholeAndApart(HWND parent) {
  // Hidden children are left out, because a panel may keep controls for different moments in the
  // same place, as Panel2 does with its progress and status labels.
  std::vector<HWND> children;
  for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    if (GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE) children.push_back(c);
  }
  RECT room;
  GetClientRect(parent, &room);
  for (HWND label : children) {
    wchar_t name[16] = {};
    GetClassNameW(label, name, 16);
    const std::wstring text = TextOf(label);
    // Only static controls with text are measured as labels. The other visible children still
    // count as obstacles in the inner loop.
    if (lstrcmpiW(name, L"Static") != 0 || text.empty()) continue;
    SCOPED_TRACE(Utf8(text));
    const RECT at = PlaceOf(label);
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    // The label's own width is the limit for wrapping. Text that needs more lines shows up as a
    // greater height, and a single word too long for the line as a greater width, so the two
    // comparisons below catch both ways of being cut off.
    RECT needed{0, 0, at.right - at.left, 0};
    DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    // The old font goes back before the device context is released, since the context must not
    // keep an object that belongs to the label.
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    EXPECT_LE(needed.right, at.right - at.left);
    EXPECT_LE(needed.bottom, at.bottom - at.top);
    // One pixel is kept free at the right and at the bottom for the parent's bevel.
    EXPECT_LE(at.right, room.right - 1);
    EXPECT_LE(at.bottom, room.bottom - 1);
    for (HWND other : children) {
      if (other == label) continue;
      const RECT there = PlaceOf(other);
      RECT both;
      // Rectangles that only touch do not intersect, since right and bottom edges are exclusive: a
      // label ending at 66 is clear of an edit box starting at 66.
      EXPECT_FALSE(IntersectRect(&both, &at, &there)) << "runs into " << Utf8(TextOf(other));
    }
  }
}

TEST(MainWindow, EveryCaptionIsWholeAndClearOfItsNeighbours) {
  Win32Window w;
  // Both start hidden and would be skipped by the check, so they are shown first.
  w.Form.Label9.SetVisible(true);
  w.Form.Gauge1.SetVisible(true);
  for (const char* panel : {"Panel1", "Panel2", "Panel3"}) ExpectCaptionsWholeAndApart(w.Control(panel));
  // The buttons' captions fit inside their bevels, the edits' and the log's text inside their frames.
  for (const char* name : {"Button4", "Button2", "Button1"}) {
    SCOPED_TRACE(name);
    HWND button = w.Control(name);
    std::wstring caption = TextOf(button);
    // The "&" only marks the mnemonic and is not drawn, so it must not count towards the width.
    std::erase(caption, L'&');
    const SIZE text = TextExtent(button, reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)), caption);
    RECT client;
    GetClientRect(button, &client);
    // Each side needs the bevel and two pixels for the focus frame. With an edge of 2 pixels that
    // is 2 * (2 + 2) = 8 pixels more than the text.
    EXPECT_GE(client.right, text.cx + 2 * (GetSystemMetrics(SM_CXEDGE) + 2));
    EXPECT_GE(client.bottom, text.cy + 2 * GetSystemMetrics(SM_CYEDGE));
  }
  for (const char* name : {"Edit1", "Memo1"}) {
    SCOPED_TRACE(name);
    HWND edit = w.Control(name);
    // "Mg" reaches both above and below the line, though the height measured is that of the font's
    // line.
    const SIZE text = TextExtent(edit, reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)), L"Mg");
    RECT client;
    GetClientRect(edit, &client);
    EXPECT_GE(client.bottom, text.cy);
  }
  // In their place, why the window is empty.
  w.Form.Label9.SetVisible(false);
  // The progress controls must be hidden again before the status label appears, or the overlap
  // check would report them against each other.
  w.Form.Gauge1.SetVisible(false);
  w.Form.Label11.SetCaption(TForm1::NoFirmwareStatus);
  w.Form.Label11.SetVisible(true);
  ExpectCaptionsWholeAndApart(w.Control("Panel2"));
}

// What window shows on the screen now, and what it draws when asked to draw itself afresh.
std::vector<COLORREF> ShownPixels(HWND window, bool afresh) {
  // Returns the client area row by row from the top left, so two results for the same window can
  // be compared element by element.
  RECT rect;
  GetClientRect(window, &rect);
  HDC screen = GetDC(window);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, rect.right, rect.bottom);
  HGDIOBJ old = SelectObject(dc, bitmap);
  if (afresh) {
    // The window paints itself, background included, into the bitmap, whatever is on the screen at
    // the time. The other branch copies the screen without asking the window to paint.
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  } else {
    BitBlt(dc, 0, 0, rect.right, rect.bottom, screen, 0, 0, SRCCOPY);
  }
  std::vector<COLORREF> pixels;
  for (int y = 0; y < rect.bottom; ++y) {
    for (int x = 0; x < rect.right; ++x) pixels.push_back(GetPixel(dc, x, y));
  }
  // The bitmap has to be selected out of the context before it can be deleted, hence the order of
  // these four calls.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(window, screen);
  return pixels;
}

// The captions a language sets once the window is up are drawn whole, the widened ones too.
TEST(MainWindow, EachLanguagesCaptionsAreDrawnWhole) {
  for (int language = 0; language < LanguageCount; ++language) {
    SCOPED_TRACE(language);
    Win32Window w;
    // The first painting must be over before the captions change. Otherwise the window would be
    // painted only once, with the new captions, and a region left unpainted after a label grew
    // would go unnoticed.
    w.Pump(100);
    w.Ctx.LanguageIndex = language;
    w.Form.ShowLanguageCaptions();
    w.Pump(100);
    ExpectCaptionsWholeAndApart(w.Control("Panel1"));
    for (const char* name : {"Label5", "Label6", "Label7"}) {
      SCOPED_TRACE(name);
      HWND label = w.Control(name);
      // Compared inside EXPECT_TRUE so that a failure prints the label's text and not the two long
      // lists of colours.
      EXPECT_TRUE(ShownPixels(label, false) == ShownPixels(label, true)) << Utf8(TextOf(label));
    }
  }
}

// The window takes the display's DPI from the start (the runs at 120 and 144 DPI name theirs).
TEST(MainWindow, DrawsAtTheDisplaysDpi) {
  Win32Window w;
  // The context of the whole screen gives the DPI the window is expected to have adopted without
  // any message from the test.
  HDC screen = GetDC(nullptr);
  const int display = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // When the variable is set, the display itself is checked first; otherwise a run meant for 144
  // DPI could pass at 96 without testing anything new.
  if (const char* asked = std::getenv("PELMORA_WINE_DPI")) {
    EXPECT_EQ(display, std::atoi(asked));
  }
  EXPECT_EQ(w.Front.Window()->Dpi(), display);
  RECT client;
  GetClientRect(w.Frame(), &client);
  EXPECT_EQ(client.right, Scaled(492, display));
  EXPECT_EQ(client.bottom, Scaled(418, display));
}

TEST(MainWindow, HasTheFormsFrameTitleAndMenu) {
  Win32Window w;
  EXPECT_EQ(TextOf(w.Frame()), L"Pelmora 56K Strata Modem Upgrade Program  ");
  const LONG style = GetWindowLongW(w.Frame(), GWL_STYLE);
  EXPECT_FALSE(style & WS_THICKFRAME);  // not resizable
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(style & WS_SYSMENU);
  // An icon set on the window or one that comes with its class will do; the test passes if either
  // is there.
  EXPECT_NE(SendMessageW(w.Frame(), WM_GETICON, ICON_BIG, 0) != 0 || GetClassLongPtrW(w.Frame(), GCLP_HICON) != 0, false);
  HMENU menu = GetMenu(w.Frame());
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(GetMenuItemCount(menu), 2);
  wchar_t item[32];
  GetMenuStringW(menu, 0, item, 32, MF_BYPOSITION);
  EXPECT_STREQ(item, L"E&xit");
  GetMenuStringW(menu, 1, item, 32, MF_BYPOSITION);
  EXPECT_STREQ(item, L"&About");
  // Centred on the screen.
  RECT frame;
  GetWindowRect(w.Frame(), &frame);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(w.Frame(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  // The centre is compared with that of the work area, which leaves out the taskbar. One pixel of
  // tolerance covers the rounding when one size is odd and the other even.
  EXPECT_NEAR((frame.left + frame.right) / 2, (monitor.rcWork.left + monitor.rcWork.right) / 2, 1);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, (monitor.rcWork.top + monitor.rcWork.bottom) / 2, 1);
}

// Tab walks the control table's order and skips what is disabled.
std::vector<std::string> TabOrder(Win32Window& w) {
  std::vector<std::string> names;
  // Asking with no starting control gives the first tab stop; from there each answer is the start
  // of the next question.
  HWND first = GetNextDlgTabItem(w.Frame(), nullptr, FALSE);
  for (HWND at = first; at != nullptr;) {
    const Control* model = w.Front.Window()->Controls().ModelOf(at);
    // A tab stop without a model is recorded as "?", so an unexpected window shows up in the
    // comparison instead of being passed over.
    names.push_back(model ? model->Name : "?");
    at = GetNextDlgTabItem(w.Frame(), at, FALSE);
    // The search wraps around, so meeting the first control again is the normal end. The limit of
    // 30 names stops a ring that never comes back to it.
    if (at == first || names.size() > 30) break;
  }
  return names;
}

TEST(MainWindow, TabOrderIsTheFormsWithDisabledControlsSkipped) {
  Win32Window w;
  // The edit boxes are enabled windows and yet missing here, so they are not tab stops. Only the
  // log and Quit can take the focus at the start.
  EXPECT_EQ(TabOrder(w), (std::vector<std::string>{"Memo1", "Button1"}));
  for (int n = 1; n <= 4; ++n) w.Form.CheckBoxOf(n).SetEnabled(true);
  w.Form.Button4.SetEnabled(true);
  w.Form.Button2.SetEnabled(true);
  EXPECT_EQ(TabOrder(w), (std::vector<std::string>{"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "Memo1",
                                                   "Button4", "Button2", "Button1"}));
}

TEST(MainWindow, ControlsFollowTheirModels) {
  Win32Window w;
  TForm1& form = w.Form;
  form.Edit2.SetText("STRATA56 modem found.");
  EXPECT_EQ(TextOf(w.Control("Edit2")), L"STRATA56 modem found.");
  form.Label6.SetCaption("Tipi Di Modem Installato");
  HWND label6 = w.Control("Label6");
  EXPECT_EQ(TextOf(label6), L"Tipi Di Modem Installato");
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(label6, WM_GETFONT, 0, 0));
  const RECT at = PlaceOf(label6);
  // The new width is there as soon as SetCaption() returns, as no messages are pumped in between.
  EXPECT_EQ(at.right - at.left, TextExtent(label6, font, L"Tipi Di Modem Installato").cx);

  form.CheckBox3.SetChecked(true);
  form.Button2.SetEnabled(true);
  form.Label9.SetVisible(true);
  EXPECT_TRUE(IsWindowEnabled(w.Control("Button2")));
  EXPECT_TRUE(IsWindowVisible(w.Control("Label9")));
  EXPECT_EQ(SendMessageW(w.Control("CheckBox3"), BM_GETCHECK, 0, 0), BST_CHECKED);
  form.CheckBox1.SetChecked(true);  // the group rule unchecks box 3
  EXPECT_EQ(SendMessageW(w.Control("CheckBox1"), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(w.Control("CheckBox3"), BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST(MainWindow, LogScrollsToItsLastLineWithoutWrappingAndEmptiesOnClear) {
  Win32Window w;
  HWND memo = w.Control("Memo1");
  const LONG style = GetWindowLongW(memo, GWL_STYLE);
  EXPECT_TRUE(style & ES_READONLY);
  EXPECT_TRUE(style & ES_MULTILINE);
  EXPECT_TRUE(style & ES_AUTOHSCROLL);  // no word wrap
  EXPECT_TRUE(style & WS_VSCROLL);
  EXPECT_FALSE(style & WS_HSCROLL);
  // The 120 dots make each line far wider than the log, so any wrapping would raise the line count
  // checked below above 41.
  for (int i = 1; i <= 40; ++i) w.Form.Memo1.Add("Line " + std::to_string(i) + std::string(120, '.'));
  // The literal is split after \xFC because the "c" that follows is a hexadecimal digit and would
  // be read as part of the escape.
  w.Form.Memo1.Add("Dr\xFC" "cken Sie den FLASH! Button");  // Windows-1252 in the model
  EXPECT_EQ(SendMessageW(memo, EM_GETLINECOUNT, 0, 0), 41);
  wchar_t last[64] = {};
  *reinterpret_cast<WORD*>(last) = 63;
  // Lines count from 0, so 40 is the 41st. The first word of the buffer tells the control how much
  // room there is, and no terminator is written, so the returned length is used to build the
  // string.
  const LRESULT n = SendMessageW(memo, EM_GETLINE, 40, reinterpret_cast<LPARAM>(last));
  EXPECT_EQ(std::wstring(last, static_cast<std::size_t>(n)), L"Dr\u00FC" L"cken Sie den FLASH! Button");
  // The last line is in view.
  RECT area;
  SendMessageW(memo, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
  // The message returns the index of the topmost line in view. A value above 30 out of 41 lines
  // means that the log has scrolled down to its end.
  const int lastVisible = static_cast<int>(SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0));
  EXPECT_GT(lastVisible, 30);
  w.Form.Memo1.Clear();
  EXPECT_EQ(TextOf(memo), L"");
  w.Form.Memo1.Add("After");
  // Exactly "After": no line break remains from the forty-one lines that were cleared.
  EXPECT_EQ(TextOf(memo), L"After");
}

TEST(MainWindow, GaugeIsAnAquaBarOnTheButtonFace) {
  Win32Window w;
  HWND gauge = w.Control("Gauge1");
  w.Form.Gauge1.SetVisible(true);
  w.Form.Gauge1.SetMaxValue(1000);
  w.Form.Gauge1.SetProgress(250);
  // The pointer is kept and read again after later changes to the model, so it must show the
  // gauge's current state and not a copy.
  const GaugeLook* look = GaugeLookOf(gauge);
  ASSERT_NE(look, nullptr);
  EXPECT_EQ(look->Max, 1000);
  EXPECT_EQ(look->Value, 250);
  // The frame takes one pixel on each side. A progress of 250 out of 1000 fills a quarter of the
  // remaining 369 pixels, which is 92.
  EXPECT_EQ(FilledWidth(*look, 371), (371 - 2) / 4);
  // The pixels, as the gauge paints them into a bitmap.
  HDC screen = GetDC(gauge);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 371, 22);
  HGDIOBJ old = SelectObject(dc, bitmap);
  SendMessageW(gauge, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  // With 92 pixels filled, x = 10 lies in the bar and x = 300 beyond it, while the corner belongs
  // to the frame.
  EXPECT_EQ(GetPixel(dc, 10, 11), RGB(0x00, 0xFF, 0xFF));
  EXPECT_EQ(GetPixel(dc, 300, 11), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(GetPixel(dc, 0, 0), GetSysColor(COLOR_WINDOWTEXT));
  // Its percentage inside the bar, in the middle; the run's words there once it has them.
  EXPECT_EQ(ShownText(*look), L"25%");
  int inked = 0;
  // This area lies around the middle, x = 185, and beyond the filled part, so pixels in the text
  // colour can only come from the caption. More than ten are asked for, which leaves the shape of
  // the digits open.
  for (int x = 150; x < 220; ++x) {
    for (int y = 3; y < 19; ++y) inked += GetPixel(dc, x, y) == GetSysColor(COLOR_WINDOWTEXT) ? 1 : 0;
  }
  EXPECT_GT(inked, 10);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(gauge, screen);
  w.Form.Gauge1.SetCaption("Boot code  25%  3 s left");
  EXPECT_EQ(ShownText(*look), L"Boot code  25%  3 s left");
  // 250 + 5000 is far beyond the maximum of 1000, yet the filled part stops at the full inner
  // width.
  w.Form.Gauge1.AddProgress(5000);
  EXPECT_EQ(FilledWidth(*look, 371), 371 - 2);
}

TEST(MainWindow, ClicksGoToTheModels) {
  Win32Window w;
  TForm1& form = w.Form;
  // Disabled, as at start: a click changes nothing.
  SendMessageW(w.Control("CheckBox1"), BM_CLICK, 0, 0);
  EXPECT_FALSE(form.CheckBox1.Checked());

  w.Ctx.Step = FlashStep::WaitForUser;
  for (int n = 1; n <= 4; ++n) form.CheckBoxOf(n).SetEnabled(true);
  // BM_CLICK is sent, not posted, so the model has already changed when the call returns.
  SendMessageW(w.Control("CheckBox1"), BM_CLICK, 0, 0);
  SendMessageW(w.Control("CheckBox3"), BM_CLICK, 0, 0);
  // Checking box 3 has unchecked box 1, and both the models and the windows must agree on it.
  EXPECT_FALSE(form.CheckBox1.Checked());
  EXPECT_TRUE(form.CheckBox3.Checked());
  EXPECT_EQ(SendMessageW(w.Control("CheckBox1"), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(w.Control("CheckBox3"), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(form.Button2.Enabled());
  SendMessageW(w.Control("CheckBox3"), BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageW(w.Control("CheckBox3"), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // FLASH! is enabled only as long as a box is checked: it came on with box 3 and goes off when a
  // second click clears it.
  EXPECT_FALSE(form.Button2.Enabled());

  // Checking the box through the model has to enable the button as a click does, or the click on
  // FLASH! below would have no effect.
  form.CheckBox2.SetChecked(true);
  SendMessageW(w.Control("Button2"), BM_CLICK, 0, 0);
  EXPECT_EQ(w.Ctx.Step, FlashStep::StartFlashRun);
  EXPECT_TRUE(form.Timer1.Enabled());
}

// The keyboard goes through the loop and the dialog manager, as a user's keys do.
void Key(Win32Window& w, WORD key) {
  // Keys go to the window with the focus, as from a real keyboard, or to the frame when nothing
  // has it. They are posted because the dialog manager handles only messages that the loop takes
  // from the queue.
  HWND focus = GetFocus();
  PostMessageW(focus != nullptr ? focus : w.Frame(), WM_KEYDOWN, key, 1);
  PostMessageW(focus != nullptr ? focus : w.Frame(), WM_KEYUP, key, 0xC0000001);
  w.Pump();
}

TEST(Keyboard, EscapePressesQuitOnlyWhileItIsEnabled) {
  Win32Window w;
  // The keys below reach the form only if its window is the active one, so this is settled first.
  ASSERT_EQ(GetActiveWindow(), w.Frame());
  // With Quit disabled, Escape must have no other way to close the form.
  w.Form.Button1.SetEnabled(false);
  Key(w, VK_ESCAPE);
  EXPECT_FALSE(w.Form.Closed());
  w.Form.Button1.SetEnabled(true);
  Key(w, VK_ESCAPE);
  EXPECT_TRUE(w.Form.Closed());
  EXPECT_FALSE(IsWindowVisible(w.Frame()));
  EXPECT_TRUE(w.Loop.Closing());
}

TEST(Keyboard, TabMovesTheFocusAndAMnemonicPressesItsButton) {
  Win32Window w;
  w.Ctx.Step = FlashStep::WaitForUser;
  // A checked box is what enables FLASH!. Without it, Tab would pass over the button and the
  // mnemonic would find it disabled.
  w.Form.CheckBox2.SetEnabled(true);
  w.Form.CheckBox2.SetChecked(true);
  SetFocus(w.Control("Memo1"));
  Key(w, VK_TAB);
  // Start Over comes between the log and FLASH! in the tab order, but it is disabled and therefore
  // skipped.
  EXPECT_EQ(GetFocus(), w.Control("Button2"));
  Key(w, VK_TAB);
  EXPECT_EQ(GetFocus(), w.Control("Button1"));
  // Alt+F: "&FLASH!".
  PostMessageW(GetFocus(), WM_SYSKEYDOWN, 'F', 0x20000001);
  // The mnemonic is matched on this character message; bit 29, 0x20000000, says that Alt is held.
  // The focus is on Quit, so the key must find its button by the letter and not by the focus.
  PostMessageW(GetFocus(), WM_SYSCHAR, 'f', 0x20000001);
  PostMessageW(GetFocus(), WM_SYSKEYUP, 'F', 0xE0000001);
  w.Pump();
  EXPECT_EQ(w.Ctx.Step, FlashStep::StartFlashRun);
}

// The icon a box shows: that of its first icon control, null when it has none.
HICON QuestionIconOf(HWND box) {
  HICON icon = nullptr;
  // Returning FALSE ends the enumeration, so the first icon found is the one kept; TRUE moves on
  // to the next child.
  EnumChildWindows(
      box,
      [](HWND child, LPARAM p) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(child, name, 16);
        if (lstrcmpiW(name, L"Static") != 0 || (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) return TRUE;
        *reinterpret_cast<HICON*>(p) = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&icon));
  return icon;
}

TEST(CloseRequest, CloseBoxAndExitAskWhileAFlashIsOnAndNoKeepsTheWindow) {
  Win32Window w;
  // The question depends on this switch, which the test sets itself because no flash is running.
  w.Form.AskBeforeClosing = true;
  std::vector<std::string> asked;
  bool answerYes = false;
  std::vector<HICON> icons;
  // Called while the box is up. The code that opened the box does not go on until it is closed, so
  // the handler has to answer every box or the test would hang.
  w.Front.OnModalShown = [&](HWND box) {
    asked.push_back(Utf8(TextOf(box)));
    icons.push_back(QuestionIconOf(box));
    if (answerYes) {
      // A button of a task dialog is pressed by its id through this message.
      PostMessageW(box, TDM_CLICK_BUTTON, IDYES, 0);
    } else {
      // Escape, which is "No".
      PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1);
    }
  };
  PostMessageW(w.Frame(), WM_CLOSE, 0, 0);
  w.Pump();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_FALSE(w.Form.Closed());
  // Needs no pumping: Click() returns only after the box has been answered, so the count can be
  // checked at once.
  w.Form.File1.Click();
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_FALSE(w.Form.Closed());
  answerYes = true;
  // The third way to close, the menu command as Windows delivers it. Together the three show that
  // each way goes through the same question.
  PostMessageW(w.Frame(), WM_COMMAND, ExitCommand, 0);
  w.Pump();
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_TRUE(w.Form.Closed());
  for (const std::string& caption : asked) EXPECT_EQ(caption, "Pelmora 56K Strata Modem Upgrade Program  ");
  // The question's icon, as the message box and the Qt window show it.
  for (HICON icon : icons) EXPECT_EQ(icon, LoadIconW(nullptr, IDI_QUESTION));
}

TEST(CloseRequest, EndOfTheSessionClosesWithoutTheQuestion) {
  Win32Window w;
  w.Form.AskBeforeClosing = true;
  bool asked = false;
  // No box is expected. If one does come up, it is recorded and closed, so that the test fails
  // instead of hanging.
  w.Front.OnModalShown = [&](HWND box) {
    asked = true;
    PostMessageW(box, WM_CLOSE, 0, 0);
  };
  // A flash holds the session's end: Windows is asked to wait.
  HoldSessionEnd(true);
  // The message is sent directly because its result is the answer: FALSE asks Windows to hold the
  // session's end, TRUE lets it go on.
  EXPECT_EQ(SendMessageW(w.Frame(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE);
  HoldSessionEnd(false);
  EXPECT_EQ(SendMessageW(w.Frame(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  // Windows first asks and then announces the end; TRUE here means the session is really ending.
  // The form must be closed when this call returns, as no messages are pumped afterwards.
  SendMessageW(w.Frame(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_FALSE(asked);
  EXPECT_TRUE(w.Form.Closed());
  EXPECT_TRUE(w.Loop.Closing());
}

// The text a message box shows, from its static control.
std::wstring BoxText(HWND box) {
  std::wstring all;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM p) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(child, name, 16);
        if (lstrcmpiW(name, L"Static") == 0) {
          const std::wstring text = TextOf(child);
          // The texts of all static children are joined without a separator. The one that holds
          // the icon has no text and adds nothing.
          if (!text.empty()) *reinterpret_cast<std::wstring*>(p) += text;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

TEST(MessageBoxes, ErrorsInAClickHandlerGoToOneErrorBoxEachAndTheWindowStays) {
  struct Case {
    std::function<void()> Throw;
    std::wstring Shown;
  };
  // The first two exceptions are shown with their own text, the third with words around it that
  // call it a fault of the program. The byte \xFC in the second must arrive as "ü", so the text is
  // read as Windows-1252.
  const Case cases[] = {
      {[] { throw ERangeError("Range check error: port number = 7 is outside 1..4"); },
       L"Range check error: port number = 7 is outside 1..4"},
      {[] { throw EInOutError(2, "Cannot open c:\\~1~Z~6~1.$$$ (B\xFC" "ro): No such file"); },
       L"Cannot open c:\\~1~Z~6~1.$$$ (B\u00FCro): No such file"},
      {[] { throw std::logic_error("the step table has a hole"); },
       L"internal error: the step table has a hole - this is a fault of the program; please report it with the "
       L"command line and this text"},
  };
  for (const Case& c : cases) {
    Win32Window w;
    // This takes the place of the button's own handler, so the click only throws, and a form that
    // closes could only have been closed by the error handling.
    w.Form.Button1.OnClick = c.Throw;
    std::vector<std::wstring> shown;
    w.Front.OnModalShown = [&](HWND box) {
      shown.push_back(BoxText(box));
      EXPECT_EQ(TextOf(box), L"Pelmora 56K Strata Modem Upgrade Program  ");
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    };
    // Returns only once the box has been closed, so the list below is complete, and a second box
    // for the same error would appear in it.
    SendMessageW(w.Control("Button1"), BM_CLICK, 0, 0);
    EXPECT_EQ(shown, std::vector<std::wstring>{c.Shown});
    EXPECT_FALSE(w.Form.Closed());
  }
}

TEST(MessageBoxes, TheLoopGoesOnWhileABoxIsUp) {
  Win32Window w;
  bool ran = false;
  w.Front.OnModalShown = [&](HWND box) {
    // Only this posted work closes the box. If the loop stood still while a box is up,
    // ShowMessageBox() would never return.
    w.Loop.Post([&ran, box] {
      ran = true;
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
  };
  w.Front.ShowMessageBox("Incorrect flash utility for modem.", MessageIcon::Error);
  EXPECT_TRUE(ran);
}

TEST(SearchPopup, ComesAndGoesWithTheFormsPopup) {
  Win32Window w;
  w.Form.CreateSearchPopup();
  // Asked for right after the popup is created, without pumping: the window must already be there
  // and visible.
  SearchPopupView* popup = w.Front.Popup();
  ASSERT_NE(popup, nullptr);
  HWND window = popup->Window();
  EXPECT_TRUE(IsWindowVisible(window));
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & WS_CAPTION);
  EXPECT_FALSE(style & WS_BORDER);
  EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // The frame owns the popup but is not its parent, so the popup stays above it without being
  // clipped to it.
  EXPECT_EQ(GetWindow(window, GW_OWNER), w.Frame());
  // The main window keeps the keyboard.
  EXPECT_EQ(GetActiveWindow(), w.Frame());
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 468);
  EXPECT_EQ(client.bottom, 44);
  const RECT panel = PlaceOf(popup->PanelWindow());
  // The panel is 470 wide and starts at -1, so it reaches one pixel past the client area of 468 on
  // each side and its side edges are out of sight.
  EXPECT_EQ(panel.left, -1);
  EXPECT_EQ(panel.top, 0);
  EXPECT_EQ(panel.right - panel.left, 470);
  EXPECT_EQ(panel.bottom - panel.top, 43);
  EXPECT_EQ(PanelLookOf(popup->PanelWindow())->Caption, L"Searching for your modems.. please wait!");
  EXPECT_EQ(PanelLookOf(popup->PanelWindow())->CaptionColor, RGB(0xFF, 0, 0));
  RECT frame, popupFrame;
  GetWindowRect(w.Frame(), &frame);
  GetWindowRect(window, &popupFrame);
  // Only the horizontal centre is compared; the popup's height on the screen is left open.
  EXPECT_NEAR((frame.left + frame.right) / 2, (popupFrame.left + popupFrame.right) / 2, 1);

  w.Form.DestroySearchPopup();
  EXPECT_EQ(w.Front.Popup(), nullptr);
  // The handle was read while the popup existed, so it can still be tested now that Popup()
  // returns null.
  EXPECT_FALSE(IsWindow(window));
}

TEST(AboutBox, IsModalWithTheFormsLayoutAndClosesOnEnter) {
  Win32Window w;
  bool seen = false;
  // The checks run inside this callback because the box exists only while Click() below is
  // waiting.
  w.Front.OnModalShown = [&](HWND box) {
    seen = true;
    EXPECT_EQ(TextOf(box), L"About");
    EXPECT_FALSE(IsWindowEnabled(w.Frame()));  // modal
    // The form's size, taller only by what the panel had to grow to show every notice whole.
    HWND panel = FindWindowExW(box, nullptr, L"PelmoraPanel", nullptr);
    ASSERT_NE(panel, nullptr);
    RECT panelRect;
    GetClientRect(panel, &panelRect);
    // The panel is 161 high in the form's layout. What it grew beyond that must appear in the box
    // and in the button's position too: with 20 pixels more, the box is 233 high and OK sits at
    // 200.
    const int grown = panelRect.bottom - 161;
    EXPECT_GE(grown, 0);
    RECT client;
    GetClientRect(box, &client);
    EXPECT_EQ(client.right, 298);
    EXPECT_EQ(client.bottom, 213 + grown);
    ExpectCaptionsWholeAndApart(panel);
    HWND ok = GetDlgItem(box, IDOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(TextOf(ok), L"OK");
    EXPECT_EQ(GetWindowLongW(ok, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    // Enter is posted to this button at the end, so it has to hold the focus for the key to stand
    // for what a user would press.
    EXPECT_EQ(GetFocus(), ok);
    const RECT okAt = PlaceOf(ok);
    EXPECT_EQ(okAt.left, 111);
    EXPECT_EQ(okAt.top, 180 + grown);
    std::vector<std::wstring> texts;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM p) -> BOOL {
          const std::wstring text = TextOf(child);
          if (!text.empty()) reinterpret_cast<std::vector<std::wstring>*>(p)->push_back(text);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"Pelmora 56K Strata Modem Upgrade Program"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"Version 1.57/32-bit"), texts.end());
    // Enter presses the default button.
    PostMessageW(ok, WM_KEYDOWN, VK_RETURN, 1);
  };
  w.Form.About1.Click();  // returns once the box is closed
  // Without this check the test would pass even if no box had ever come up, since all the other
  // checks are in the callback.
  EXPECT_TRUE(seen);
  EXPECT_TRUE(IsWindowEnabled(w.Frame()));
}

TEST(PortTips, RowsTellTheirPortAndWhyItWasRefused) {
  Win32Window w;
  // One entry for each row, in order. The empty third one stands for a row without a port, which
  // the tip has to put into words.
  w.Front.ShowPortPaths({"COM1", "COM7", "", "COM4"});
  auto tip = [&w](int n) {
    wchar_t text[256] = {};
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = w.Frame();
    // A tip is found by the frame together with the handle of the row's edit box, so both have to
    // match what was registered.
    tool.uId = reinterpret_cast<UINT_PTR>(w.Control(("Edit" + std::to_string(n)).c_str()));
    tool.lpszText = text;
    SendMessageW(w.Front.Window()->TipWindow(), TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
    return std::wstring(text);
  };
  EXPECT_EQ(tip(1), L"COM1");
  EXPECT_EQ(tip(3), L"no device");
  ProbeOutcome outcome;
  // The first field is the row, 2, and the path is what ShowPortPaths() gave that row. The tip
  // then holds the path and the reason on two lines.
  outcome.OpenFailure = PortOpenFailure{2, SerialOpenFailure::InUse, "COM7", "in use by another program", ""};
  w.Front.PortProbed(outcome);
  EXPECT_EQ(tip(2), L"COM7\nin use by another program");
}

// The button id of box shows caption whole: inside its bevel and focus frame, clear of the button
// beside it and inside the box.
void ExpectButtonCaptionFits(HWND box, int id, const std::wstring& caption) {
  HWND button = GetDlgItem(box, id);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(TextOf(button), caption);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0));
  const SIZE text = TextExtent(button, font, caption);
  const RECT at = PlaceOf(button);
  // Room for the bevel and the focus frame on both sides, measured as for the main window's
  // buttons.
  const int frame = 2 * (GetSystemMetrics(SM_CXEDGE) + 2);
  EXPECT_GE(at.right - at.left, text.cx + frame) << "the caption needs " << text.cx << " pixels";
  EXPECT_GE(at.left, 0);
  HWND cancel = GetDlgItem(box, IDCANCEL);
  // A box without a Cancel button has no neighbour to compare with. Both rectangles are relative
  // to the box, so they can be intersected directly.
  if (cancel != nullptr) {
    RECT both;
    const RECT there = PlaceOf(cancel);
    EXPECT_FALSE(IntersectRect(&both, &at, &there));
  }
}

// The bare program offers a firmware file: a box with "Open firmware file..." and Cancel, then
// the system's file dialog.
TEST(FirmwareOffer, OpenGoesOnToTheFileDialogAndCancelAnywhereCancels) {
  // The process id in the name keeps test programs that run at the same time from using the same
  // file.
  const auto file = std::filesystem::temp_directory_path() / ("pelmora-offer-" + std::to_string(GetCurrentProcessId()) + ".exe");
  std::ofstream(file, std::ios::binary) << "MZ";
  struct Case {
    bool Open;        // the offer's answer
    bool PickFile;    // the file dialog's
    FirmwareOffer Result;
  };
  // Three cases are enough: once the offer itself is cancelled no file dialog appears, so what
  // would be picked there does not matter.
  for (const Case c : {Case{true, true, FirmwareOffer::Chosen}, Case{true, false, FirmwareOffer::Cancelled},
                       Case{false, false, FirmwareOffer::Cancelled}}) {
    Win32Window w;
    std::vector<std::wstring> boxes;
    w.Front.OnModalShown = [&](HWND box) {
      boxes.push_back(TextOf(box));
      // The callback runs once for each box. The count tells them apart: the first is the offer,
      // the second the system's file dialog.
      if (boxes.size() == 1) {
        EXPECT_NE(BoxText(box).find(L"carries no firmware"), std::wstring::npos) << Utf8(BoxText(box));
        ExpectButtonCaptionFits(box, 100, L"Open firmware file...");
        if (c.Open) {
          PostMessageW(box, TDM_CLICK_BUTTON, 100, 0);
        } else {
          PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1);
        }
        return;
      }
      if (c.PickFile) {
        // The file name box of the system's dialog (cmb13, or edt1 in the old style).
        HWND name = GetDlgItem(box, 0x47C);
        if (name == nullptr) name = GetDlgItem(box, 0x480);
        ASSERT_NE(name, nullptr);
        // The full path is entered, so the folder in which the dialog happens to open has no
        // influence.
        SetWindowTextW(name, file.wstring().c_str());
        PostMessageW(box, WM_COMMAND, IDOK, 0);
      } else {
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
      }
    };
    std::string path;
    EXPECT_EQ(w.Front.OfferFirmwareFile("This utility carries no firmware.", path), c.Result);
    // Cancelling the offer must end it there; a second box would mean that the file dialog had
    // opened all the same.
    EXPECT_EQ(boxes.size(), c.Open ? 2u : 1u);
    if (c.Result == FirmwareOffer::Chosen) {
      EXPECT_EQ(std::filesystem::path(path), file);
    }
  }
  std::filesystem::remove(file);
}

TEST(PortTips, ASearchThatFoundNothingListsTheRefusedPortsInOneBoxAfterItsStep) {
  Win32Window w;
  std::vector<std::wstring> shown;
  w.Front.OnModalShown = [&](HWND box) {
    shown.push_back(BoxText(box));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  };
  // Two kinds of refusal are given together: a port in use, which the user can do something about,
  // and one that does not exist, which the box leaves out.
  w.Front.SearchFoundNothing({PortOpenFailure{1, SerialOpenFailure::InUse, "COM1", "in use by another program", ""},
                              PortOpenFailure{4, SerialOpenFailure::Missing, "COM4", "the device does not exist", ""}});
  // The verdict comes after the search result and must join it in the same box. It has 24
  // characters, so with the two line breaks before it, it makes up the last 26 of the text checked
  // below.
  w.Front.ShowVerdict("no modem was flashed: V.");
  EXPECT_TRUE(shown.empty());  // not inside the step that ended the search
  w.Pump();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(L"COM1 (COM1): in use by another program"), std::wstring::npos) << Utf8(shown[0]);
  EXPECT_EQ(shown[0].find(L"COM4"), std::wstring::npos);  // a port that is not there is no news
  // The run's verdict beneath, in the same box.
  EXPECT_EQ(shown[0].substr(shown[0].size() - 26), L"\n\nno modem was flashed: V.") << Utf8(shown[0]);

  shown.clear();
  // With only a missing port there is nothing to report about ports, and the box holds the verdict
  // alone, without blank lines before it.
  w.Front.SearchFoundNothing({PortOpenFailure{4, SerialOpenFailure::Missing, "COM4", "the device does not exist", ""}});
  w.Front.ShowVerdict("no modem was flashed: V.");
  w.Pump();
  EXPECT_EQ(shown, std::vector<std::wstring>{L"no modem was flashed: V."});

  // COM ports past the four searched are named, with how to reach one, refused ports or not.
  shown.clear();
  const WindowsPorts ports = MapWindowsPorts({{"COM7", "USB Serial Port", false}}, {}, "");
  // No port was refused here, yet the hint alone is enough for the box to say more than the
  // verdict.
  w.Front.SearchFoundNothing({}, OtherPortsHint(ports));
  w.Front.ShowVerdict("no modem was flashed: V.");
  w.Pump();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(L"No modem was found on COM1 to COM4."), std::wstring::npos) << Utf8(shown[0]);
  EXPECT_NE(shown[0].find(L"COM7 (USB Serial Port)"), std::wstring::npos) << Utf8(shown[0]);
  EXPECT_NE(shown[0].find(L"--port COM7"), std::wstring::npos) << Utf8(shown[0]);
}

// A run that did not flash the modem ends in one box with the run's verdict, once the step that
// ended it has returned; here a search on four ports with no modem behind them.
TEST(RunVerdict, ASearchThatFoundNoModemEndsInOneBoxWithTheVerdict) {
  const auto dir = std::filesystem::temp_directory_path() / ("pelmora-verdict-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(dir);
  const std::string program = (dir / "pelmora-flash.exe").string();
  PackOptions pack;
  pack.BaseBytes = std::vector<std::uint8_t>(256, 0x7F);
  // This is the end-of-file record of Intel HEX and carries no data. The search finds no modem, so
  // no contents are needed for an upload.
  const std::string hex = ":00000001FF\r\n";
  pack.Boot = PackedHex{{hex.begin(), hex.end()}, "BOOT.HEX", 0x2B08A000};
  pack.Main = PackedHex{{hex.begin(), hex.end()}, "MAIN.HEX", 0x2B08A000};
  pack.Trailer.Ati3Response = "STRATA56";
  pack.Trailer.Countries[0] = true;
  WritePackedUtility(program, pack);
  {
    // The inner block ends the application, the front end and the loop before the directory with
    // the program file is removed.
    Win32EventLoop loop;
    SimSerialDeviceFactory devices{loop};
    Win32FrontEnd front(loop, &loop);
    FlashApplication app(loop, devices, front, program, {});
    front.Attach(app.Form());
    front.ShowPortPaths({"COM1", "COM2", "COM3", "COM4"});
    front.ShowMainWindow();
    std::vector<std::wstring> shown;
    std::string lastLine;
    front.OnModalShown = [&](HWND box) {
      shown.push_back(BoxText(box));
      // The last log line is taken while the box is up. Read after the run, it could not show that
      // "Complete." was logged before the box appeared.
      lastLine = app.Form().Memo1.Lines().empty() ? "" : app.Form().Memo1.Lines().back();
      EXPECT_FALSE(app.Form().Timer1.Enabled());
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    };
    app.Show();
    // A limit of 60 seconds in real time, which only a failing run uses up; otherwise the loop
    // ends with the first box.
    const auto end = loop.NowMs() + 60000;
    while (loop.NowMs() < end && shown.empty()) {
      loop.ProcessMessages();
      loop.WaitUntil(loop.NowMs() + 5);
    }
    // Goes on for another half second after the first box, so that a second one would have time to
    // appear and be counted.
    for (const auto until = loop.NowMs() + 500; loop.NowMs() < until;) {
      loop.ProcessMessages();
      loop.WaitUntil(loop.NowMs() + 5);
    }
    const std::string verdict = VerdictSentence(app.Report(RunEnding::Normal));
    // A search from position 0 only, so the sentence must begin with these words; the rest is
    // compared in full with the box below.
    EXPECT_EQ(verdict.rfind("no modem was flashed: none answered on COM1 to COM4", 0), 0u) << verdict;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], FromCp1252(verdict)) << Utf8(shown[0]);
    EXPECT_EQ(lastLine, "Complete.");
    EXPECT_FALSE(app.Form().Closed());
    app.Form().Close();
  }
  std::error_code ec;
  // The error code keeps a failed removal from throwing, so leftovers in the temporary directory
  // do not fail the test.
  std::filesystem::remove_all(dir, ec);
}

// The boxes that end a run by themselves, the refusal's and a run-time error's, say the verdict
// beneath their own text, in the same box.
TEST(RunVerdict, TheRefusalAndAnErrorCarryTheVerdictBeneathTheirOwnText) {
  const std::string verdict = "COM2 was not flashed: what became of it.";
  {
    Win32Window w;
    std::vector<std::wstring> shown;
    w.Front.OnModalShown = [&](HWND box) {
      shown.push_back(BoxText(box));
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    };
    // The verdict is handed over with the error, and the two are joined by a blank line in one
    // box.
    w.Loop.ShowError(ERangeError("Range check error"), verdict);
    EXPECT_EQ(shown, std::vector<std::wstring>{L"Range check error\n\nCOM2 was not flashed: what became of it."});
    // Emptied so that the next comparison sees the refusal's box alone.
    shown.clear();
    // No sound file here: the box alone.
    w.Form.MediaPlayer1.reset();
    RejectModemAndClose(w.Form, verdict);
    EXPECT_EQ(shown,
              std::vector<std::wstring>{L"Incorrect flash utility for modem.\n\nCOM2 was not flashed: what became of it."});
    // The refusal also closes the form, which the error before it had no reason to do; the same
    // window serves both, so the error must have left it usable.
    EXPECT_TRUE(w.Form.Closed());
  }
}

TEST(WavePlayer, PlaysWithoutWaitingAndAMissingFileIsAnError) {
  const auto path = std::filesystem::temp_directory_path() / ("pelmora-sound-" + std::to_string(GetCurrentProcessId()) + ".wav");
  WavePlayer player;
  // WriteWave() creates the sound file and returns the name under which the player opens it.
  player.FileName = WriteWave(path);
  const auto start = std::chrono::steady_clock::now();
  player.Open();
  player.Play();
  player.Close();
  // The limit covers all three calls, so neither Play() nor Close() may wait for long on the
  // sound.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The file goes only after Close(). This form of remove() throws if Windows refuses, so a
  // refusal would fail the test.
  std::filesystem::remove(path);

  WavePlayer missing;
  missing.FileName = "C:\\nonexistent\\~W~T~F~9.WAV";
  // Only Open() reports the missing file. Play() and Close() on a player that never opened must do
  // nothing, so a caller that has caught the error can still call them.
  EXPECT_THROW(missing.Open(), Exception);
  EXPECT_NO_THROW(missing.Play());
  EXPECT_NO_THROW(missing.Close());
}

}  // namespace
