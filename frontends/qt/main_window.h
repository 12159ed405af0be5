#pragma once
// The main window drawn over the TForm1 model: a menu bar above a client area of the form's size
// with every control at its place. Fixed size, no maximise button, centred on the screen.
#include <QWidget>

#include "platform/loop/event_loop.h"
#include "ui/flash1.h"

class QMenuBar;

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  MainWindow(TForm1& form, EventLoop& loop);

  // The client area: the form's controls sit in it at their own coordinates.
  QWidget* ClientArea() const { return Client; }
  QMenuBar* MenuBar() const { return Menu; }
  // The control drawn for the model named name (objectName = model name), or nullptr.
  QWidget* ControlWidget(const char* name) const;


 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();

  TForm1& Form;
  EventLoop& Loop;
  QMenuBar* Menu = nullptr;
  QWidget* Client = nullptr;
};
