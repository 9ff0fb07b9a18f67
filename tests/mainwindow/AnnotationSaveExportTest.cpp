// Saving annotations, deleting a category and the File menu's data exports on a real window,
// offscreen, with every dialog answered through the asker.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <clocale>
#include <deque>
#include <map>
#include <set>

#include "BackgroundJobWatch.h"
#include "StudyTreeTestSupport.h"
#include "WindowFixture.h"
#include "common/FullDisk.h"
#include "annotation/AnnotationCategories.h"
#include "loading/MbStudyRequest.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow_ui.h"

namespace {

// Answers message boxes by title, file and folder dialogs from prepared queues, and records
// the names proposed in save dialogs.
class ScriptedAsker : public RecordingAsker {
 public:
  using RecordingAsker::RecordingAsker;
  // Per-title answer queues; a title with no queue or an emptied queue gets the box's default
  // button.
  std::map<QString, std::deque<QMessageBox::StandardButton>> answers;  // by title
  std::deque<QString> saveAnswers;
  QString folderAnswer;
  // The dir argument of each save dialog, that is the path it opens with; an empty list means no
  // save dialog was shown.
  std::vector<QString> proposed;  // the path each save dialog proposed

  QMessageBox::StandardButton message(QWidget* p, QMessageBox::Icon icon, const QString& title, const QString& text,
                                      QMessageBox::StandardButtons b, QMessageBox::StandardButton def,
                                      Qt::TextFormat format) override {
    RecordingAsker::message(p, icon, title, text, b, def, format);
    auto it = answers.find(title);
    if (it == answers.end() || it->second.empty()) return def;
    const auto a = it->second.front();
    it->second.pop_front();
    return a;
  }
  // Pops one queued path per dialog; when the queue is empty it returns an empty string, which the
  // tests treat as a cancelled dialog.
  QString getSaveFileName(QWidget*, const QString&, const QString& dir, const QString&) override {
    proposed.push_back(dir);
    if (saveAnswers.empty()) return {};
    const QString a = saveAnswers.front();
    saveAnswers.pop_front();
    return a;
  }
  // The same folder for every folder dialog; clearing it makes the KML export report "Cancelled".
  QString getExistingDirectory(QWidget*, const QString&, const QString&) override { return folderAnswer; }
  std::deque<int> choices;  // answers of the questions with buttons of their own, in order
  // Records the question through the base, then pops the next queued index, or returns -1 when
  // none is queued.
  int choose(QWidget* p, QMessageBox::Icon icon, const QString& title, const QString& text,
             const std::vector<std::pair<QString, QMessageBox::ButtonRole>>& buttons) override {
    RecordingAsker::choose(p, icon, title, text, buttons);
    if (choices.empty()) return -1;
    const int a = choices.front();
    choices.pop_front();
    return a;
  }
};

// Two groupings with ACC bursts and one annotation each, and no GPS event spaces.
std::unique_ptr<mbstudy> twoAnnotatedGroupings() {
  StudyMaps maps;
  maps.acc_burst_spaces["A"] = treetest::burstSpace("A", BurstSpaceType_ACC, {1500, 5000});
  maps.acc_burst_spaces["B"] = treetest::burstSpace("B", BurstSpaceType_ACC, {2500});
  maps.burst_space_annotations["A"] = treetest::annotations({"fly"});
  maps.burst_space_annotations["B"] = treetest::annotations({"rest"});
  return std::make_unique<mbstudy>(std::move(maps));
}

// Groupings with GPS fixes and acceleration bursts under the given names.
std::unique_ptr<mbstudy> groupings(const std::vector<std::string>& names) {
  StudyMaps maps;
  for (const std::string& n : names) {
    maps.event_spaces[n] = treetest::eventSpace(n, {{1000, 8.0, 47.0}, {2000, 8.5, 47.5}});
    maps.acc_burst_spaces[n] = treetest::burstSpace(n, BurstSpaceType_ACC, {1500});
  }
  return std::make_unique<mbstudy>(std::move(maps));
}

class AnnotationSaveExportTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The locale is recorded here and compared in TearDown, so any save or export that changes the
    // C locale must restore it before the test ends.
    localeBefore = std::setlocale(LC_ALL, nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(localeBefore, std::string(std::setlocale(LC_ALL, nullptr)));
    WindowTest::TearDown();
  }
  // As in the other fixture, a first call builds the window and later calls add studies; existing
  // and potential files name the annotation file a study was read from or may be saved to, and
  // saving=false turns off annotation saving for that study.
  MainWindow& open(std::unique_ptr<mbstudy> study, std::vector<LoaderFile> existing = {},
                   std::vector<LoaderFile> potential = {}, bool saving = true) {
    if (!window) {
      makeWindow();
      auto a = std::make_unique<ScriptedAsker>(&messages, &dialogs, &urls);
      asker = a.get();
      window->setAsker(std::move(a));
    }
    LoadProjectContext context;
    context.enableAnnotationsModification = true;
    context.enableAnnotationsSaving = saving;
    context.existingFiles = std::move(existing);
    context.potentialFiles = std::move(potential);
    window->onOpenGui(std::move(study), nullptr, context);
    return *window;
  }
  QString file(const QString& name) { return tmp.filePath(name); }
  // Returns the marker "<missing>" when the file cannot be opened, so a missing file fails a
  // content check instead of matching an empty one.
  QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  // ASSERT is allowed here because the helper returns void.
  void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  IBurstSpaceAnnotations* set(const char* grouping, int gang = 0) {
    return appState.gangs.at(gang)->study->get_burst_space_annotations(grouping);
  }
  // Adds a "dive" annotation, which changes the set and gives the save tests something to find in
  // the written file.
  void edit(IBurstSpaceAnnotations& s) {
    s.addAnnotation(BurstAnnotation("behaviour", "dive", 7000, 7100, BurstAnnotation::GRANULARITY_TIMESTAMP));
  }
  std::vector<QString> titles() {
    std::vector<QString> out;
    for (const AskedMessage& m : messages) out.push_back(m.title);
    return out;
  }

