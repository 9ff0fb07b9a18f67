#include "map/TileSource.h"

TileSource::~TileSource() = default;
QUrl urlWithoutKeys(QUrl const& url) { return url; }
QString textWithoutKeys(QString text, QUrl const&) { return text; }
