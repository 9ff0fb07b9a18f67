#pragma once

#include <QChar>
#include <QFont>
#include <QObject>
#include <QRect>

class QPaintDevice;

// Process-wide painter of Font Awesome glyphs.
class FaIconFactory : public QObject {
  Q_OBJECT
 public:
  enum FontList {
    FontAwesomeFont = 1,
    ArrowUpFont = 2,
    ArrowDownFont = 3,
    RefreshFont = 4,
    RemoveFont = 5,
    CircleFont = 6,
    SquareOFont = 7
  };
  Q_ENUM(FontList)

  // The singleton; created (and the icon font loaded) on first use, kept
  // until the process ends.
  static FaIconFactory* Instance();

  // The glyph's code point; unknown values give the Font Awesome flag glyph.
  static QChar glyph(FontList font);

  // Paints the glyph centred in the rectangle on the device.
  void fontPaint(QPaintDevice* device, const QRect& rect, FontList font);

 private:
  FaIconFactory();

  QFont font_;
  static FaIconFactory* instance;
};
