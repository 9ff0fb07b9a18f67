// Draws the application's pictures (about-window backdrop, maker's logo,
// splash screen, small toolbar icons) and writes them as PNG files, so no
// bitmap needs to be kept in the repository.
//
//   pendrova_drawimages <output folder> <Font Awesome 4 TrueType file>
//
// writes images/splash_noozklogo.png, images/ozk-logo-600dpi.png,
// test-data/splash.png, test-data/pendrova.png, test-data/fa4-eye-16x16.png,
// test-data/fa4-search-plus-16x16.png, test-data/missing.png and the start page's
// images/sampleprojects/start.png and web.png below the
// output folder.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRawFont>
#include <cmath>
#include <cstdio>

namespace {

const QColor kNavy(11, 42, 60);
const QColor kTeal(20, 92, 96);
const QColor kAmber(242, 177, 52);
const QColor kFoam(214, 238, 234);

// A bird in flight seen from below: two swept wings and a short body, centred
// on the origin, about 2 units wide.
QPainterPath birdPath() {
  QPainterPath p;
  p.moveTo(0.0, 0.05);
  p.cubicTo(-0.25, -0.30, -0.65, -0.35, -1.0, -0.10);
  p.cubicTo(-0.62, -0.18, -0.30, -0.05, -0.05, 0.22);
  p.lineTo(0.0, 0.30);
  p.lineTo(0.05, 0.22);
  p.cubicTo(0.30, -0.05, 0.62, -0.18, 1.0, -0.10);
  p.cubicTo(0.65, -0.35, 0.25, -0.30, 0.0, 0.05);
  p.closeSubpath();
  return p;
}

// The emblem: a tag ring with a bird inside and a short track leaving it.
void drawEmblem(QPainter& p, QPointF centre, double radius, const QColor& ring, const QColor& bird) {
  p.save();
  p.translate(centre);
  p.setPen(QPen(ring, radius * 0.12));
  p.setBrush(QColor(0, 0, 0, 60));
  p.drawEllipse(QPointF(0, 0), radius, radius);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(ring, radius * 0.04, Qt::DotLine, Qt::RoundCap));
  p.drawEllipse(QPointF(0, 0), radius * 0.78, radius * 0.78);
  p.setPen(Qt::NoPen);
  p.setBrush(bird);
  p.save();
  p.translate(0, radius * 0.08);
  p.scale(radius * 0.66, radius * 0.66);
  p.drawPath(birdPath());
  p.restore();
  p.restore();
}

// A smooth GPS track with its fixes marked.
void drawTrack(QPainter& p, const QPainterPath& track, const QColor& colour, double width, int fixes) {
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(track);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  for (int i = 0; i <= fixes; ++i) {
    const QPointF at = track.pointAtPercent(double(i) / fixes);
    p.drawEllipse(at, width * 1.3, width * 1.3);
  }
}

// Contour lines of an imaginary landscape.
void drawContours(QPainter& p, double w, double h) {
  p.setBrush(Qt::NoBrush);
  for (int k = 0; k < 9; ++k) {
    QColor c = kFoam;
    c.setAlpha(18 + 4 * (k % 3));
    p.setPen(QPen(c, 1.0));
    QPainterPath line;
    const double base = h * 0.12 + k * h * 0.1;
    line.moveTo(0, base);
    for (double x = 0; x <= w; x += 4)
      line.lineTo(x, base + 9 * std::sin(x / 53.0 + k * 0.7) + 6 * std::sin(x / 19.0 - k));
    p.drawPath(line);
  }
}

QFont wordmarkFont(double pixelSize, int weight) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(int(pixelSize));
  f.setWeight(weight);
  f.setLetterSpacing(QFont::PercentageSpacing, 104);
  return f;
}

