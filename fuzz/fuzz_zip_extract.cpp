// Zip extraction on any bytes: the archive is unpacked into a folder of its own, as a sample
// project or a cloud-scene part is. Beyond crashes, two promises are checked after every run:
// nothing appears outside the target folder, and no more than the size limit is written.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "projects/SampleProjectUnzip.h"

namespace {
// Bytes of the regular files below a folder, links counted as nothing.
qint64 bytesBelow(const QString& root) {
  qint64 sum = 0;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo fi(it.next());
    if (fi.isSymLink()) std::abort();  // the extraction never makes links
    sum += fi.size();
  }
  return sum;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string archive = fuzzsupport::writeInput(data, size, ".zip");
  const QString root = QString::fromStdString(fuzzsupport::tempDir());
  const QString out = root + QStringLiteral("/out");
  QDir(out).removeRecursively();
  QDir().mkpath(out);
  {
    SampleProjectUnzip unzip(QDir(out), QString::fromStdString(archive), QStringLiteral("fuzz"), 4096);
    unzip.setAutoDelete(false);
    unzip.run();
  }
  if (bytesBelow(out) > SampleProjectUnzip::sizeLimit(0, qint64(size))) std::abort();
  const QStringList beside = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : beside)
    if (name != QStringLiteral("out") && name != QStringLiteral("input.zip")) std::abort();
  QDir(out).removeRecursively();
  return 0;
}
