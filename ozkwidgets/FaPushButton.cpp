/*
 * A push button that renders its glyph as HTML in a QTextDocument, paints that into a transparent
 * pixmap and uses it as its icon. Each of the three setters stores its value and renders the icon
 * again. Glyph lookup is delegated to the factory, and the static_assert keeps the two enums
 * equal.
 */
#include "ozkwidgets/FaPushButton.h"

#include <QPainter>
#include <QPixmap>
#include <QTextDocument>

#include "ozkwidgets/FaIconFactory.h"

FaPushButton::FaPushButton(QWidget* parent) : QPushButton(parent) {
  // The factory loads the icon font once for the process.
  FaIconFactory::Instance();
  qRegisterMetaType<FontList>();  // for queued signals
  font_ = QFont(QStringLiteral("fontawesome"), 10);
  setMinimumSize(20, 20);
  updateGlyphIcon();
}

// The button's list is the factory's, value for value, so the factory's table serves both.
static_assert(int(FaPushButton::FontAwesomeFont) == int(FaIconFactory::FontAwesomeFont) &&
                  int(FaPushButton::ArrowUpFont) == int(FaIconFactory::ArrowUpFont) &&
                  int(FaPushButton::ArrowDownFont) == int(FaIconFactory::ArrowDownFont) &&
                  int(FaPushButton::RefreshFont) == int(FaIconFactory::RefreshFont) &&
                  int(FaPushButton::RemoveFont) == int(FaIconFactory::RemoveFont) &&
                  int(FaPushButton::CircleFont) == int(FaIconFactory::CircleFont) &&
                  int(FaPushButton::SquareOFont) == int(FaIconFactory::SquareOFont),
              "FaPushButton::FontList must match FaIconFactory::FontList");

// Converted by integer value, which the static_assert makes exact.
QChar FaPushButton::glyph(FontList font) { return FaIconFactory::glyph(FaIconFactory::FontList(int(font))); }

void FaPushButton::setFontName(FontList font) {
  fontName_ = font;
  updateGlyphIcon();
  // repaint() paints immediately instead of waiting for the event loop.
  repaint();
}

FaPushButton::FontList FaPushButton::getFontName() const { return fontName_; }

void FaPushButton::setColorName(const QString& color) {
  colorName_ = color;
  updateGlyphIcon();
  repaint();
}

QString FaPushButton::getColorName() const { return colorName_; }

void FaPushButton::setSizeName(const QString& size) {
  sizeName_ = size;
  updateGlyphIcon();
  repaint();
}

QString FaPushButton::getSizeName() const { return sizeName_; }

void FaPushButton::updateGlyphIcon() {
  // The values are inserted as they are: size "5" and colour "black" give <font size=5
  // color=black> around the glyph.
  const QString html = QStringLiteral("<font size=") + sizeName_ + QStringLiteral(" color=") +
                       colorName_ + QStringLiteral(">") + QString(glyph(fontName_)) +
                       QStringLiteral("</font>");
  QTextDocument doc;
  doc.setDefaultFont(font_);
  doc.setHtml(html);
  const QSize size(int(doc.size().width()), int(doc.size().height()));
  // expandedTo keeps at least a 1x1 pixmap when the document measures empty.
  QPixmap pixmap(size.expandedTo(QSize(1, 1)));
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    doc.drawContents(&painter);
  }
  setIcon(QIcon(pixmap));
  // The icon size follows the rendered text, so a larger size setting makes a larger icon.
  setIconSize(pixmap.size());
}
