// The Vectronic converter on any bytes: the first byte picks an Inventa export or a Motion Data
// Monitor day file, which is converted into a burst file as the converter dialog does.
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "FuzzSupport.h"
#include "tagimport/InventaProcessor.h"
#include "tagimport/MDMProcessor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool inventa = data[0] & 1;
  const std::string folder = fuzzsupport::tempDir() + "/vectronic";
  QDir(QString::fromStdString(folder)).removeRecursively();
  QDir().mkpath(QString::fromStdString(folder));
  {
    QFile in(QString::fromStdString(folder + "/export.csv"));
    if (!in.open(QIODevice::WriteOnly)) std::abort();
    if (size > 1) in.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
  }
  QFile out(QString::fromStdString(fuzzsupport::tempDir() + "/bursts.csv"));
  if (!out.open(QIODevice::WriteOnly)) std::abort();
  try {
    if (inventa) {
      InventaProcessor processor(folder, "Collar", "Sensor range");
      processor.process_all(out, 0.05, 3, 24, 1.0, ".csv", nullptr);
    } else {
      MDMProcessor processor(folder, "tag", "individual");
      processor.process_all(out, 0.05, 3, 24, 1.0, ".csv", nullptr);
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A refused sample is a correct answer.
  }
  out.close();
  QDir(QString::fromStdString(folder)).removeRecursively();
  return 0;
}
