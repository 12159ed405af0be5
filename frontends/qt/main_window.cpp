/*
 * Builds the window once from the form model: a menu bar on top, and below it a client area whose
 * widgets are bound to the form's controls. After that the bindings keep the widgets up to date,
 * and the window itself handles just Esc and the close box. Both are dispatched through the event
 * loop to the form, which decides what happens.
 */
#include "frontends/qt/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

#include "frontends/qt/control_binding.h"
#include "frontends/qt/form_style.h"
#include "frontends/qt/gauge_widget.h"
#include "frontends/qt/panel_widget.h"
#include "frontends/qt/program_icon.h"
#include "frontends/qt/qt_text.h"

namespace {

}  // namespace

MainWindow::MainWindow(TForm1& form, EventLoop& loop) : QWidget(nullptr), Form(form), Loop(loop) {
  setObjectName(QStringLiteral("Form1"));
  // Single fixed border with the system menu and the minimise button, no maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowTitle(FromCp1252(TForm1::WindowCaption));
  setWindowIcon(ProgramIcon());
  setFont(FormFont(FontSpec{}));

  Menu = new QMenuBar(this);
  Menu->setObjectName(QStringLiteral("MainMenu1"));
  // Keeps the menu inside the window on systems that would move it to a shared bar; the layout
  // below counts on its height.
  Menu->setNativeMenuBar(false);
  // Created without text: BindMenuItem fills in the caption at once.
  QAction* exitItem = Menu->addAction(QString());
  exitItem->setObjectName(QString::fromStdString(form.File1.Name));
  BindMenuItem(form.File1, exitItem, loop);
  QAction* aboutItem = Menu->addAction(QString());
  aboutItem->setObjectName(QString::fromStdString(form.About1.Name));
  BindMenuItem(form.About1, aboutItem, loop);
  // Measured after both items are bound, so their captions count towards the height.
  const int menuHeight = Menu->sizeHint().height();
  Menu->setGeometry(0, 0, TForm1::ClientWidth, menuHeight);

  Client = new QWidget(this);
  Client->setObjectName(QStringLiteral("ClientArea"));
  Client->setGeometry(0, menuHeight, TForm1::ClientWidth, TForm1::ClientHeight);
  BuildControls();
  // The menu's height is added to the form's, so the client area keeps the full size its controls
  // were laid out for.
  setFixedSize(TForm1::ClientWidth, TForm1::ClientHeight + menuHeight);

  // Esc presses the form's cancel button ("&Quit") whenever it is enabled.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, [this] { Loop.Dispatch([this] { Form.EscapePressed(); }); });
}

void MainWindow::BuildControls() {
  TForm1& f = Form;
  // Returns the widget because it becomes the parent of the controls on it, whose bounds count
  // from the panel's corner.
  auto panel = [](Panel& model, QWidget* parent) {
    auto* widget = NamedAfter(model, new PanelWidget(parent));
    BindPanel(model, widget);
    return widget;
  };
  auto label = [](Label& model, QWidget* parent) { BindLabel(model, NamedAfter(model, new QLabel(parent))); };

  PanelWidget* ports = panel(f.Panel1, Client);
  for (Label* l : {&f.Label5, &f.Label6, &f.Label7, &f.Label1, &f.Label2, &f.Label3, &f.Label4}) label(*l, ports);
  // Rows are numbered from 1, as EditOf and CheckBoxOf expect.
  for (int n = 1; n <= 4; ++n) {
    BindEdit(f.EditOf(n), NamedAfter(f.EditOf(n), new QLineEdit(ports)));
    BindCheckBox(f.CheckBoxOf(n), NamedAfter(f.CheckBoxOf(n), new QCheckBox(ports)), Loop);
  }

  PanelWidget* progress = panel(f.ProgressPanel, Client);
  label(f.Label9, progress);
  label(f.Label11, progress);
  BindGauge(f.Gauge1, NamedAfter(f.Gauge1, new GaugeWidget(progress)));

  PanelWidget* events = panel(f.EventPanel, Client);
  label(f.Label10, events);
  BindMemo(f.Memo1, NamedAfter(f.Memo1, new QPlainTextEdit(events)));

  // Qt's tab order follows creation, so the order of this list is also the order in which Tab
  // reaches the buttons.
  for (Button* b : {&f.Button4, &f.Button2, &f.Button1}) BindButton(*b, NamedAfter(*b, new QPushButton(Client)), Loop);
}

// Searches all levels below the window, so controls on panels are found by name too.
QWidget* MainWindow::ControlWidget(const char* name) const { return findChild<QWidget*>(QString::fromLatin1(name)); }

void MainWindow::closeEvent(QCloseEvent* event) {
  // The close box asks the form, which may ask the user first; once it has closed, it tells the
  // front end, which hides the window and ends the program.
  if (Form.Closed()) {
    event->accept();
    return;
  }
  // Refusing the event keeps the window up while the form decides. A close accepted here would
  // skip any question the form has for the user.
  event->ignore();
  Loop.Dispatch([this] { Form.RequestClose(); });
}
