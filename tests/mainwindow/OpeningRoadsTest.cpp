// Opening roads: the file kinds of chosen files (sibling groups, guesser ties, several files),
// the annotation file of downloaded data, the ids of a data set's update, and the local,
// sample and download roads of the real window with its questions answered by the test.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <sstream>

#include "RoadsTestSupport.h"
#include "StudyTreeTestSupport.h"
#include "app/settings.h"
#include "mainwindow/PrepareLoaderFiles.h"
#include "mainwindow/MainWindow_ui.h"

namespace {

using T = LoaderFileType;

// A folder of empty files with the given names; paths come back absolute.
class Folder {
 public:
  // Each Folder owns its own temporary directory, removed with the object. The empty files sit in
  // its data subfolder.
  explicit Folder(std::initializer_list<const char*> names) {
    QDir(tmp.path()).mkdir(QStringLiteral("data"));
    for (const char* n : names) touch(n);
  }
  // Existence is not checked, so this also names files that are never created. path("") gives the
  // data folder itself, with a trailing slash.
  QString path(const char* name) const { return tmp.path() + QStringLiteral("/data/") + QString::fromUtf8(name); }
  std::string str(const char* name) const { return path(name).toStdString(); }
  // Creates an empty file by opening it for writing. The ASSERT leaves only touch, not the calling
  // test.
  void touch(const char* name) const {
    QFile f(path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }

 private:
  QTemporaryDir tmp;
};

// Reduces each LoaderFile to its kind and path, in order, so whole results can be compared with
// EXPECT_EQ.
std::vector<std::pair<T, std::string>> kinds(const std::vector<LoaderFile>& files) {
  std::vector<std::pair<T, std::string>> out;
  for (const LoaderFile& f : files) out.emplace_back(f.type, f.path);
  return out;
}

// Requires the preparation to report no problem. The log text goes to trace when asked for, and
// the appended files are returned.
std::vector<LoaderFile> prepare(const QList<QString>& paths, std::string* trace = nullptr) {
  std::vector<LoaderFile> out;
  std::ostringstream log;
  EXPECT_FALSE(prepareLoaderFiles(paths, out, log).has_value());
  if (trace) *trace = log.str();
  return out;
}

TEST(PrepareLoaderFilesTest, OneFileBringsTheGroupOfTheGuesserThatFindsMost) {
  // The folder holds files for several guessers at once. Each single-file case below must pick its
  // group out of this mix.
  Folder d({"1234_gps.csv", "1234_acc.csv", "1234_magnetic.csv", "study.csv", "study-reference-data.csv",
            "study-annotation2.csv", "GPS_77.csv", "ACT_77.csv", "GPS_88.csv", "5_gps.csv"});
  std::string trace;
  // e-obs finds three files, Vectronic none, the other guesser only the file itself.
  EXPECT_EQ(kinds(prepare({d.path("1234_gps.csv")}, &trace)),
            (std::vector<std::pair<T, std::string>>{
                {T::Gps, d.str("1234_gps.csv")}, {T::Acc, d.str("1234_acc.csv")}, {T::Magnetic, d.str("1234_magnetic.csv")}}));
  // The log heads its trace with this banner and then gives a candidate count per guesser, in
  // guesser order.
  EXPECT_NE(trace.find("===== PrepareLoaderFiles ====="), std::string::npos);
  EXPECT_NE(trace.find("guesser[0] (LoaderGuessFileGroupEobs): 3 candidates"), std::string::npos);
  EXPECT_NE(trace.find("guesser[1] (LoaderGuessFileGroupVectronic): 0 candidates"), std::string::npos);
  EXPECT_NE(trace.find("guesser[2] (LoaderGuessFileGroupMisc): 1 candidates"), std::string::npos);
  // Picking any member of the group gives the whole group.
  EXPECT_EQ(prepare({d.path("1234_acc.csv")}).size(), 3u);

  // Only the other guesser knows a study with its reference data and annotations.
  EXPECT_EQ(kinds(prepare({d.path("study.csv")})),
            (std::vector<std::pair<T, std::string>>{{T::Annotations, d.str("study-annotation2.csv")},
                                                    {T::RefData, d.str("study-reference-data.csv")},
                                                    {T::MbStudy, d.str("study.csv")}}));
  // Vectronic's pair beats the single study file of the other guesser.
  EXPECT_EQ(kinds(prepare({d.path("GPS_77.csv")})),
            (std::vector<std::pair<T, std::string>>{{T::Gps, d.str("GPS_77.csv")}, {T::Acc, d.str("ACT_77.csv")}}));
}

// With equal candidate counts, the guesser earlier in the list decides the kind.
TEST(PrepareLoaderFilesTest, EqualCountsGoToTheEarlierGuesser) {
  Folder d({"5_gps.csv", "GPS_88.csv"});
  // e-obs and the other guesser each find the file alone: e-obs (first) decides the kind.
  EXPECT_EQ(kinds(prepare({d.path("5_gps.csv")})),
            (std::vector<std::pair<T, std::string>>{{T::Gps, d.str("5_gps.csv")}}));
  // Vectronic and the other guesser tie: Vectronic (second) wins over the other (third).
  EXPECT_EQ(kinds(prepare({d.path("GPS_88.csv")})),
            (std::vector<std::pair<T, std::string>>{{T::Gps, d.str("GPS_88.csv")}}));
}

TEST(PrepareLoaderFilesTest, SeveralFilesKeepTheirOwnKindsAndAreNotGrouped) {
  Folder d({"1234_gps.csv", "1234_acc.csv", "1234_ecg.csv", "study.csv", "notes.xyz", "RUN.GPX", "Collar.Json"});
  // With more than one file chosen, each file is classified on its own. Siblings such as
  // 1234_gps.csv are not added, and upper- or mixed-case extensions are still recognised.
  EXPECT_EQ(kinds(prepare({d.path("1234_acc.csv"), d.path("study.csv"), d.path("RUN.GPX"), d.path("Collar.Json")})),
            (std::vector<std::pair<T, std::string>>{{T::Acc, d.str("1234_acc.csv")},
                                                    {T::MbStudy, d.str("study.csv")},
                                                    {T::Gpx, d.str("RUN.GPX")},
                                                    {T::Json, d.str("Collar.Json")}}));
  // A file of no known kind is never passed on silently: the choice is refused, naming it.
  std::vector<LoaderFile> out;
  std::ostringstream log;
  // One unknown file among known ones refuses the whole choice, and out stays empty.
  const auto problem = prepareLoaderFiles({d.path("study.csv"), d.path("notes.xyz")}, out, log);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->kind, PrepareLoaderFilesProblem::Kind::NotRecognized);
  EXPECT_EQ(problem->path, d.path("notes.xyz"));
  EXPECT_EQ(problem->message(), "File format not recognized.\n\nFile: " + d.path("notes.xyz"));
  EXPECT_TRUE(out.empty());
  // The log also names the file whose type could not be guessed.
  EXPECT_NE(log.str().find("Warning: can not guess file type of file " + d.str("notes.xyz")), std::string::npos);
  // Two members of one group chosen together bring no third one.
  EXPECT_EQ(kinds(prepare({d.path("1234_gps.csv"), d.path("1234_acc.csv")})),
            (std::vector<std::pair<T, std::string>>{{T::Gps, d.str("1234_gps.csv")}, {T::Acc, d.str("1234_acc.csv")}}));
}

TEST(PrepareLoaderFilesTest, AMissingFileAppendsNothing) {
  Folder d({"1234_gps.csv"});
  // out starts with an earlier entry. A failed preparation must leave it exactly as it was, even
  // when a valid file comes first in the list.
  std::vector<LoaderFile> out = {{T::Gpx, "earlier.gpx"}};
  std::ostringstream log;
  for (const QList<QString>& paths : {QList<QString>{d.path("gone.csv")},
                                      QList<QString>{d.path("1234_gps.csv"), d.path("gone.csv")}}) {
    const auto problem = prepareLoaderFiles(paths, out, log);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->kind, PrepareLoaderFilesProblem::Kind::Missing);
    EXPECT_EQ(problem->path, d.path("gone.csv"));
    EXPECT_EQ(kinds(out), (std::vector<std::pair<T, std::string>>{{T::Gpx, "earlier.gpx"}}));
  }
  // A single file that matches no pattern of any guesser is refused by name.
  Folder e({"README"});
  // An existing file whose name matches no guesser is refused as not recognised, not as missing.
  auto problem = prepareLoaderFiles({e.path("README")}, out, log);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->kind, PrepareLoaderFilesProblem::Kind::NotRecognized);
  EXPECT_EQ(problem->path, e.path("README"));
  // A folder exists but cannot be read as a file: the system says why.
  problem = prepareLoaderFiles({e.path("")}, out, log);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->kind, PrepareLoaderFilesProblem::Kind::Unreadable);
  EXPECT_EQ(problem->headline(), "File cannot be read.");
  EXPECT_FALSE(problem->reason.isEmpty());
  EXPECT_EQ(kinds(out), (std::vector<std::pair<T, std::string>>{{T::Gpx, "earlier.gpx"}}));
}

