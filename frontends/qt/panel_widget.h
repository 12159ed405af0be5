#pragma once
// A panel as the forms draw it: an outer and an inner bevel, each raised, lowered or absent, and an
// optional caption centred in it.
#include <QString>
#include <QWidget>

class PanelWidget : public QWidget {
  Q_OBJECT
 public:
  enum class Bevel { None, Raised, Lowered };

  explicit PanelWidget(QWidget* parent = nullptr, Bevel outer = Bevel::Raised, Bevel inner = Bevel::None);

  void SetCaption(const QString& caption);
  QString Caption() const { return Text; }
  void SetCaptionColor(const QColor& color);
  Bevel Outer() const { return OuterBevel; }
  Bevel Inner() const { return InnerBevel; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Bevel OuterBevel;
  Bevel InnerBevel;
  QString Text;
  QColor TextColor;
};