  ScriptedAsker* asker = nullptr;
  std::string localeBefore;
};

}  // namespace

TEST_F(AnnotationSaveExportTest, SaveWritesTheInputFileKeepsTheOldOneAsBakAndClearsTheFlagWithoutADialog) {
  const QString target = file("annot.csv");
  // An existing target plus a leftover .tmp: the save must overwrite the stale temporary file,
  // keep the old content as .bak and leave no .tmp behind.
  write(target, "old content\n");
  write(target + ".tmp", "stale temporary file of an earlier failed save\n");
  MainWindow& w = open(treetest::threeGroupings(), {{LoaderFileType::Annotations, target.toStdString()}});
  edit(*set("A"));
  ASSERT_TRUE(w.getNeedsSaving());

  w.form()->action_save_annotations->trigger();

  EXPECT_EQ(read(target + ".bak"), "old content\n");
  const QByteArray saved = read(target);
  EXPECT_TRUE(saved.startsWith("category, layer,")) << saved.toStdString();
  EXPECT_TRUE(saved.contains("\"dive\"")) << saved.toStdString();
  EXPECT_FALSE(QFileInfo::exists(target + ".tmp"));
  EXPECT_TRUE(messages.empty());
  // The study was read from this file, so no save dialog is shown.
  EXPECT_TRUE(asker->proposed.empty());
  EXPECT_FALSE(w.getNeedsSaving());
}

TEST_F(AnnotationSaveExportTest, AProposedFileIsNamedFirstAndASampleIsNeverSaved) {
  const QString proposed = file("annotation2.csv");
  const QString sample = file("sample.csv");
  // The first study may not save at all, so with only it open the save action is disabled even
  // though a sample path is named.
  MainWindow& w = open(treetest::threeGroupings(), {}, {{LoaderFileType::Annotations, sample.toStdString()}}, false);
  EXPECT_FALSE(w.form()->action_save_annotations->isEnabled());
  // The second study names a file that does not exist yet, which enables saving.
  open(treetest::threeGroupings(), {}, {{LoaderFileType::Annotations, proposed.toStdString()}});
  EXPECT_TRUE(w.form()->action_save_annotations->isEnabled());
  edit(*set("A", 0));
  edit(*set("A", 1));
  // Only the second study is written, to its proposed file after a "No File" note; the first keeps
  // its changes unsaved and the sample path is never created.
  w.form()->action_save_annotations->trigger();
  ASSERT_EQ(titles(), std::vector<QString>{"No File"});
  EXPECT_EQ(messages[0].text, "Annotations will be saved to new file: " + proposed);
  EXPECT_TRUE(read(proposed).contains("dive"));
  EXPECT_FALSE(QFileInfo::exists(sample));
  EXPECT_TRUE(set("A", 0)->getNeedsSaving());
  EXPECT_FALSE(set("A", 1)->getNeedsSaving());
}

