// The e-obs archive's readers on any bytes; the first byte picks one: an import's record
// (logger-bin.json) opened with the archive and its files looked up and materialised, a
// materialisation manifest, or a decoded file as the import's scan of the decoder's output reads it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QString>

#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "FuzzSupport.h"
#include "tagimport/EobsArchive.h"
#include "tagimport/EobsImporterRunnable.h"

PENDROVA_FUZZ_SUPPRESS_QT_JSON_LEAK

namespace {
void writeBytes(const QString& path, const uint8_t* data, size_t size) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) std::abort();
  if (size > 0 && f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int kind = data[0] % 3;
  ++data;
  --size;
  const QString root = QString::fromStdString(fuzzsupport::tempDir()) + QStringLiteral("/eobs");
  QDir(root).removeRecursively();
  try {
    if (kind == 0) {
      const QString sha = QString(64, QLatin1Char('a'));
      writeBytes(root + "/archive/" + sha + "/logger-bin.json", data, size);
      writeBytes(root + "/archive/" + sha + "/output/tag1_acc.csv",
                 reinterpret_cast<const uint8_t*>("start-timestamp,v\n2020-01-01 00:00:00.000,1\n"), 45);
      EobsArchive archive(root + "/archive");
      (void)archive.badImportsText();
      for (int32_t id : {0, 1, 42}) (void)archive.getAllExtractedFilesByTagId({id});
      for (const char* type : {"acc", "gps"}) {
        try {
          archive.materialize({1}, QString::fromLatin1(type), true);
        } catch (const std::bad_alloc&) {
          throw;
        } catch (const std::exception&) {
        }
      }
    } else if (kind == 1) {
      const QJsonDocument document =
          QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)));
      EobsArchive::MaterializeManifest manifest;
      manifest.fromJson(document.object());
      (void)manifest.toJson();
    } else {
      ImportContext context;
      context.outputDir = root + "/output";
      writeBytes(context.outputDir + "/tag7_acc.csv", data, size);
      context.scanExtractedFiles();
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A refusal is a correct answer.
  }
  QDir(root).removeRecursively();
  return 0;
}
