#pragma once
// The climate data store's answers as the downloader reads them, apart from the network so
// each can be checked on any bytes: the job's status document, the results document that
// names (and may size) the result file, and the content type of the file's answer.
#include <QByteArray>
#include <QString>
#include <QUrl>

namespace cdsanswers {

struct Status {
  enum Kind { Running, Successful, Failed, Dismissed, Invalid };
  Kind kind = Invalid;
  QString status;    // the "status" text, empty when missing or not a string
  QString document;  // the whole document as compact JSON
};
// "successful", "failed" or "error", "dismissed" (exact case) are final; any other status,
// also a missing one, means the job is still running. A body that is no JSON object is Invalid.
Status readStatus(const QByteArray& body);

struct Results {
  QUrl download;        // resolved against the results address; empty on error
  qint64 size = -1;     // "file:size" beside the address; -1 when not stated
  QString error;        // why there is nothing to download, in the downloader's words
};
// The address is taken from "location", else "href", else "asset"/"value"/"href" (the first
// place holding a string decides, even an empty one); only http and https addresses count.
Results readResults(const QByteArray& body, const QUrl& resultsUrl);

// Why an answer of this content type is no result file (an error or login page, a JSON error
// document), or an empty text. A missing type says nothing either way.
QString foreignContent(const QString& contentType);

// The URL as logged: without its query (pre-signed links) and user info.
QString logged(const QUrl& url);

}  // namespace cdsanswers
