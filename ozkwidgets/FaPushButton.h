#pragma once

#include <QFont>
#include <QPushButton>
#include <QString>

// A push button whose icon is a Font Awesome glyph in a given HTML font size
// and colour.
class FaPushButton : public QPushButton {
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

  Q_PROPERTY(FontList font READ getFontName WRITE setFontName NOTIFY fontNameChanged STORED true)
  Q_PROPERTY(QString color READ getColorName WRITE setColorName NOTIFY colorNameChanged STORED true)
  Q_PROPERTY(QString size READ getSizeName WRITE setSizeName NOTIFY sizeNameChanged STORED true)

  explicit FaPushButton(QWidget* parent = nullptr);

  void setFontName(FontList font);
  FontList getFontName() const;
  void setColorName(const QString& color);
  QString getColorName() const;
  void setSizeName(const QString& size);
  QString getSizeName() const;

  static QChar glyph(FontList font);

 signals:
  void fontNameChanged(FaPushButton::FontList font);
  void colorNameChanged(QString color);
  void sizeNameChanged(QString size);

 private:
  // Renders the glyph into the button's icon. Done whenever a setting changes,
  // never while painting: setting the icon schedules a repaint.
  void updateGlyphIcon();

  FontList fontName_ = FontAwesomeFont;
  QFont font_;
  QString colorName_ = QStringLiteral("black");
  QString sizeName_ = QStringLiteral("5");
};
