#pragma once

#include <QLabel>

// A label whose text is drawn turned by a quarter, half or three-quarter turn
// clockwise, and which reports left and right clicks; used as narrow vertical
// tabs beside docks.
class RotatedClickableLabel : public QLabel {
  Q_OBJECT
 public:
  enum ClockwiseRotation { zero = 0, ninety = 1, onehundredeighty = 2, twohundredseventy = 3 };
  Q_ENUM(ClockwiseRotation)

  Q_PROPERTY(ClockwiseRotation rotation READ getRotation WRITE setRotation NOTIFY rotationChanged
                 DESIGNABLE true SCRIPTABLE true STORED true)

  explicit RotatedClickableLabel(QWidget* parent = nullptr);

  void setRotation(ClockwiseRotation rotation);
  ClockwiseRotation getRotation() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void rotationChanged(RotatedClickableLabel::ClockwiseRotation newRotation);
  void leftClicked();
  void rightClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool isSideways() const;

  ClockwiseRotation rotation_ = zero;
};
