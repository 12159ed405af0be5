#pragma once
// Ties one widget to its control model. The widget keeps no state of its own: every change of the
// model is drawn at once, and the user's clicks go to the model's Click, run through the event loop
// so that an error in a handler reaches the error box instead of unwinding through Qt.
#include <QObject>
#include <QString>

#include "platform/loop/event_loop.h"
#include "ui/controls.h"

class GaugeWidget;
class PanelWidget;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// Gives the widget its model's name, so tests and tools find it by the form's names.
template <typename W>
W* NamedAfter(const Control& model, W* widget) {
  widget->setObjectName(QString::fromStdString(model.Name));
  return widget;
}

// Places the widget at the model's bounds; a zero width or height takes the widget's size hint
// (labels are sized to their text).
void ApplyBounds(const Control& model, QWidget* widget);

// A label at the model's place: sized to its text, or wrapped within the model's width. A caption
// that would run past its parent's edge wraps there instead.
void PlaceLabel(const Label& model, QLabel* widget);

void BindLabel(Label& model, QLabel* widget);
void BindPanel(Panel& model, PanelWidget* widget);
void BindEdit(Edit& model, QLineEdit* widget);
void BindButton(Button& model, QPushButton* widget, EventLoop& loop);
void BindCheckBox(CheckBox& model, QCheckBox* widget, EventLoop& loop);
void BindMemo(Memo& model, QPlainTextEdit* widget);
void BindGauge(Gauge& model, GaugeWidget* widget);
void BindMenuItem(MenuItem& model, QAction* action, EventLoop& loop);
