/*
 * Lists the data types stored for one tag of an e-obs archive and materialises each into a merged
 * file. Conflicts and problems are gathered per type instead of stopping at the first error. A
 * cancel through the optional progress aborts the whole loop with BackgroundAbortedException.
 */
#include "tagimport/EobsTagOpening.h"

#include <QDebug>

#include <set>

#include "app/BackgroundJob.h"

QStringList eobsTagTypes(const EobsArchive& archive, int tagId) {
  // std::set drops duplicate types and keeps them sorted.
  std::set<QString> types;
  for (const auto& pair : archive.getAllExtractedFilesByTagId({tagId}))
    if (!pair.second.type.isEmpty() && pair.second.type != QLatin1String("info")) types.insert(pair.second.type);
  QStringList out;
  for (const QString& t : types) out << t;
  return out;
}

EobsTagMaterialization materializeEobsTag(EobsArchive& archive, int tagId, const QStringList& types,
                                          BackgroundProgress* progress) {
  EobsTagMaterialization out;
  int done = 0;
  for (const QString& type : types) {
    if (progress) {
      // Checked before each type; throwing here discards everything gathered so far, since out is
      // only returned at the end.
      if (progress->backgroundProgressCancelled()) throw BackgroundAbortedException();
      progress->backgroundProgressSetText(
          QStringLiteral("Merging the %1 data of tag %2").arg(type).arg(tagId).toStdString());
    }
    try {
      const EobsArchive::MaterializeResult r = archive.materialize({tagId}, type, false);
      qDebug() << "materialized tag" << tagId << type << ": up to date" << r.upToDate << ", sources" << r.sourceCount
               << ", rows" << r.rowsWritten << ", duplicates" << r.duplicatesRemoved << ", no time"
               << r.skippedNoTimestamp << ", conflicts" << r.conflicts.size();
      out.files << r.outputPath;
      for (const EobsCsvMerger::Conflict& c : r.conflicts)
        out.conflictLines << QStringLiteral("tag%1 %2 @ %3: %4")
                                 .arg(tagId)
                                 .arg(type)
                                 .arg(static_cast<qlonglong>(c.timestamp))
                                 .arg(c.files.join(QStringLiteral(", ")));
      for (const QString& skipped : r.skippedInputs)
        out.problems << QStringLiteral("%1: input file left out: %2").arg(type, skipped);
    } catch (const std::exception& e) {
      qWarning() << "materializing tag" << tagId << type << "failed:" << e.what();
      out.problems << QStringLiteral("%1: %2").arg(type, QString::fromUtf8(e.what()));
    }
    // Failed types count too, so progress ends at types.size().
    if (progress) progress->backgroundProgressSetProgress(++done);
  }
  return out;
}
