#pragma once
// From chosen paths to the typed input files of one load, without widgets: the file-group
// guessers decide each file's kind, and a single file brings the sibling files of its tag.
// The window's opening roads show the "Open failed" box for a missing file.
#include <QList>
#include <QString>

#include <iosfwd>
#include <optional>
#include <vector>

#include "tabular/LoaderFileTypes.h"

struct LoadProjectContext;

// What preparing found wrong; nothing was appended to the output when it is set.
struct PrepareLoaderFilesProblem {
  enum class Kind { Missing, Unreadable, NotRecognized };
  Kind kind = Kind::Missing;
  QString path;    // the first chosen path with the problem
  QString reason;  // the system's reason for an unreadable file
  // "File does not exist.", "File cannot be read." or "File format not recognized.".
  QString headline() const;
  // The headline, the file and the reason, as the "Open failed" box shows them.
  QString message() const;
};

// Appends the input files of `paths` to `out` and writes its trace to `log`.
// - Every path must exist and be readable; else nothing is appended and the first path that
//   is not comes back.
// - Exactly one path: every guesser (e-obs, Vectronic, other, in this order) lists the file's
//   group; the first list longer than every earlier one wins, so the earlier guesser wins a
//   tie. A file that no guesser knows comes back as not recognised.
// - Several paths: each gets the kind from the first guesser that recognises its name; they
//   are not grouped. The first one that no guesser knows comes back as not recognised.
std::optional<PrepareLoaderFilesProblem> prepareLoaderFiles(const QList<QString>& paths,
                                                            std::vector<LoaderFile>& out, std::ostream& log);

// The annotation rule of downloaded data: when no prepared file is an annotation file and at
// least one file was prepared, `potentialFiles` gets one annotation file named
// "annotation2.csv" in the folder of the first prepared file; that is where the save action
// writes new annotations.
void applyPotentialAnnotationFile(LoadProjectContext& context);

// The ids of a downloaded data set, read for fetching its updates: the id text counts as the
// tag, deployment or individual id by the set's type text ("tag", "deployment", "individual");
// ids that do not apply are -1.
struct DownloadUpdateIds {
  qint64 studyId = -1;
  qint64 tagId = -1;
  qint64 deploymentId = -1;
  qint64 individualId = -1;
};
// Nothing, with `error` set, when the study id or an applying id is not a decimal 64-bit
// integer (a hand-edited or damaged descriptor).
std::optional<DownloadUpdateIds> parseDownloadUpdateIds(const QString& typeText, const QString& idText,
                                                        const QString& studyIdText, QString* error);
