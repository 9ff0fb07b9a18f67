#pragma once
// Opening one tag of the e-obs archive as a study: each of its data types is materialised
// into one merged file, and what went wrong on the way is gathered for one message.
#include <QString>
#include <QStringList>

#include "tagimport/EobsArchive.h"

class BackgroundProgress;

struct EobsTagMaterialization {
  // The merged files, one per type that could be materialised, in type order.
  QStringList files;
  // "tag<id> <type> @ <time>: <written file>, <other file>" per conflict.
  QStringList conflictLines;
  // One line per type that failed and per input that could not be read.
  QStringList problems;
};

// The distinct data types of the tag's files with data, sorted, without "info" and empty types.
QStringList eobsTagTypes(const EobsArchive& archive, int tagId);

// Materialises each type (reusing earlier results) and reports through progress, when given:
// the type being merged as text, and the number of types done.
EobsTagMaterialization materializeEobsTag(EobsArchive& archive, int tagId, const QStringList& types,
                                          BackgroundProgress* progress);
