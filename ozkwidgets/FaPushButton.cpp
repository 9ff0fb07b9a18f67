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

QChar FaPushButton::glyph(FontList font) {
  switch (font) {
    case FontAwesomeFont: return QChar(0xF2B4);
    case ArrowUpFont: return QChar(0xF062);
    case ArrowDownFont: return QChar(0xF063);
    case RefreshFont: return QChar(0xF021);
    case RemoveFont: return QChar(0xF00D);
    case CircleFont: return QChar(0xF111);
    case SquareOFont: return QChar(0xF096);
  }
  return QChar(0xF2B4);
}

void FaPushButton::setFontName(FontList font) {
  fontName_ = font;
  updateGlyphIcon();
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
  const QString html = QStringLiteral("<font size=") + sizeName_ + QStringLiteral(" color=") +
                       colorName_ + QStringLiteral(">") + QString(glyph(fontName_)) +
                       QStringLiteral("</font>");
  QTextDocument doc;
  doc.setDefaultFont(font_);
  doc.setHtml(html);
  const QSize size(int(doc.size().width()), int(doc.size().height()));
  QPixmap pixmap(size.expandedTo(QSize(1, 1)));
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    doc.drawContents(&painter);
  }
  setIcon(QIcon(pixmap));
  setIconSize(pixmap.size());
}
