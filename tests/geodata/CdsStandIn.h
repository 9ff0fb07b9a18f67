#pragma once
// A loopback stand-in of a climate data store's retrieval service on the tile tests' server:
// the submission ("/execution", 201 with a Location), a job whose status follows a script,
// its results document and the file at "/download/<id>". Status and results need the
// PRIVATE-TOKEN header (401 without it); the file does not. Any answer can be replaced by
// path, for error codes, redirects and dropped connections.
#include <QElapsedTimer>

#include <deque>
#include <map>

#include "map/TileTestSupport.h"

namespace cdstest {

using Answer = tiletest::TileServerStandIn::Answer;

inline QByteArray status(const char* s) { return QByteArray("{\"status\":\"") + s + "\"}"; }

class CdsStandIn {
 public:
  const QByteArray token = "cds-test-token-4711";
  const QString jobPath = QStringLiteral("/api/retrieve/v1/jobs/j1");
  // Status bodies in turn; the last one repeats.
  std::deque<QByteArray> statuses = {status("accepted"), status("running"), status("successful")};
  QByteArray results;
  QByteArray file = QByteArray("GRIB") + QByteArray(5000, '\x07') + "7777";
  // The Location of the submission answer; empty: the job's own address.
  QByteArray location;
  int submissionStatus = 201;
  // Answers that replace the scripted ones, by path.
  std::map<QString, Answer> replaced;

  CdsStandIn() {
    results = "{\"asset\":{\"value\":{\"type\":\"application/x-grib\",\"file:size\":" +
              QByteArray::number(file.size()) + ",\"href\":\"" + base().toUtf8() + "/download/abc?X-Sig=presigned\"}}}";
    clock.start();
    server.script = [this](const tiletest::TileServerStandIn::Request& r) -> std::optional<Answer> {
      const QString path = r.url.path();
      times[path].push_back(clock.elapsed());
      const auto it = replaced.find(path);
      if (it != replaced.end()) return it->second;
      if (path.endsWith(QLatin1String("/execution"))) {
        Answer a{submissionStatus, "{}", 0};
        a.headers.push_back({"Location", location.isEmpty() ? (base() + jobPath).toUtf8() : location});
        return a;
      }
      const bool hasToken = r.headers.value("private-token") == token;
      if (path == jobPath || path == jobPath + "/results") {
        if (!hasToken) return Answer{401, "{\"detail\":\"authentication failed\"}", 0};
        if (path != jobPath) return Answer{200, results, 0};
        const QByteArray body = statuses.front();
        if (statuses.size() > 1) statuses.pop_front();
        return Answer{200, body, 0};
      }
      if (path.startsWith(QLatin1String("/download/"))) {
        Answer a{200, file, 0};
        a.contentType = "application/x-grib";
        return a;
      }
      return std::nullopt;
    };
  }

  QString base() const { return server.base(); }
  QString api() const { return base() + "/api/retrieve/v1"; }
  QString submissionUrl() const { return api() + "/processes/reanalysis-era5-single-levels/execution"; }
  // The requests to a path, and how many of them carried the token.
  int requests(const QString& path) const { return server.requestsFor(path); }
  int withToken(const QString& path) const {
    int n = 0;
    for (const auto& r : server.requests()) n += r.url.path() == path && r.headers.contains("private-token");
    return n;
  }

  tiletest::TileServerStandIn server;
  QElapsedTimer clock;
  std::map<QString, std::vector<qint64>> times;  // ms since start, per path
};

}  // namespace cdstest
