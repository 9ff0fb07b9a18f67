#pragma once

#include <QPixmap>
#include <QWidget>

// Paints a pixmap, either stretched over the widget or scaled to fit with its
// aspect ratio kept and placed at one of nine positions; can adapt its own
// size limits to the pixmap's aspect ratio.
class ImageWidget : public QWidget {
  Q_OBJECT
 public:
  // Both enumerations start at 1 (designer files store these values). Centering has a fixed
  // underlying type so that any stored number is a value of it (unknown ones draw top-left).
  enum Centering : int {
    TopLeft = 1,
    TopHorizontalCentered = 2,
    TopRight = 3,
    LeftVerticalCentered = 4,
    Centered = 5,
    RightVerticalCentered = 6,
    BottomLeft = 7,
    BottomHorizontalCentered = 8,
    BottomRight = 9
  };
  Q_ENUM(Centering)

  enum AutoResize { None = 1, UnFixedSize = 2, AutoWidth = 3, AutoHeight = 4 };
  Q_ENUM(AutoResize)

  Q_PROPERTY(QPixmap pixmap READ getPixmap WRITE setPixmap NOTIFY pixmapChanged
                 DESIGNABLE true SCRIPTABLE true STORED true)
  Q_PROPERTY(bool originalRatio READ getOriginalRatio WRITE setOriginalRatio NOTIFY originalRatioChanged
                 DESIGNABLE true SCRIPTABLE true STORED true)
  Q_PROPERTY(Centering centering READ getCentering WRITE setCentering NOTIFY centeringChanged
                 DESIGNABLE true SCRIPTABLE true STORED true)
  Q_PROPERTY(AutoResize autoResize READ getAutoResize WRITE setAutoResize NOTIFY autoResizeChanged
                 DESIGNABLE true SCRIPTABLE true STORED true)

  explicit ImageWidget(QWidget* parent = nullptr);

  void setPixmap(const QPixmap& pixmap);
  QPixmap getPixmap() const;

  void setOriginalRatio(bool originalRatio);
  bool getOriginalRatio() const;

  void setCentering(Centering centering);
  Centering getCentering() const;

  void setAutoResize(AutoResize autoResize);
  AutoResize getAutoResize() const;

  // Sets minimum and maximum size from the pixmap's aspect ratio according to
  // the auto-resize mode; called at the start of every paint.
  void setMinMaxSizeBasedOnAutoResize();

 signals:
  void pixmapChanged(QPixmap pixmap);
  void originalRatioChanged(bool originalRatio);
  void centeringChanged(ImageWidget::Centering centering);
  void autoResizeChanged(ImageWidget::AutoResize autoResize);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap pixmap_;
  bool originalRatio_ = true;
  Centering centering_ = TopLeft;
  AutoResize autoResize_ = None;
};