TEST_F(AnnotationSaveExportTest, TwoAnnotatedGroupingsGiveOneFileWithAGroupingColumn) {
  const QString target = file("two.csv");
  MainWindow& w = open(twoAnnotatedGroupings(), {{LoaderFileType::Annotations, target.toStdString()}});
  // With two annotated groupings the file gets a leading grouping column, one row per annotation
  // in grouping order A then B.
  w.form()->action_save_annotations->trigger();  // written although neither set changed
  const QList<QByteArray> lines = read(target).split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith("grouping, category")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith("\"A\", \"fly\"")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].startsWith("\"B\", \"rest\"")) << lines[2].toStdString();
}

TEST_F(AnnotationSaveExportTest, ACancelledDialogForTheFirstStudyLeavesTheSecondUnsaved) {
  MainWindow& w = open(treetest::threeGroupings());
  open(treetest::threeGroupings());
  edit(*set("A", 0));
  edit(*set("A", 1));
  // No file is known for either study, so a dialog proposes pvx-annot.csv in some folder; the
  // cancelled first dialog stops the save, so the second study is never asked about.
  w.form()->action_save_annotations->trigger();  // the dialog is cancelled (no answer queued)
  ASSERT_EQ(asker->proposed.size(), 1u);
  EXPECT_TRUE(asker->proposed[0].endsWith(QDir::separator() + QStringLiteral("pvx-annot.csv")));
  EXPECT_TRUE(set("A", 0)->getNeedsSaving());
  EXPECT_TRUE(set("A", 1)->getNeedsSaving());

  // Answered, both go to their own files.
  asker->saveAnswers = {file("s1.csv"), file("s2.csv")};
  w.form()->action_save_annotations->trigger();
  EXPECT_TRUE(read(file("s1.csv")).contains("dive"));
  EXPECT_TRUE(read(file("s2.csv")).contains("dive"));
  EXPECT_FALSE(w.getNeedsSaving());
}

TEST_F(AnnotationSaveExportTest, AFailedWriteKeepsTheOldFileAndTheFlagAndSaysSo) {
  const QString target = file("annot.csv");
  write(target, "old content\n");
  // A folder in the way of the temporary file: the write fails.
  ASSERT_TRUE(QDir().mkpath(target + ".tmp/inside"));
  MainWindow& w = open(treetest::threeGroupings(), {{LoaderFileType::Annotations, target.toStdString()}});
  edit(*set("A"));
  w.form()->action_save_annotations->trigger();
  EXPECT_EQ(read(target), "old content\n");
  EXPECT_TRUE(set("A")->getNeedsSaving());
  EXPECT_TRUE(w.getNeedsSaving());
  ASSERT_EQ(titles(), std::vector<QString>{"Save failed"});
  EXPECT_TRUE(messages[0].text.contains(target));
}

TEST_F(AnnotationSaveExportTest, DeletingACategoryKeepsTheOtherCategoriesOfTheScheme) {
  // The category registry is global, so it is reset at both ends to keep other tests unaffected.
  AnnotationCategories::resetForTesting();
  MainWindow& w = open(treetest::threeGroupings());  // A: fly, rest
  const AnnotationCategory fly("behaviour", "fly"), rest("behaviour", "rest"), unused("scheme", "graze");
  // Registers three categories, graze in another scheme and used by no annotation, and records the
  // colours of the two that must survive.
  for (const auto& c : {fly, rest, unused}) AnnotationCategories::findOrCreateCategoryName(c);
  const QColor restColor = AnnotationCategories::getColorByCategoryName(rest);
  const QColor unusedColor = AnnotationCategories::getColorByCategoryName(unused);

  // Deleting fly removes its annotation and its category; the remaining categories keep their
  // order and colours.
  w.guiActionDeleteAnnotationCategory(fly);

  ASSERT_EQ(set("A")->getNumAnnotations(), 1);
  EXPECT_EQ(set("A")->getAnnotation(0)->category, "rest");
  const std::vector<AnnotationCategory> left = AnnotationCategories::getAllCategories();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].category, "rest");
  EXPECT_EQ(left[1].category, "graze");
  EXPECT_EQ(AnnotationCategories::getColorByCategoryName(rest), restColor);
  EXPECT_EQ(AnnotationCategories::getColorByCategoryName(unused), unusedColor);
  AnnotationCategories::resetForTesting();
}

