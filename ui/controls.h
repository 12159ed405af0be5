#pragma once
// Models of the window's controls: the properties the system touches and a change notification.
// A front end observes them and draws; the program only ever talks to the models. All texts are
// Windows-1252 byte strings.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "messages/message_catalog.h"

enum class Color { Default, Black, Navy, Maroon, Purple, Red, Blue, Aqua, ButtonFace };

struct Bounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;   // 0 = sized to its content (labels)
  int Height = 0;
};

struct FontSpec {
  Color FontColor = Color::Default;
  bool Bold = false;
  bool Italic = false;
  int Height = -11;  // pixels, negative as the form stores it (-11 = 8 point)
};

class Control {
 public:
  Control(std::string name, Bounds bounds) : Name(std::move(name)), Position(bounds) {}
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string Name;
  Bounds Position;
  FontSpec Font;

  bool Enabled() const { return IsEnabled; }
  void SetEnabled(bool enabled) { Set(IsEnabled, enabled); }
  bool Visible() const { return IsVisible; }
  void SetVisible(bool visible) { Set(IsVisible, visible); }
  // Caption of a label, panel, button, check box or menu item; text of an edit box.
  const std::string& Caption() const { return Text; }
  void SetCaption(const std::string& text) { Set(Text, text); }

  // Observers run after every change of a property.
  void Observe(std::function<void()> observer) { Observers.push_back(std::move(observer)); }

 protected:
  template <typename T>
  void Set(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Notify();
  }
  void Notify() {
    for (const auto& observer : Observers) observer();
  }

 private:
  bool IsEnabled = true;
  bool IsVisible = true;
  std::string Text;
  std::vector<std::function<void()>> Observers;
};

class Label : public Control {
 public:
  using Control::Control;
};

class Panel : public Control {
 public:
  using Control::Control;
};

class Edit : public Control {
 public:
  using Control::Control;
  const std::string& Text() const { return Caption(); }
  void SetText(const std::string& text) { SetCaption(text); }
};

class Button : public Control {
 public:
  using Control::Control;
  std::function<void()> OnClick;
  bool IsDefault = false;
  bool IsCancel = false;
  // A user's click: only an enabled, visible button reacts.
  void Click() {
    if (Enabled() && Visible() && OnClick) OnClick();
  }
};

class MenuItem : public Control {
 public:
  using Control::Control;
  std::function<void()> OnClick;
  void Click() {
    if (Enabled() && OnClick) OnClick();
  }
};

// Setting the checked state from the program runs OnClick whenever the state changes, exactly as a
// user's click would; that is what keeps the check boxes a group.
class CheckBox : public Control {
 public:
  using Control::Control;
  std::function<void()> OnClick;
  bool Checked() const { return IsChecked; }
  void SetChecked(bool checked) {
    if (checked == IsChecked) return;
    IsChecked = checked;
    Notify();
    if (OnClick) OnClick();
  }
  // A user's click toggles an enabled box.
  void Click() {
    if (Enabled() && Visible()) SetChecked(!IsChecked);
  }

 private:
  bool IsChecked = false;
};

// Progress bar: the progress is clamped to 0..MaxValue.
class Gauge : public Control {
 public:
  using Control::Control;
  Color ForeColor = Color::Aqua;
  Color BackColor = Color::ButtonFace;
  std::int64_t MaxValue() const { return Max; }
  std::int64_t Progress() const { return Value; }
  void SetMaxValue(std::int64_t max) {
    Max = std::max<std::int64_t>(0, max);
    Value = std::min(Value, Max);
    Notify();
  }
  void SetProgress(std::int64_t progress) { Set(Value, std::clamp<std::int64_t>(progress, 0, Max)); }
  void AddProgress(std::int64_t amount) { SetProgress(Value + amount); }

 private:
  std::int64_t Max = 100;
  std::int64_t Value = 0;
};

// The event log: whole lines appended at the end, never trimmed; emptied only by Clear.
class Memo : public Control {
 public:
  using Control::Control;
  const std::vector<std::string>& Lines() const { return AllLines; }
  // catalogueId: the catalogue message the line starts with, when it has one.
  void Add(const std::string& line, std::optional<MessageId> catalogueId = std::nullopt) {
    AllLines.push_back(line);
    for (const auto& observer : LineObservers) observer(line);
    for (const auto& observer : IdLineObservers) observer(line, catalogueId);
    Notify();
  }
  void Clear() {
    AllLines.clear();
    Notify();
  }
  // Runs for every appended line (the headless front end prints them as they come).
  void ObserveLines(std::function<void(const std::string&)> observer) {
    LineObservers.push_back(std::move(observer));
  }
  // The same with the catalogue id of each line (a machine-readable log wants it).
  void ObserveLinesWithIds(std::function<void(const std::string&, std::optional<MessageId>)> observer) {
    IdLineObservers.push_back(std::move(observer));
  }

 private:
  std::vector<std::string> AllLines;
  std::vector<std::function<void(const std::string&)>> LineObservers;
  std::vector<std::function<void(const std::string&, std::optional<MessageId>)>> IdLineObservers;
};
