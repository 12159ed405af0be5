/*
 * Each Bind function gives its widget the fixed traits once, then hands over a sync that redraws
 * state, caption and place from the model, run at once and again on each notification. User clicks
 * take the other way: through the event loop to the model's Click, whose changes come back by the
 * sync. The callbacks hold model and loop by reference, so both must outlive the widget's use of
 * them.
 */
#include "frontends/qt/control_binding.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <memory>

#include "frontends/qt/form_style.h"
#include "frontends/qt/gauge_widget.h"
#include "frontends/qt/panel_widget.h"
#include "frontends/qt/qt_text.h"

namespace {

// Runs sync now and after every change of the model, for as long as the widget lives (the models
// outlive no window, but a notification during tear-down must find nothing to draw on).
template <typename W, typename Sync>
void Follow(Control& model, W* widget, Sync sync) {
  // The observer stays registered with the model after the widget is gone. QPointer turns null
  // when Qt destroys the widget, and run then does nothing.
  QPointer<W> guard(widget);
  auto run = [guard, sync] {
    if (guard) sync(guard.data());
  };
  run();
  model.Observe(run);
}

// Runs first in each sync, because the size hints used for placing depend on the font set here.
void ApplyCommon(const Control& model, QWidget* widget) {
  widget->setFont(FormFont(model.Font));
  widget->setEnabled(model.Enabled());
  widget->setVisible(model.Visible());
}

void SetTextColor(QWidget* widget, Color color) {
  if (color == Color::Default) return;
  QPalette palette = widget->palette();
  const QColor value = ToQColor(color, palette);
  // The disabled group is set as well, so a coloured text keeps its colour while the control is
  // disabled. The three roles cover labels, edits and buttons.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::WindowText, value);
    palette.setColor(group, QPalette::Text, value);
    palette.setColor(group, QPalette::ButtonText, value);
  }
  widget->setPalette(palette);
}

}  // namespace

void ApplyBounds(const Control& model, QWidget* widget) {
  const Bounds& b = model.Position;
  // The hint measures the current font and text, so callers set both before placing. A width of 0
  // with a height of 21 takes the hint's width and keeps the 21.
  const QSize hint = widget->sizeHint();
  widget->setGeometry(b.Left, b.Top, b.Width > 0 ? b.Width : hint.width(), b.Height > 0 ? b.Height : hint.height());
}

void PlaceLabel(const Label& model, QLabel* widget) {
  const Bounds& b = model.Position;
  // Inside the parent's bevel; the form's own font is narrower than the ones found here, so a
  // caption sized to its text may not fit where the form had room for it.
  const QWidget* parent = widget->parentWidget();
  // A parent 200 wide and a label at 10 leave 188 pixels.
  const int room = parent ? parent->width() - 2 - b.Left : QWIDGETSIZE_MAX;
  int width = b.Width;
  if (width <= 0) {
    // An earlier sync may have left wrapping on, which would falsify the one-line width measured
    // next.
    widget->setWordWrap(false);
    width = widget->sizeHint().width();
    if (width <= room) {
      widget->setGeometry(b.Left, b.Top, width, b.Height > 0 ? b.Height : widget->sizeHint().height());
      return;
    }
    // A caption 230 wide in a room of 188 falls through to wrapping at 188.
    width = room;
  }
  widget->setWordWrap(true);
  // The model's height is a minimum: 13 grows to 26 when the wrapped text needs 26.
  widget->setGeometry(b.Left, b.Top, width, std::max(b.Height, widget->heightForWidth(width)));
}

void BindLabel(Label& model, QLabel* widget) {
  // Keeps Qt from reading a caption that looks like markup as rich text.
  widget->setTextFormat(Qt::PlainText);
  widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  widget->setContentsMargins(0, 0, 0, 0);
  SetTextColor(widget, model.Font.FontColor);
  Follow(model, widget, [&model](QLabel* w) {
    ApplyCommon(model, w);
    w->setText(FromCp1252(model.Caption()));
    PlaceLabel(model, w);
  });
}

void BindPanel(Panel& model, PanelWidget* widget) {
  if (model.Font.FontColor != Color::Default) widget->SetCaptionColor(ToQColor(model.Font.FontColor, widget->palette()));
  Follow(model, widget, [&model](PanelWidget* w) {
    ApplyCommon(model, w);
    w->SetCaption(FromCp1252(model.Caption()));
    ApplyBounds(model, w);
  });
}

