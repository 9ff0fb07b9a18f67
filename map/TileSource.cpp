/*
 * Removes key-carrying query items from tile addresses, and key values from texts that quote those
 * addresses, so both can be logged.
 */
#include "map/TileSource.h"

#include <QUrlQuery>

TileSource::~TileSource() = default;

namespace {
bool carriesKey(QString const& itemName) { return itemName.contains(QLatin1String("key"), Qt::CaseInsensitive); }
}  // namespace

QUrl urlWithoutKeys(QUrl const& url) {
  if (!url.hasQuery()) return url;
  QUrlQuery query(url);
  // Any item whose name holds "key" in any case is dropped, for example subscription-key;
  // queryItems returns a copy, so removing items does not disturb the loop.
  for (auto const& item : query.queryItems(QUrl::FullyEncoded))
    if (carriesKey(item.first)) query.removeAllQueryItems(item.first);
  QUrl clean = url;
  clean.setQuery(query);
  return clean;
}

QString textWithoutKeys(QString text, QUrl const& url) {
  if (!url.hasQuery()) return text;
  const QUrl clean = urlWithoutKeys(url);
  // The whole address is swapped for its scrubbed form, in both its encoded and its readable
  // spelling, before stray values are replaced.
  text.replace(url.toString(QUrl::FullyEncoded), clean.toString(QUrl::FullyEncoded));
  text.replace(url.toString(), clean.toString());
  QUrlQuery query(url);
  for (auto const& item : query.queryItems(QUrl::FullyEncoded)) {
    if (!carriesKey(item.first) || item.second.isEmpty()) continue;
    // The key may appear as sent (encoded) or decoded.
    text.replace(item.second, QLatin1String("(removed)"));
    text.replace(QUrl::fromPercentEncoding(item.second.toUtf8()), QLatin1String("(removed)"));
  }
  return text;
}
