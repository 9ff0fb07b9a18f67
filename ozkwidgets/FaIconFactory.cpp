/*
 * A singleton, created on first use, that loads the icon font from the resources once and paints
 * glyphs by mapping each enum value to its code point through glyph().
 */
#include "ozkwidgets/FaIconFactory.h"

#include <QFile>
#include <QFontDatabase>
#include <QPainter>

FaIconFactory* FaIconFactory::instance = nullptr;

FaIconFactory* FaIconFactory::Instance() {
  // Created on the first call and never deleted.
  if (!instance) instance = new FaIconFactory();
  return instance;
}

FaIconFactory::FaIconFactory() : QObject(nullptr) {
  // An unreadable file gives no bytes, which the font database rejects; the
  // glyphs then fall back to whatever font Qt substitutes.
  QFile file(QStringLiteral(":/resources/fontawesome.ttf"));
  file.open(QIODevice::ReadOnly);
  // The returned font id is not kept; the font is later chosen by family name alone.
  QFontDatabase::addApplicationFontFromData(file.readAll());
  font_.setFamily(QStringLiteral("fontawesome"));
}

QChar FaIconFactory::glyph(FontList font) {
  switch (font) {
    case FontAwesomeFont: return QChar(0xF2B4);
    case ArrowUpFont: return QChar(0xF062);
    case ArrowDownFont: return QChar(0xF063);
    case RefreshFont: return QChar(0xF021);
    case RemoveFont: return QChar(0xF00D);
    case CircleFont: return QChar(0xF111);
    case SquareOFont: return QChar(0xF096);
  }
  // Reached only for values outside the enum, such as FontList(0).
  return QChar(0xF2B4);
}

void FaIconFactory::fontPaint(QPaintDevice* device, const QRect& rect, FontList font) {
  QPainter painter(device);
  painter.setFont(font_);
  // The painter ends with this call, so painting is complete on return.
  painter.drawText(rect, Qt::AlignHCenter | Qt::AlignVCenter, QString(glyph(font)));
}