TEST_F(AnnotationSaveExportTest, ExportsWithTwoStudiesOpenSayWhyAndWriteNothing) {
  MainWindow& w = open(treetest::threeGroupings());
  open(treetest::threeGroupings());
  asker->folderAnswer = tmp.path();
  asker->saveAnswers = {file("x.csv")};
  const auto* f = w.form();
  // Every data export, each checked separately with its own message count.
  for (QAction* a : {f->action_export_calculated_data_acc_burst_as_csv, f->action_export_gps_events_as_csv,
                     f->action_export_gps_events_as_KML, f->action_export_annotated_acc_bursts_as_csv,
                     f->action_export_annotated_acc_samples_as_csv, f->action_export_annotated_gps_as_csv,
                     f->action_export_annotated_acc_bursts_and_gps_as_csv}) {
    messages.clear();
    // Enabled by hand so the trigger reaches the handler even if the action is disabled with two
    // studies open.
    a->setEnabled(true);
    a->trigger();
    ASSERT_EQ(messages.size(), 1u) << a->text().toStdString();
    EXPECT_EQ(messages[0].text, "The export works on one open study, and 2 are open. Close the others first.");
  }
  // None of them asked for a file or wrote one.
  EXPECT_TRUE(asker->proposed.empty());
  EXPECT_FALSE(QFileInfo::exists(file("x.csv")));
}

namespace {
// Twenty groupings "g00".."g19" with GPS fixes and acceleration bursts; the listed ones also
// carry an annotation set.
std::unique_ptr<mbstudy> twentyGroupings(const std::set<int>& annotated) {
  StudyMaps maps;
  for (int i = 0; i < 20; ++i) {
    // Zero-padded to width 2 (3 becomes "g03") so the names sort in index order, and g00 to g19
    // come out in that order in a saved file.
    const std::string n = QStringLiteral("g%1").arg(i, 2, 10, QLatin1Char('0')).toStdString();
    maps.event_spaces[n] = treetest::eventSpace(n, {{1000, 8.0, 47.0}, {2000, 8.5, 47.5}});
    maps.acc_burst_spaces[n] = treetest::burstSpace(n, BurstSpaceType_ACC, {1500});
    if (annotated.count(i)) maps.burst_space_annotations[n] = treetest::annotations({"fly", "rest"});
  }
  return std::make_unique<mbstudy>(std::move(maps));
}
}  // namespace

// A study of 20 groupings without annotations: every annotation and burst action says why it
// cannot work instead of asking for a file and ending without a word.
TEST_F(AnnotationSaveExportTest, ActionsThatCannotWorkOnAStudyWithoutAnnotationsOrBurstsSayWhy) {
  // Unpadded names and GPS fixes only: no grouping has bursts or annotations.
  StudyMaps gpsOnly;
  for (int i = 0; i < 20; ++i) {
    const std::string n = "g" + std::to_string(i);
    gpsOnly.event_spaces[n] = treetest::eventSpace(n, {{1000, 8.0, 47.0}, {2000, 8.5, 47.5}});
  }
  MainWindow& w = open(std::make_unique<mbstudy>(std::move(gpsOnly)));
  // Three answers are queued so that an action wrongly asking for a file would get one and write
  // x.csv, which the last check would catch.
  asker->saveAnswers = {file("x.csv"), file("x.csv"), file("x.csv")};
  const auto* f = w.form();
  // Each action is paired with the title of the message it must show.
  const std::pair<QAction*, QString> cases[] = {
      {f->action_save_annotations, "Save Annotations"},
      {f->action_export_annotations, "Export Annotations"},
      {f->action_export_annotated_acc_bursts_as_csv, "Export Annotations"},
      {f->action_export_calculated_data_acc_burst_as_csv, "Export ACC-Bursts as CSV"},
      {f->action_Analyze_Calculate_Acc_Burst_ODBA, "Compute ODBA"},
      {f->action_Analyze_Calculate_ECG_Heart_Rate, "ECG: Compute Heart Rate"},
  };
  for (const auto& [action, title] : cases) {
    SCOPED_TRACE(title.toStdString());
    messages.clear();
    action->setEnabled(true);
    action->trigger();
    ASSERT_EQ(titles(), std::vector<QString>{title});
    EXPECT_EQ(messages[0].icon, QMessageBox::Information);
    // The text must say what is missing, either containing "no " or starting with "No ".
    EXPECT_TRUE(messages[0].text.contains("no ") || messages[0].text.startsWith("No "))
        << messages[0].text.toStdString();
  }
  EXPECT_TRUE(asker->proposed.empty());
  EXPECT_FALSE(QFileInfo::exists(file("x.csv")));
}

