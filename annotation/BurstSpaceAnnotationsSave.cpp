/*
 * Serializes annotation sets to CSV text, either for one set or for several named groupings, and
 * drives the study save. The save removes a stale temporary, writes the new content to target +
 * ".tmp", copies the old target to ".bak", renames the temporary over the target and then clears
 * the needs-saving flags. Both writers build the whole file in memory with appendAnnotations,
 * keeping the lines in set order, and pass it to AnnotationCsvText::writeFile in one call.
 */
#include "annotation/BurstSpaceAnnotationsSave.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "annotation/AnnotationCsvText.h"
#include "annotation/IBurstSpaceAnnotations.h"
#include "model/Timestamp.h"
#include "model/utils.h"

namespace {

// Returns the quoted granularity word for the last column. The quotes are part of the literal
// because this text does not pass through AnnotationCsvText::quoted.
const char* granularityText(BurstAnnotation::AnnotationGranularity g) {
  switch (g) {
    case BurstAnnotation::GRANULARITY_BURST: return "\"burst\"";
    case BurstAnnotation::GRANULARITY_SAMPLE: return "\"sample\"";
    case BurstAnnotation::GRANULARITY_TIMESTAMP: return "\"timestamp\"";
  }
  return "";  // an unknown value leaves the column empty
}

void appendAnnotations(QByteArray& out, const std::string* grouping, const IBurstSpaceAnnotations& set) {
  const int n = set.getNumAnnotations();
  for (int i = 0; i < n; ++i) {
    const BurstAnnotation& a = *set.getAnnotation(i);
    std::string line;
    // A null grouping gives the single-set layout; otherwise the grouping name leads each line,
    // matching the header's extra column.
    if (grouping) line += AnnotationCsvText::quoted(*grouping) + ", ";
    line += AnnotationCsvText::quoted(a.category) + ", " + AnnotationCsvText::quoted(a.layer) + ", " +
            Timestamp::printMillisToTimestampUTCQt(a.start) + ", " + Timestamp::printMillisToTimestampUTCQt(a.end) +
            ", " + granularityText(a.granularity) + "\n";
    out.append(line.data(), static_cast<int>(line.size()));
  }
}

}  // namespace

bool BurstSpaceAnnotationsSave::save(const std::string& fileName, const IBurstSpaceAnnotations& set, QString* error) {
  std::cerr << "BurstSpaceAnnotationsSave::save: filename=" << fileName << std::endl;
  QByteArray out("category, layer, start-burst-start-timestamp, end-burst-start-timestamp, granularity\n");
  appendAnnotations(out, nullptr, set);
  return AnnotationCsvText::writeFile(fileName, out, error);
}

bool BurstSpaceAnnotationsSaveMultipleGroupings::save(const std::string& fileName,
                                                      const std::vector<std::string>& groupingNames,
                                                      const std::vector<const IBurstSpaceAnnotations*>& sets,
                                                      QString* error) {
  std::cerr << "BurstSpaceAnnotationsSaveMultipleGroupings::save: filename=" << fileName << std::endl;
  // A mismatch is a programming error and is thrown before anything is written.
  if (groupingNames.size() != sets.size()) throw std::logic_error("grouping names and sets differ in number");
  QByteArray out("grouping, category, layer, start-burst-start-timestamp, end-burst-start-timestamp, granularity\n");
  for (size_t i = 0; i < sets.size(); ++i) appendAnnotations(out, &groupingNames[i], *sets[i]);
  return AnnotationCsvText::writeFile(fileName, out, error);
}

bool saveAnnotationFileWithBackup(const std::string& target, const std::vector<std::string>& groupingNames,
                                  const std::vector<IBurstSpaceAnnotations*>& sets, QString* error) {
  if (groupingNames.size() != sets.size() || sets.empty())
    throw std::logic_error("saveAnnotationFileWithBackup: one grouping name per set, at least one set");
  const std::string tmp = target + ".tmp";
  const std::string bak = target + ".bak";
  // Every failure path goes through here: it reports the reason and deletes any partial ".tmp" so
  // the next save starts clean, leaving the target and the flags untouched.
  auto fail = [&](const QString& reason) {
    if (error) *error = reason;
    QFile::remove(QFile::decodeName(tmp.c_str()));
    std::cerr << "saving annotations failed: " << target << ": " << reason.toStdString() << std::endl;
    return false;
  };

  // A ".tmp" left by an earlier failed save must never reach the target.
  const QString tmpPath = QFile::decodeName(tmp.c_str());
  if (QFileInfo::exists(tmpPath) && !QFile::remove(tmpPath))
    return fail(QStringLiteral("cannot remove the stale temporary file %1").arg(tmpPath));

  QString reason;
  bool written;
  // One set uses the single-set layout and ignores its grouping name; more sets get the grouping
  // column.
  if (sets.size() == 1) {
    written = BurstSpaceAnnotationsSave().save(tmp, *sets.front(), &reason);
  } else {
    // A vector of non-const pointers does not convert to one of const pointers, so the pointers
    // are copied.
    std::vector<const IBurstSpaceAnnotations*> constSets(sets.begin(), sets.end());
    written = BurstSpaceAnnotationsSaveMultipleGroupings().save(tmp, groupingNames, constSets, &reason);
  }
  if (!written) return fail(reason);

  // Only a file that existed has something to keep: a new target gets no backup, and a backup
  // left beside it from earlier stays as it is.
  const QString targetPath = QFile::decodeName(target.c_str());
  // The backup is taken before the rename; if copying fails the function returns before renaming,
  // so the target still holds its old content.
  if (QFileInfo::exists(targetPath) && !U_CopyFile(target, bak, &reason))
    return fail(QStringLiteral("cannot write the backup %1").arg(reason));
  if (!U_MoveFile(tmp, target))
    return fail(QStringLiteral("cannot rename %1 to %2: %3").arg(tmpPath, targetPath, QString::fromLocal8Bit(std::strerror(errno))));
  for (IBurstSpaceAnnotations* set : sets) set->clearNeedsSaving();
  return true;
}