// The backdrop of the about window: 512 x 293 logical pixels.
void drawBackdrop(QPainter& p) {
  const double w = 512, h = 293;
  QLinearGradient sky(0, 0, w * 0.3, h);
  sky.setColorAt(0, kNavy);
  sky.setColorAt(1, kTeal);
  p.fillRect(QRectF(0, 0, w, h), sky);

  QRadialGradient glow(QPointF(95, 160), 120);
  glow.setColorAt(0, QColor(255, 255, 255, 40));
  glow.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillRect(QRectF(0, 0, w, h), glow);

  drawContours(p, w, h);

  QPainterPath track;
  track.moveTo(20, 270);
  track.cubicTo(90, 230, 60, 120, 150, 150);
  track.cubicTo(230, 180, 250, 270, 340, 262);
  track.cubicTo(430, 255, 420, 150, 495, 120);
  QColor trail = kAmber;
  trail.setAlpha(95);  // faint: the about window writes over it
  drawTrack(p, track, trail, 1.6, 24);

  drawEmblem(p, QPointF(92, 150), 52, kFoam, kAmber);

  p.setPen(Qt::white);
  p.setFont(wordmarkFont(30, QFont::Bold));
  p.drawText(QPointF(22, 44), QStringLiteral("Pendrova"));
  p.setPen(kFoam);
  p.setFont(wordmarkFont(11, QFont::Normal));
  p.drawText(QPointF(24, 58), QStringLiteral("animal tracking data, in time and space"));
}

