// The climate data store's answers on any bytes: the job's status document, the results
// document (the file's address in its three places, its stated size, the address resolved
// against the results address) and the content type of the file's answer.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "geodata/CdsAnswers.h"

PENDROVA_FUZZ_SUPPRESS_QT_JSON_LEAK

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray body(reinterpret_cast<const char*>(data), int(size));
  const cdsanswers::Status status = cdsanswers::readStatus(body);
  if (status.kind == cdsanswers::Status::Invalid && !status.document.isEmpty()) std::abort();

  const QUrl results(QStringLiteral("https://cds.example.org/api/retrieve/v1/jobs/j1/results"));
  const cdsanswers::Results r = cdsanswers::readResults(body, results);
  // Either an error or an http(s) address, never both or neither.
  if (r.error.isEmpty() == r.download.isEmpty()) std::abort();
  if (!r.download.isEmpty() && r.download.scheme() != QLatin1String("https") &&
      r.download.scheme() != QLatin1String("http"))
    std::abort();
  if (r.size < -1) std::abort();
  (void)cdsanswers::logged(r.download);

  (void)cdsanswers::foreignContent(QString::fromUtf8(body));
  return 0;
}