TEST_F(AnnotationSaveExportTest, TwentyAnnotatedGroupingsAreSavedAllAndTheSingleGroupingExportSaysWhy) {
  std::set<int> all;
  for (int i = 0; i < 20; ++i) all.insert(i);
  MainWindow& w = open(twentyGroupings(all));
  asker->saveAnswers = {file("export.csv")};
  // Twenty annotated groupings: this export refuses with a message naming the count, before any
  // file dialog.
  w.form()->action_export_annotations->trigger();
  EXPECT_TRUE(asker->proposed.empty());  // no file asked for
  EXPECT_FALSE(QFileInfo::exists(file("export.csv")));
  ASSERT_EQ(titles(), std::vector<QString>{"Export Annotations"});
  EXPECT_TRUE(messages[0].text.contains("20 groupings")) << messages[0].text.toStdString();

  // Saving writes every grouping's annotations into one file.
  messages.clear();
  asker->saveAnswers = {file("all.csv")};
  // Saving writes all twenty groupings to the one file chosen in the dialog.
  w.form()->action_save_annotations->trigger();
  EXPECT_TRUE(messages.empty());
  // trimmed drops the trailing newline so split gives no empty last entry: 1 header + 20 groupings
  // × 2 annotations = 41 lines, g00 fly first and g19 rest last.
  const QList<QByteArray> lines = read(file("all.csv")).trimmed().split('\n');
  ASSERT_EQ(lines.size(), 41);  // header and two annotations per grouping
  EXPECT_TRUE(lines[1].startsWith("\"g00\", \"fly\"")) << lines[1].toStdString();
  EXPECT_TRUE(lines[40].startsWith("\"g19\", \"rest\"")) << lines[40].toStdString();
}

TEST_F(AnnotationSaveExportTest, AnUnchangedSetIsWrittenWhereNoFileHoldsItAndOtherwiseSaidToBeSaved) {
  // One annotated grouping of twenty, its set unchanged since it was made, in no file yet: the
  // dialog was shown and nothing was written.
  MainWindow& w = open(twentyGroupings({3}));
  asker->saveAnswers = {file("one.csv")};
  w.form()->action_save_annotations->trigger();
  ASSERT_EQ(asker->proposed.size(), 1u);
  EXPECT_TRUE(messages.empty());
  const QByteArray saved = read(file("one.csv"));
  EXPECT_TRUE(saved.contains("\"fly\"") && saved.contains("\"rest\"")) << saved.toStdString();

  // Read from its file and unchanged: nothing to write, and the user is told so.
  w.closeAll();
  const QString target = file("annot.csv");
  write(target, "old content\n");
  open(twentyGroupings({3}), {{LoaderFileType::Annotations, target.toStdString()}});
  // Cleared so the next check shows the second save asks for no file.
  asker->proposed.clear();
  w.form()->action_save_annotations->trigger();
  EXPECT_TRUE(asker->proposed.empty());
  ASSERT_EQ(titles(), std::vector<QString>{"Save Annotations"});
  EXPECT_TRUE(messages[0].text.contains(target));
  EXPECT_EQ(read(target), "old content\n");
  EXPECT_FALSE(QFileInfo::exists(target + ".bak"));
}

TEST_F(AnnotationSaveExportTest, SetsOfGroupingsOutsideTheStudyAreWrittenBackWithTheEditedOne) {
  // The annotation file held sets of "A" and of "X", which is no grouping of the study: saving
  // the edited "A" once dropped "X" from the file.
  const QString target = file("annot.csv");
  write(target, "old content\n");
  std::unique_ptr<mbstudy> study = treetest::threeGroupings();
  // X is no grouping of the study, but its set must come back out in the saved file, which
  // therefore gets the grouping column.
  study->set_grouping_annotations("X", treetest::annotations({"graze"}));
  MainWindow& w = open(std::move(study), {{LoaderFileType::Annotations, target.toStdString()}});
  edit(*set("A"));
  w.form()->action_save_annotations->trigger();
  const QByteArray saved = read(target);
  EXPECT_TRUE(saved.startsWith("grouping, category")) << saved.toStdString();
  EXPECT_TRUE(saved.contains("\"A\", \"dive\"")) << saved.toStdString();
  EXPECT_TRUE(saved.contains("\"X\", \"graze\"")) << saved.toStdString();
  EXPECT_FALSE(w.getNeedsSaving());
}

