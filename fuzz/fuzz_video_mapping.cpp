// The video mapping reader on any bytes, directly and from a file as the window reads it. What it
// accepts must hold only paths and times the window can use, and must come back unchanged when
// it is written and read again.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <cstdio>

#include "FuzzTempDir.h"
#include "video/VideoMappingReader.h"

namespace {
// The input as a file in a private folder, as the window reads it.
std::string writeInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::tempDir() + "/videomap.json";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VideoMapping::Content content;
  QString reason;
  const VideoMapping::ReadResult r = VideoMapping::parse(reinterpret_cast<const char*>(data), size, content, &reason);
  if (r == VideoMapping::ReadResult::Loaded) {
    for (const VideoMapping::Entry& e : content.entries) {
      if (e.path.isEmpty() || e.path.size() > VideoMapping::kMaxPathChars) std::abort();
      if (e.startUtcMs < VideoMapping::kMinStartMs || e.startUtcMs > VideoMapping::kMaxStartMs) std::abort();
      if (e.lengthMs < 0 || e.lengthMs > VideoMapping::kMaxLengthMs) std::abort();
    }
    // What was read is written back and read again unchanged.
    QByteArray written;
    VideoMapping::write(
        content.mpvBinary, content.entries.size(), [&](size_t i) { return &content.entries[i]; },
        [&](const QByteArray& piece) {
          written += piece;
          return true;
        },
        4096);
    VideoMapping::Content again;
    if (VideoMapping::parse(written.constData(), size_t(written.size()), again) != VideoMapping::ReadResult::Loaded)
      std::abort();
    if (again.mpvBinary != content.mpvBinary || again.entries.size() != content.entries.size()) std::abort();
    for (size_t i = 0; i < again.entries.size(); ++i) {
      const VideoMapping::Entry& a = again.entries[i];
      const VideoMapping::Entry& b = content.entries[i];
      if (a.path != b.path || a.notes != b.notes || a.startUtcMs != b.startUtcMs || a.lengthMs != b.lengthMs)
        std::abort();
    }
  } else if (!content.entries.empty()) {
    std::abort();  // a refused or broken file adds nothing
  }
  const std::string path = writeInput(data, size);
  VideoMapping::Content fromFile;
  if (VideoMapping::readFile(QString::fromStdString(path), fromFile) != r) std::abort();
  if (fromFile.entries.size() != content.entries.size()) std::abort();
  return 0;
}