void BindEdit(Edit& model, QLineEdit* widget) {
  widget->setReadOnly(true);  // only the program writes it, even while enabled
  SetTextColor(widget, model.Font.FontColor);
  Follow(model, widget, [&model](QLineEdit* w) {
    ApplyCommon(model, w);
    const QString text = FromCp1252(model.Text());
    // Rewriting the same text would drop the user's selection and cursor on each unrelated
    // notification.
    if (w->text() != text) {
      w->setText(text);
      // Shows the start of a text too long for the field.
      w->setCursorPosition(0);
    }
    ApplyBounds(model, w);
  });
}

void BindButton(Button& model, QPushButton* widget, EventLoop& loop) {
  // Inside a dialog Qt would otherwise let a focused button take over as default, and Enter would
  // press it instead of the model's default button.
  widget->setAutoDefault(false);
  widget->setDefault(model.IsDefault);
  SetTextColor(widget, model.Font.FontColor);
  Follow(model, widget, [&model](QPushButton* w) {
    ApplyCommon(model, w);
    w->setText(FromCp1252(model.Caption()));  // "&" marks the mnemonic, as on the form
    ApplyBounds(model, w);
  });
  QObject::connect(widget, &QPushButton::clicked, widget, [&model, &loop] {
    loop.Dispatch([&model] { model.Click(); });
  });
}

void BindCheckBox(CheckBox& model, QCheckBox* widget, EventLoop& loop) {
  Follow(model, widget, [&model](QCheckBox* w) {
    ApplyCommon(model, w);
    w->setText(FromCp1252(model.Caption()));
    const QSignalBlocker quiet(w);
    w->setChecked(model.Checked());
    ApplyBounds(model, w);
  });
  // The widget has toggled itself already; put it back and let the model decide, so what is shown
  // is always the model's state.
  QObject::connect(widget, &QCheckBox::clicked, widget, [&model, &loop, widget] {
    {
      // With the model unchecked, a click shows a tick, this takes it away, and Click may bring it
      // back through the sync. The inner block ends the signal blocking before Click runs.
      const QSignalBlocker quiet(widget);
      widget->setChecked(model.Checked());
    }
    loop.Dispatch([&model] { model.Click(); });
  });
}

void BindMemo(Memo& model, QPlainTextEdit* widget) {
  widget->setReadOnly(true);
  widget->setLineWrapMode(QPlainTextEdit::NoWrap);
  widget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  widget->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  widget->setUndoRedoEnabled(false);
  widget->setFrameShape(QFrame::StyledPanel);
  widget->setFrameShadow(QFrame::Sunken);
  // Lines already drawn; the model only ever appends or empties.
  auto shown = std::make_shared<std::size_t>(0);
  // The count is held by pointer because the sync is copied into the observer; the copies must
  // agree on which lines are drawn.
  Follow(model, widget, [&model, shown](QPlainTextEdit* w) {
    ApplyCommon(model, w);
    ApplyBounds(model, w);
    const auto& lines = model.Lines();
    // Fewer lines than drawn means the memo was emptied. With 5 drawn and 2 now present, the
    // widget is cleared and both are drawn afresh.
    if (lines.size() < *shown) {
      w->clear();
      *shown = 0;
    }
    // Leaves the user's scroll position alone when a notification brings no new line.
    if (lines.size() == *shown) return;
    for (std::size_t i = *shown; i < lines.size(); ++i) w->appendPlainText(FromCp1252(lines[i]));
    *shown = lines.size();
    // Brings the newest line into view, from its first column.
    w->verticalScrollBar()->setValue(w->verticalScrollBar()->maximum());
    w->horizontalScrollBar()->setValue(0);
  });
}

void BindGauge(Gauge& model, GaugeWidget* widget) {
  Follow(model, widget, [&model](GaugeWidget* w) {
    ApplyCommon(model, w);
    w->SetColors(ToQColor(model.ForeColor, w->palette()), ToQColor(model.BackColor, w->palette()));
    w->SetRange(model.MaxValue(), model.Progress());
    w->SetText(FromCp1252(model.Caption()));
    ApplyBounds(model, w);
  });
}

void BindMenuItem(MenuItem& model, QAction* action, EventLoop& loop) {
  // An action is no QWidget, so ApplyCommon cannot serve it; the same guard against a destroyed
  // target is built by hand.
  QPointer<QAction> guard(action);
  auto sync = [guard, &model] {
    if (!guard) return;
    guard->setText(FromCp1252(model.Caption()));
    guard->setEnabled(model.Enabled());
    guard->setVisible(model.Visible());
  };
  sync();
  model.Observe(sync);
  QObject::connect(action, &QAction::triggered, action, [&model, &loop] {
    loop.Dispatch([&model] { model.Click(); });
  });
}
