#pragma once
// A horizontal bar gauge: the share Progress / Maximum of its width filled in the fore colour on
// the back colour, inside a thin dark border, and its text centred inside the bar (the
// percentage when it has none).
#include <QColor>
#include <QWidget>

#include <cstdint>

class GaugeWidget : public QWidget {
  Q_OBJECT
 public:
  explicit GaugeWidget(QWidget* parent = nullptr);

  void SetRange(std::int64_t maximum, std::int64_t progress);
  std::int64_t Maximum() const { return Max; }
  std::int64_t Progress() const { return Value; }
  void SetColors(const QColor& fore, const QColor& back);
  void SetText(const QString& text);
  // What the bar says now.
  QString ShownText() const;
  QColor ForeColor() const { return Fore; }
  QColor BackColor() const { return Back; }
  // Width in pixels of the filled part of the bar.
  int FilledWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect BarRect() const;

  std::int64_t Max = 100;
  std::int64_t Value = 0;
  QColor Fore;
  QColor Back;
  QString Text;
};
