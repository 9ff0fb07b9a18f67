// Every timestamp reader of the data files. The whole input is one text for the single-text
// readers (as a view of exactly the input bytes, so reading past its end shows); for the
// date/time pair readers it is cut at the first line break. Each result is printed back.
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

#include "loading/GpxReader.h"
#include "model/Timestamp.h"

namespace {

void printBack(int64_t millis) {
  (void)Timestamp::printMillisToTimestampUTCQt(millis);
  (void)Timestamp::printMillisToTimestampUTCQt_GE(millis);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string copy(text);

  static const char* const kPatterns[] = {
      "%Y-%m-%d %H:%M",    "%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M:%S", "%Y-%m-%dT%H:%M:%SZ",
      "%Y:%m:%d %H:%M:%S", "%d.%m.%Y %H:%M:%S", "%m-%d-%Y %H:%M:%S", "%m/%d/%Y %H:%M",
      "%m/%d/%Y %H:%M:%S", "%m/%d/%y %H:%M:%S"};
  printBack(Timestamp::parseTimestampToMillisUTCStd(text));
  for (const char* pattern : kPatterns) printBack(Timestamp::parseTimestampToMillisUTCFmt(text, pattern));
  printBack(Timestamp::parseTimestampToMillisUTC_argos_mdY(text));
  printBack(Timestamp(copy).getMillis());
  printBack(Timestamp::parseTimestampToMillisUTCQt(copy));
  printBack(GpxBuilder::parseTime(QString::fromUtf8(copy.data(), static_cast<int>(copy.size()))));

  const size_t cut = text.find('\n');
  const std::string_view date = text.substr(0, cut);
  const std::string_view time = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
  const std::string dateCopy(date), timeCopy(time);
  printBack(Timestamp::parseTimestampToMillisUTCStd_ts(date, time));
  printBack(Timestamp::parseTimestampToMillisUTCQt_vt_MDY(dateCopy, timeCopy));
  printBack(Timestamp::parseTimestampToMillisUTCQt_vt_YMD(dateCopy, timeCopy));
  printBack(Timestamp::parseTimestampToMillisUTCQt_vt_m3l_y2d_12h(dateCopy, timeCopy));
  printBack(Timestamp::parseTimestampToMillisUTCQt_y2d_24h_DMY(dateCopy, timeCopy));
  return 0;
}