TEST(PrepareLoaderFilesTest, DownloadsGetAPotentialAnnotationFileUnlessTheyHaveOne) {
  // Each case pairs the existing files with the potential annotation file expected for them.
  struct Case {
    std::vector<LoaderFile> files;
    std::vector<std::pair<T, std::string>> potential;
  } cases[] = {
      {{{T::Gps, "/d/mb/tag 1/gps.csv"}, {T::Acc, "/e/acc.csv"}}, {{T::Annotations, "/d/mb/tag 1/annotation2.csv"}}},
      {{{T::Gps, "/d/gps.csv"}, {T::Annotations, "/d/annot.csv"}}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    LoadProjectContext context;
    context.existingFiles = c.files;
    applyPotentialAnnotationFile(context);
    EXPECT_EQ(kinds(context.potentialFiles), c.potential);
    // The existing files are left in place, and only the potential list changes.
    EXPECT_EQ(context.existingFiles.size(), c.files.size());
  }
}

TEST(DownloadUpdateIdsTest, TheTypeChoosesTheIdAndBadTextIsRefused) {
  // type picks which id the text fills. Ids that do not apply stay -1, and the study text always
  // gives studyId.
  struct Case {
    const char* type;
    const char* id;
    const char* study;
    bool ok;
    DownloadUpdateIds ids;
  } cases[] = {
      {"tag", "42", "7", true, {7, 42, -1, -1}},
      {"deployment", "9000000000", "7", true, {7, -1, 9000000000LL, -1}},
      {"individual", "-3", "7", true, {7, -1, -1, -3}},
      {"study", "not used", "123", true, {123, -1, -1, -1}},
      {"tag", "12abc", "7", false, {}},
      {"tag", "", "7", false, {}},
      {"tag", "99999999999999999999", "7", false, {}},
      {"individual", "5", "x", false, {}},
  };
  for (const Case& c : cases) {
    QString error;
    const auto ids = parseDownloadUpdateIds(c.type, c.id, c.study, &error);
    ASSERT_EQ(ids.has_value(), c.ok) << c.type << " " << c.id;
    if (!c.ok) {
      // Every refusal comes with an error text.
      EXPECT_FALSE(error.isEmpty());
      continue;
    }
    EXPECT_EQ(ids->studyId, c.ids.studyId);
    EXPECT_EQ(ids->tagId, c.ids.tagId);
    EXPECT_EQ(ids->deploymentId, c.ids.deploymentId);
    EXPECT_EQ(ids->individualId, c.ids.individualId);
  }
}

// Two tags, t1 and t2, give the two groupings "tag|t1" and "tag|t2" checked after the real load.
const char* const kStudyCsv =
    "tag-local-identifier,sensor-type,timestamp,location-long,location-lat\n"
    "t1,gps,2020-06-01 10:00:00,8.5,47.5\n"
    "t1,gps,2020-06-01 10:01:00,8.6,47.6\n"
    "t2,gps,2020-06-01 11:00:00,9.5,46.5\n";

class OpeningRoadsTest : public RoadsTest {};

TEST_F(OpeningRoadsTest, LocalFilesAreLoadedWithSavingOnlyAfterTheParametersDialogIsAccepted) {
  Folder d({"1234_gps.csv", "1234_acc.csv"});
  makeRoadsWindow();
  // The file dialog returns this path. The parameters dialog is rejected first, so nothing is
  // loaded.
  asker->files = QStringList{d.path("1234_gps.csv")};
  asker->execResult = QDialog::Rejected;
  window->form()->action_open_mbstudy_file->trigger();
  // The parameters dialog comes before any load. Rejecting it stops the road there.
  EXPECT_EQ(dialogs, std::vector<QString>{"LoaderMbstudyParametersDialog"});
  EXPECT_TRUE(loads.empty());
  // The folder of the choice heads the dialog history.
  EXPECT_EQ(settings().getLastDialogDirOrHome(), QDir(d.path("")).absolutePath());

  asker->execResult = QDialog::Accepted;
  window->form()->action_open_mbstudy_file->trigger();
  ASSERT_EQ(loads.size(), 1u);
  // One chosen e-obs file brings its sibling, and local loads enable both modifying and saving
  // annotations.
  EXPECT_EQ(kinds(loads[0].files), (std::vector<std::pair<T, std::string>>{{T::Gps, d.str("1234_gps.csv")},
                                                                          {T::Acc, d.str("1234_acc.csv")}}));
  EXPECT_EQ(kinds(loads[0].context.existingFiles), kinds(loads[0].files));
  EXPECT_TRUE(loads[0].context.enableAnnotationsModification);
  EXPECT_TRUE(loads[0].context.enableAnnotationsSaving);
  EXPECT_TRUE(loads[0].context.potentialFiles.empty());
  EXPECT_TRUE(messages.empty());  // nothing was open, so nothing was asked

  // A cancelled file dialog does nothing at all.
  asker->files.clear();
  window->form()->action_open_mbstudy_file->trigger();
  EXPECT_EQ(loads.size(), 1u);
  // No file chosen means no parameters dialog: the count stays at the two from the earlier runs.
  EXPECT_EQ(dialogs.size(), 2u);
}

TEST_F(OpeningRoadsTest, DecliningToCloseLeavesTheStudyOpenAndLoadsNothing) {
  Folder d({"study.csv"});
  makeRoadsWindow();
  openStudy(treetest::threeGroupings());
  asker->files = QStringList{d.path("study.csv")};
  // The two queued Cancel answers go to the close questions of the local road and the first sample
  // road, in that order.
  asker->answers = {QMessageBox::Cancel, QMessageBox::Cancel};
  window->form()->action_open_mbstudy_file->trigger();
  window->open_sample_mbstudy_file({d.path("study.csv")});
  EXPECT_TRUE(loads.empty());
  // Only the local road shows the parameters dialog, and it comes before the close question. The
  // sample road asks no parameters.
  EXPECT_EQ(dialogs, std::vector<QString>{"LoaderMbstudyParametersDialog"});  // asked before closing
  ASSERT_EQ(messages.size(), 2u);
  for (const AskedMessage& m : messages) {
    EXPECT_EQ(m.title, "Close");
    EXPECT_EQ(m.text, "Currently open data needs to be closed! Continue with closing?");
    EXPECT_EQ(m.icon, QMessageBox::Warning);
  }
  // Declining leaves the open study and its tree item in place.
  EXPECT_EQ(appState.gangs.size(), 1u);
  EXPECT_EQ(window->form()->treeWidget->topLevelItemCount(), 1);

  // Agreeing closes the study before the sample is loaded, with saving disabled.
  window->open_sample_mbstudy_file({d.path("study.csv")});
  EXPECT_TRUE(appState.gangs.empty());
  EXPECT_EQ(window->form()->treeWidget->topLevelItemCount(), 0);
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(kinds(loads[0].files), (std::vector<std::pair<T, std::string>>{{T::MbStudy, d.str("study.csv")}}));
  EXPECT_TRUE(loads[0].context.enableAnnotationsModification);
  // Samples are loaded with annotation saving disabled but modification still on.
  EXPECT_FALSE(loads[0].context.enableAnnotationsSaving);
  EXPECT_TRUE(loads[0].context.potentialFiles.empty());
}

TEST_F(OpeningRoadsTest, AMissingFileIsReportedBeforeAnythingIsClosed) {
  Folder d({"study.csv"});
  makeRoadsWindow();
  openStudy(treetest::threeGroupings());
  const QString gone = d.path("gone.csv");
  asker->files = QStringList{gone};
  window->form()->action_open_mbstudy_file->trigger();
  window->open_sample_mbstudy_file({d.path("study.csv"), gone});
  window->startDownloadedDataLoader({gone}, true);
  // Each of the three roads reports the missing file once, as plain text, before any dialog or
  // close question.
  ASSERT_EQ(messages.size(), 3u);
  for (const AskedMessage& m : messages) {
    EXPECT_EQ(m.title, "Open failed");
    EXPECT_EQ(m.text, "File does not exist.\n\nFile: " + gone);
    EXPECT_EQ(m.format, Qt::PlainText);
  }
  EXPECT_TRUE(loads.empty());
  EXPECT_TRUE(dialogs.empty());
  EXPECT_EQ(appState.gangs.size(), 1u);
}

TEST_F(OpeningRoadsTest, CancellingTheParametersLeavesTheOpenStudyAsItWas) {
  Folder d({"study.csv", "notes.xyz"});
  makeRoadsWindow();
  openStudy(treetest::threeGroupings());
  asker->files = QStringList{d.path("study.csv")};
  // The parameters dialog is rejected, so the open study is never questioned or closed.
  asker->execResult = QDialog::Rejected;
  window->form()->action_open_mbstudy_file->trigger();
  EXPECT_EQ(dialogs, std::vector<QString>{"LoaderMbstudyParametersDialog"});
  EXPECT_TRUE(messages.empty()) << "no close question after a cancelled choice";
  EXPECT_EQ(appState.gangs.size(), 1u);
  EXPECT_TRUE(loads.empty());

  // A file of unknown kind is refused by name before anything is asked or closed.
  asker->files = QStringList{d.path("notes.xyz")};
  window->form()->action_open_mbstudy_file->trigger();
  ASSERT_EQ(messages.size(), 1u);
  // The unknown file is refused by name. The parameters dialog count stays at 1, and the study
  // stays open.
  EXPECT_EQ(messages[0].text, "File format not recognized.\n\nFile: " + d.path("notes.xyz"));
  EXPECT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(appState.gangs.size(), 1u);
}

TEST_F(OpeningRoadsTest, DownloadedFilesGetTheirPotentialAnnotationFile) {
  Folder d({"1234_gps.csv", "1234_acc.csv", "9_gps.csv", "9_annotation2.csv"});
  makeRoadsWindow();
  openStudy(treetest::threeGroupings());
  // A finished download: the download itself asked before it began.
  window->startDownloadedDataLoader({d.path("1234_gps.csv"), d.path("1234_acc.csv")}, false);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(appState.gangs.size(), 1u);
  // Earlier downloads ask first.
  window->startDownloadedDataLoader({d.path("9_gps.csv"), d.path("9_annotation2.csv")}, true);
  EXPECT_EQ(messageTitles(), std::vector<QString>{"Close"});
  EXPECT_TRUE(appState.gangs.empty());
  ASSERT_EQ(loads.size(), 2u);
  // The first load gets annotation2.csv offered in the data folder, next to its GPS file.
  EXPECT_EQ(kinds(loads[0].context.potentialFiles),
            (std::vector<std::pair<T, std::string>>{{T::Annotations, d.str("annotation2.csv")}}));
  EXPECT_TRUE(loads[0].context.enableAnnotationsSaving);
  EXPECT_TRUE(loads[1].context.potentialFiles.empty());
  EXPECT_EQ(kinds(loads[1].files), (std::vector<std::pair<T, std::string>>{{T::Gps, d.str("9_gps.csv")},
                                                                         {T::Annotations, d.str("9_annotation2.csv")}}));
}

TEST_F(OpeningRoadsTest, ALocalStudyIsLoadedByTheRealLoaderIntoTheTree) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/study.csv";
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kStudyCsv);
  }
  // With real loads, the study is read from kStudyCsv instead of being recorded in loads.
  makeRoadsWindow(true);
  openStudy(treetest::threeGroupings());
  QSignalSpy opened(window.get(), &MainWindow::structure_changed);
  asker->files = QStringList{path};
  window->form()->action_open_mbstudy_file->trigger();
  // openStudy made gang 0. The loop waits until the loaded study replaces it as gang 1.
  while (appState.gangs.empty() || appState.gangs.begin()->first != 1)
    ASSERT_TRUE(opened.wait(10000));
  // The old study was closed first; the loaded one has the next gang id and the saving flag.
  ASSERT_EQ(appState.gangs.size(), 1u);
  const AppStateGang& gang = *appState.gangs.begin()->second;
  ASSERT_TRUE(gang.study);
  EXPECT_EQ(gang.study->grouping_names, (std::vector<std::string>{"tag|t1", "tag|t2"}));
  // Local files are loaded with annotation saving enabled, and the gang keeps that in its load
  // context.
  EXPECT_TRUE(gang.loadContext->enableAnnotationsSaving);
  EXPECT_EQ(window->form()->treeWidget->topLevelItemCount(), 1);
  // Replacing the open study asked the close question once.
  EXPECT_EQ(messageTitles(), std::vector<QString>{"Close"});
}

}  // namespace