bool save(const QImage& img, const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (!img.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

QImage canvas(int w, int h, double scale) {
  QImage img(int(w * scale), int(h * scale), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

const QColor kIconGrey(68, 68, 68);

// One Font Awesome glyph as a square icon, filled antialiased in dark grey on
// a transparent ground. Font Awesome 4 draws its outlines on a grid of 1/14
// em, so the glyph is drawn at 14 pixels per em and centred by whole pixels:
// its edges then fall on pixel edges and stay sharp. Returns a null image
// when the font lacks the glyph or it does not fit.
QImage glyphIcon(const QString& fontPath, char32_t codePoint, int size) {
  const QRawFont font(fontPath, 14.0);
  if (!font.isValid())
    return QImage();
  const QString text = QString::fromUcs4(&codePoint, 1);
  const QVector<quint32> glyphs = font.glyphIndexesForString(text);
  if (glyphs.size() != 1 || glyphs[0] == 0)
    return QImage();
  const QPainterPath outline = font.pathForGlyph(glyphs[0]);
  const QRectF bounds = outline.boundingRect();
  if (bounds.isEmpty() || bounds.width() > size || bounds.height() > size)
    return QImage();
  const QPointF shift(std::round((size - bounds.width()) / 2 - bounds.left()),
                      std::round((size - bounds.height()) / 2 - bounds.top()));
  QImage img = canvas(size, size, 1.0);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(shift);
  p.setPen(Qt::NoPen);
  p.setBrush(kIconGrey);
  p.drawPath(outline);
  return img;
}

// The map's placeholder for a tile that is not loaded yet: a 256-pixel square
// of light grey with a faint grid, so a missing tile reads as "not here yet"
// rather than as land or sea.
QImage missingTile() {
  QImage img(256, 256, QImage::Format_ARGB32);
  img.fill(QColor(224, 224, 224));
  QPainter p(&img);
  p.setPen(QPen(QColor(200, 200, 200), 1));
  for (int i = 0; i < 256; i += 32) {
    p.drawLine(i, 0, i, 255);
    p.drawLine(0, i, 255, i);
  }
  return img;
}

// A start-page tile picture: the emblem over a light landscape for the way into the program,
// a globe of meridians for a web link.
QImage sampleThumbnail(bool web) {
  QImage img(240, 240, QImage::Format_ARGB32);
  img.fill(web ? kFoam : kTeal);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  if (!web) {
    drawContours(p, 240, 240);
    drawEmblem(p, QPointF(120, 120), 70, kFoam, kAmber);
    return img;
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kTeal, 8));
  p.drawEllipse(QPointF(120, 120), 80, 80);
  p.setPen(QPen(kTeal, 5));
  p.drawEllipse(QPointF(120, 120), 35, 80);
  p.drawLine(QPointF(40, 120), QPointF(200, 120));
  p.drawLine(QPointF(120, 40), QPointF(120, 200));
  p.drawLine(QPointF(52, 80), QPointF(188, 80));
  p.drawLine(QPointF(52, 160), QPointF(188, 160));
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <output folder> <Font Awesome 4 TrueType file>\n", argv[0]);
    return 2;
  }
  // Text needs a font database; the offscreen platform provides one without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString out = QString::fromLocal8Bit(argv[1]);
  const double scale = 2.0;  // sharp on high-density screens

  QImage backdrop = canvas(512, 293, scale);
  {
    QPainter p(&backdrop);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    drawBackdrop(p);
  }

  // The splash screen: the backdrop over a light band where start-up writes
  // the version in black. A splash screen shows its picture pixel for pixel,
  // so this one is drawn at its natural size.
  QImage splash = canvas(512, 330, 1.0);
  {
    QPainter p(&splash);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(splash.rect(), Qt::white);
    drawBackdrop(p);
    p.fillRect(QRectF(0, 293, 512, 2), kAmber);
  }

  // The maker's logo: emblem and name on a transparent ground, wide format.
  QImage logo = canvas(600, 120, scale);
  {
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    drawEmblem(p, QPointF(60, 60), 48, kNavy, kAmber);
    p.setPen(kNavy);
    p.setFont(wordmarkFont(64, QFont::Bold));
    p.drawText(QPointF(130, 84), QStringLiteral("Pendrova"));
  }

  // The product logo in the map's bottom-right corner, drawn pixel for pixel over the map:
  // emblem and name on a translucent white plate so it reads on any base map.
  QImage mapLogo = canvas(132, 32, 1.0);
  {
    QPainter p(&mapLogo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 190));
    p.drawRoundedRect(QRectF(0.5, 0.5, 131, 31), 6, 6);
    drawEmblem(p, QPointF(16, 16), 12, kNavy, kAmber);
    p.setPen(kNavy);
    p.setFont(wordmarkFont(17, QFont::Bold));
    p.drawText(QPointF(34, 23), QStringLiteral("Pendrova"));
  }

  // Icons of the study tree header, from the Font Awesome 4 glyphs they are named after.
  const QString iconFontPath = QString::fromLocal8Bit(argv[2]);
  if (!QRawFont(iconFontPath, 14.0).isValid()) {
    std::fprintf(stderr, "cannot load the icon font %s\n", qPrintable(iconFontPath));
    return 1;
  }
  const QImage eye = glyphIcon(iconFontPath, 0xF06E, 16);
  const QImage searchPlus = glyphIcon(iconFontPath, 0xF00E, 16);
  if (eye.isNull() || searchPlus.isNull()) {
    std::fprintf(stderr, "%s lacks the Font Awesome 4 glyphs eye (U+F06E) or search-plus (U+F00E)\n",
                 qPrintable(iconFontPath));
    return 1;
  }

  const bool ok = save(backdrop, out + "/images/splash_noozklogo.png") &&
                  save(logo, out + "/images/ozk-logo-600dpi.png") &&
                  save(splash, out + "/test-data/splash.png") &&
                  save(mapLogo, out + "/test-data/pendrova.png") &&
                  save(eye, out + "/test-data/fa4-eye-16x16.png") &&
                  save(searchPlus, out + "/test-data/fa4-search-plus-16x16.png") &&
                  save(missingTile(), out + "/test-data/missing.png") &&
                  save(sampleThumbnail(false), out + "/images/sampleprojects/start.png") &&
                  save(sampleThumbnail(true), out + "/images/sampleprojects/web.png");
  return ok ? 0 : 1;
}
