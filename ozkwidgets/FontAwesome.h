#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

// A widget that paints one Font Awesome glyph and reports clicks.
class FontAwesome : public QWidget {
  Q_OBJECT
 public:
  enum IconList {
    FontAwesomeFont = 1,
    ArrowUpFont = 2,
    ArrowDownFont = 3,
    RefreshFont = 4,
    RemoveFont = 5,
    CircleFont = 6,
    ExclamationTriangle = 7,
    Blank = 8,
    Question = 9,
    CheckCircle = 10,
    ExclamationCircle = 11,
    SpinnerWorkingCircle = 12,
    HorizontalThreeDots = 13
  };
  Q_ENUM(IconList)

  Q_PROPERTY(IconList font READ getIcon WRITE setIcon NOTIFY iconNameChanged)
  Q_PROPERTY(QColor colorIcon READ getIconColor WRITE setIconColor NOTIFY iconColorChanged)

  explicit FontAwesome(QWidget* parent = nullptr);

  void setIcon(IconList icon);
  IconList getIcon() const;
  void setIconColor(const QColor& color);
  QColor getIconColor() const;
  void showIcon();
  void hideIcon();

  // The glyph to draw; empty for Blank, the Font Awesome flag for unknown values.
  static QString glyph(IconList icon);

 signals:
  void iconNameChanged(FontAwesome::IconList font);
  void iconColorChanged(QColor color);
  void leftClicked();
  void rightClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  IconList icon_ = FontAwesomeFont;
  QFont font_;
  QColor color_;
  bool visible_ = true;
};