TEST_F(AnnotationSaveExportTest, CalculatedExportProposesCleanNamesAndStopsAtCancel) {
  // "a b/c:d" is proposed as "a_bcd": the space becomes an underscore, and the slash and the colon
  // are dropped.
  MainWindow& w = open(groupings({"a b/c:d", "zeta"}));
  asker->saveAnswers = {file("first.csv"), file("second.csv")};
  // Cancel at the question after the first file stops the export, so second.csv is never written.
  asker->answers["Multiple groupings"] = {QMessageBox::Cancel};
  w.form()->action_export_calculated_data_acc_burst_as_csv->trigger();
  ASSERT_EQ(asker->proposed, std::vector<QString>{"a_bcd-calculated-bursts.csv"});
  EXPECT_TRUE(read(file("first.csv")).startsWith("type,tag-serial-number,burst-start-timestamp"));
  EXPECT_FALSE(QFileInfo::exists(file("second.csv")));
  // "Include raw data" has no queued answer and gets its default button; the three messages come
  // in this order.
  EXPECT_EQ(titles(), (std::vector<QString>{"Include raw data", "Export Calculated Burst Data", "Multiple groupings"}));

  // Names that clean alike are proposed apart; "Yes to All" asks no more.
  open(groupings({"a b", "a_b", "c"}));
  // Erasing the first study leaves only the new one, so the export does not refuse for two open
  // studies.
  appState.gangs.erase(appState.gangs.begin());  // leave one study open
  messages.clear();
  asker->proposed.clear();
  // "a b" and "a_b" both clean to "a_b", so the second gets "-2"; Yes to All skips the question
  // for the rest.
  asker->answers["Multiple groupings"] = {QMessageBox::YesToAll};
  w.form()->action_export_calculated_data_acc_burst_as_csv->trigger();
  EXPECT_EQ(asker->proposed, (std::vector<QString>{"a_b-calculated-bursts.csv", "a_b-calculated-bursts-2.csv",
                                                   "c-calculated-bursts.csv"}));
}

TEST_F(AnnotationSaveExportTest, EventExportWritesTickedGroupingsAndKeepsNamesThatCleanAlikeApart) {
  MainWindow& w = open(groupings({"a b", "a_b", "off"}));
  // The unchecked grouping "off" is left out of both the files and the summary.
  appState.gangs.at(0)->guiStudy->groupings.at(2)->checked = false;
  const QString out = file("out");
  ASSERT_TRUE(QDir().mkpath(out));
  asker->folderAnswer = out;
  w.form()->action_export_gps_events_as_csv->trigger();
  EXPECT_TRUE(QFileInfo::exists(out + "/a_b-gps_events.csv"));
  // The second file still names its own grouping inside.
  EXPECT_TRUE(read(out + "/a_b-2-gps_events.csv").contains("a_b")) << read(out + "/a_b-2-gps_events.csv").toStdString();
  EXPECT_FALSE(read(out + "/a_b-2-gps_events.csv").contains("a_b-2"));
  EXPECT_FALSE(QFileInfo::exists(out + "/off-gps_events.csv"));
  EXPECT_EQ(titles(), std::vector<QString>{"Export Summary"});
  EXPECT_FALSE(messages.back().text.contains("off"));

  messages.clear();
  asker->folderAnswer.clear();
  w.form()->action_export_gps_events_as_KML->trigger();
  EXPECT_EQ(titles(), std::vector<QString>{"Cancelled"});
}

TEST_F(AnnotationSaveExportTest, EventExportWritesBehindTheProgressDialog) {
  MainWindow& w = open(groupings({"a", "b"}));
  const QString out = file("out");
  ASSERT_TRUE(QDir().mkpath(out));
  asker->folderAnswer = out;
  // Collects the titles of progress dialogs shown while it lives, proving the export runs behind
  // "Process in Background...".
  ShownProgressDialogs shown;
  w.form()->action_export_gps_events_as_KML->trigger();
  EXPECT_EQ(shown.titles, QStringList{"Process in Background..."});
  // KML writes longitude before latitude with six decimals; these are a's second fix.
  EXPECT_TRUE(read(out + "/a-gps_events.kml").contains("<coordinates>8.500000,47.500000</coordinates>"));
  EXPECT_TRUE(QFileInfo::exists(out + "/b-gps_events.kml"));
  EXPECT_EQ(titles(), std::vector<QString>{"Export Summary"});
}

TEST_F(AnnotationSaveExportTest, EventExportFailuresAreToldInOneBox) {
  MainWindow& w = open(groupings({"a", "b", "c"}));
  const QString out = file("out");
  ASSERT_TRUE(QDir().mkpath(out));
  asker->folderAnswer = out;
  {
    // While full lives, every write fails with "File too large", as the expected texts show; the
    // braces end it before the checks.
    testenv::FullDisk full(0);
    w.form()->action_export_gps_events_as_KML->trigger();
  }
  ASSERT_EQ(titles(), (std::vector<QString>{"Export failed", "Export Summary"}));
  const QString text = messages[0].text;
  EXPECT_TRUE(text.startsWith("3 files could not be written:\n")) << text.toStdString();
  for (const char* name : {"a", "b", "c"})
    EXPECT_TRUE(text.contains(QString("cannot write '%1/%2-gps_events.kml': File too large").arg(out, name)))
        << name << " " << text.toStdString();
  // No file, not even a hidden temporary one, is left behind by the failed writes.
  EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(AnnotationSaveExportTest, CancelledEventExportLeavesTheFolderAsItWas) {
  MainWindow& w = open(groupings({"a", "b"}));
  const QString out = file("out");
  ASSERT_TRUE(QDir().mkpath(out));
  QFile old(out + "/b-gps_events.kml");
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old\n");
  old.close();
  asker->folderAnswer = out;
  // b's file already exists; index 0 answers the overwrite question.
  asker->choices = {0};  // "Yes" to overwriting b's file
  int polls = 0;
  // The runner cancels at its third poll, which the test counts.
  w.fileJobRunner = cancellingRunner(3, &polls);  // a's file written, b's not begun
  w.form()->action_export_gps_events_as_KML->trigger();
  EXPECT_EQ(polls, 3);
  // The cancel removes the new a file and leaves b's old content, and no summary follows the
  // question.
  EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"b-gps_events.kml"});
  EXPECT_EQ(read(out + "/b-gps_events.kml"), "old\n");
  EXPECT_EQ(titles(), std::vector<QString>{"File exists"});  // and no summary
}

TEST_F(AnnotationSaveExportTest, AnnotatedExportWritesTheFirstAnnotatedGroupingOrWarnsWithoutGps) {
  MainWindow& w = open(treetest::threeGroupings());  // A: annotations, ACC and GPS
  asker->saveAnswers = {file("ann.csv")};
  w.form()->action_export_annotated_acc_samples_as_csv->trigger();
  // The first annotated grouping, A, gives the proposed name A-annotated-samples.csv.
  EXPECT_EQ(asker->proposed, std::vector<QString>{"A-annotated-samples.csv"});
  EXPECT_NE(read(file("ann.csv")), "<missing>");
  EXPECT_EQ(titles(), std::vector<QString>{"Export Annotations"});

  // An annotated grouping without GPS: the warning, and no file dialog.
  StudyMaps maps;
  maps.event_spaces["a"] = treetest::eventSpace("a", {{1000, 8.0, 47.0}});
  // The annotated grouping z has bursts but no GPS; the only GPS belongs to "a".
  maps.acc_burst_spaces["z"] = treetest::burstSpace("z", BurstSpaceType_ACC, {1500});
  maps.burst_space_annotations["z"] = treetest::annotations({"fly"});
  open(std::make_unique<mbstudy>(std::move(maps)));
  // Dropping the earlier study leaves only this one open.
  appState.gangs.erase(appState.gangs.begin());
  messages.clear();
  asker->proposed.clear();
  w.form()->action_export_annotated_gps_as_csv->trigger();
  EXPECT_EQ(titles(), std::vector<QString>{"No GPS Data"});
  EXPECT_TRUE(asker->proposed.empty());
}
