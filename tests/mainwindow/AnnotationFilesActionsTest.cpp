// The File menu's annotation file actions on a real window, offscreen, with the dialogs
// answered through the asker: enabling annotations, the export, the import of external tables
// (merge, replace, cancel, header mismatch) and of BORIS exports, and the evaluation note.
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QAbstractButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "StudyTreeTestSupport.h"
#include "WindowFixture.h"
#include "annotation/AnnotationCategories.h"
#include "loading/MbStudyRequest.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow_ui.h"

namespace {

// Answers the file dialogs and the three-button question with prepared answers.
class FileAsker : public RecordingAsker {
 public:
  using RecordingAsker::RecordingAsker;
  QString openAnswer;
  QString saveAnswer;
  // Returned by every choose call; the tests set it to a button index (0 Merge, 1 Replace, 2
  // Cancel), and the default -1 matches none of them.
  int chooseAnswer = -1;
  std::vector<QString> asked;  // caption and filter of every file dialog
  // Labels of every button offered, appended on each choose call and never cleared, so one
  // question leaves exactly three entries.
  std::vector<QString> choices;

  // Records caption and filter before returning the prepared path, which lets a test check a
  // dialog's wording, e.g. "Import external annotations | CSV (*.csv)".
  QString getOpenFileName(QWidget*, const QString& caption, const QString&, const QString& filter) override {
    asked.push_back(caption + " | " + filter);
    return openAnswer;
  }
  QString getSaveFileName(QWidget*, const QString& caption, const QString&, const QString& filter) override {
    asked.push_back(caption + " | " + filter);
    return saveAnswer;
  }
  int choose(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
             const std::vector<std::pair<QString, QMessageBox::ButtonRole>>& buttons) override {
    // Calls the base first, then keeps the button labels so a test can check which buttons were
    // offered and in what order.
    RecordingAsker::choose(parent, icon, title, text, buttons);
    for (const auto& b : buttons) choices.push_back(b.first);
    return chooseAnswer;
  }
};

// One grouping "A" with two GPS fixes and two ACC bursts; the annotation set "fly" exists only
// when asked for, so a test can start with or without a set.
std::unique_ptr<mbstudy> oneGrouping(bool withAnnotations) {
  StudyMaps maps;
  maps.event_spaces["A"] = treetest::eventSpace("A", {{1000, 8.0, 47.0}, {60000, 8.5, 47.5}});
  maps.acc_burst_spaces["A"] = treetest::burstSpace("A", BurstSpaceType_ACC, {1500, 5000});
  if (withAnnotations) maps.burst_space_annotations["A"] = treetest::annotations({"fly"});
  return std::make_unique<mbstudy>(std::move(maps));
}

class AnnotationFilesActionsTest : public WindowTest {
 protected:
  // The first call builds the window and installs the FileAsker; later calls reuse that window, so
  // each call opens one more study and set()'s gang index counts them in opening order.
  MainWindow& open(std::unique_ptr<mbstudy> study) {
    if (!window) {
      makeWindow();
      auto a = std::make_unique<FileAsker>(&messages, &dialogs, &urls);
      // Non-owning pointer; the window owns the asker after setAsker.
      asker = a.get();
      window->setAsker(std::move(a));
    }
    LoadProjectContext context;
    // Both flags are on so the annotation actions are usable in every test of this fixture.
    context.enableAnnotationsModification = true;
    context.enableAnnotationsSaving = true;
    window->onOpenGui(std::move(study), nullptr, context);
    return *window;
  }
  QString file(const char* name) { return tmp.filePath(QString::fromLatin1(name)); }
  // EXPECT rather than ASSERT because gtest's ASSERT macros need a void function; the QFile closes
  // when it leaves scope, so the bytes are on disk before an import reads the returned path.
  QString writeFile(const char* name, const QByteArray& bytes) {
    QFile f(file(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return file(name);
  }
  // Returns the annotation set of the grouping in the given study, null when that grouping has
  // none; at() throws for a study index that is not open.
  IBurstSpaceAnnotations* set(const char* grouping, int gang = 0) {
    return appState.gangs.at(gang)->study->get_burst_space_annotations(grouping);
  }
  // Categories in the set's own order, so comparisons also check where merged rows land.
  std::vector<std::string> categories(const IBurstSpaceAnnotations& s) {
    std::vector<std::string> out;
    for (int i = 0; i < s.getNumAnnotations(); ++i) out.push_back(s.getAnnotation(i)->category);
    return out;
  }
  // Searches every message recorded since the last clear, so an earlier trigger's messages also
  // count.
  bool shown(const char* title) {
    for (const AskedMessage& m : messages)
      if (m.title == QLatin1String(title)) return true;
    return false;
  }

  FileAsker* asker = nullptr;
  // The first data row's quoted field uses doubled quotes and reads as the category new "one"; the
  // second row lies two hours later.
  const QByteArray kExternal =
      "category,layer,start-timestamp,end-timestamp\n"
      "\"new \"\"one\"\"\",L,1970-01-01 00:00:02.000,1970-01-01 00:00:03.000\n"
      "outside,L,1970-01-01 02:00:00.000,1970-01-01 02:00:01.000\n";
};

}  // namespace

TEST_F(AnnotationFilesActionsTest, ExportWritesTheSingleSetAndReportsAFailedWrite) {
  MainWindow& w = open(treetest::threeGroupings());
  asker->saveAnswer = file("export.csv");
  // With one annotated grouping open, the export goes ahead and writes that grouping's set.
  w.form()->action_export_annotations->trigger();
  QFile f(file("export.csv"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Fields are separated by ", " and text fields are quoted, unlike the plain commas the import
  // accepts.
  EXPECT_EQ(f.readAll(), QByteArray("category, layer, start-timestamp, end-timestamp\n"
                                    "\"fly\", \"behaviour\", 1970-01-01 00:00:01.000, 1970-01-01 00:00:01.100\n"
                                    "\"rest\", \"behaviour\", 1970-01-01 00:00:02.000, 1970-01-01 00:00:02.100\n"));
  EXPECT_EQ(asker->asked.at(0), "Export annotations | CSV (*.csv)");
  EXPECT_TRUE(messages.empty());

  // The folder does not exist, so the write fails and the message must name the path.
  asker->saveAnswer = file("no/such/folder/export.csv");
  w.form()->action_export_annotations->trigger();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Export failed");
  EXPECT_TRUE(messages[0].text.contains(file("no/such/folder/export.csv")));

  // Two annotated groupings open: nothing is written.
  open(treetest::threeGroupings());
  // The window's second study is open now, so two annotated groupings exist and the export must
  // not ask for or write a file.
  asker->saveAnswer = file("two.csv");
  w.form()->action_export_annotations->trigger();
  EXPECT_FALSE(QFileInfo::exists(file("two.csv")));
}

TEST_F(AnnotationFilesActionsTest, ExternalImportMergesReplacesOrCancelsAsTheUserChooses) {
  MainWindow& w = open(treetest::threeGroupings());
  asker->openAnswer = writeFile("ext.csv", kExternal);

  // Index 2 is the third label, "Cancel"; the set keeps its two annotations and is not marked for
  // saving.
  asker->chooseAnswer = 2;  // Cancel
  w.form()->action_import_external_annotations->trigger();
  EXPECT_EQ(categories(*set("A")), (std::vector<std::string>{"fly", "rest"}));
  // Three groupings: enabling warns, the import still goes on into A's set.
  EXPECT_TRUE(shown("Enable Annotations"));
  EXPECT_TRUE(shown("Merge or Replace?"));
  EXPECT_EQ(asker->choices, (std::vector<QString>{"Merge", "Replace", "Cancel"}));
  EXPECT_EQ(asker->asked.at(0), "Import external annotations | CSV (*.csv)");
  EXPECT_FALSE(set("A")->getNeedsSaving());

  // Merge appends the imported row after the existing ones.
  asker->chooseAnswer = 0;  // Merge; the row outside the time line's range is dropped
  w.form()->action_import_external_annotations->trigger();
  EXPECT_EQ(categories(*set("A")), (std::vector<std::string>{"fly", "rest", "new \"one\""}));
  EXPECT_TRUE(set("A")->getNeedsSaving());

  // Replace drops fly and rest, so only the imported category remains.
  asker->chooseAnswer = 1;  // Replace
  w.form()->action_import_external_annotations->trigger();
  EXPECT_EQ(categories(*set("A")), (std::vector<std::string>{"new \"one\""}));
  // Imported rows carry timestamp granularity.
  EXPECT_EQ(set("A")->getAnnotation(0)->granularity, BurstAnnotation::GRANULARITY_TIMESTAMP);
  // The registry holds exactly the categories of the set.
  EXPECT_EQ(AnnotationCategories::getAllCategories().size(), 1u);

  // Cleared so the header mismatch check can count exactly one message.
  messages.clear();
  // The header lacks the two timestamp columns, so the file is refused before anything is read or
  // enabled.
  asker->openAnswer = writeFile("bad.csv", "category,layer,start\nx,y,z\n");
  w.form()->action_import_external_annotations->trigger();
  ASSERT_EQ(messages.size(), 1u);  // nothing read, nothing enabled
  EXPECT_EQ(messages[0].title, "Header mismatch");
  EXPECT_EQ(messages[0].text, "Failed to open external annotation. Please check the header line.");
  EXPECT_EQ(categories(*set("A")), (std::vector<std::string>{"new \"one\""}));
}

TEST_F(AnnotationFilesActionsTest, ExternalImportCreatesTheSetOfASingleGroupingFirst) {
  MainWindow& w = open(oneGrouping(false));
  GuiGrouping* row = appState.gangs.at(0)->guiStudy->groupings.at(0);
  // Row count before the import, to show that creating the set adds one row under the grouping.
  const size_t rows = row->sensors.size();
  asker->openAnswer = writeFile("ext.csv", kExternal);
  // No set exists yet: the import creates it and fills it without asking merge or replace.
  w.form()->action_import_external_annotations->trigger();
  ASSERT_TRUE(set("A"));
  EXPECT_EQ(categories(*set("A")), (std::vector<std::string>{"new \"one\""}));
  EXPECT_EQ(row->sensors.size(), rows + 1);
  EXPECT_TRUE(messages.empty());  // an empty set takes the import without a question
  EXPECT_TRUE(w.form()->action_save_annotations->isEnabled());
}

TEST_F(AnnotationFilesActionsTest, BorisImportNeedsAnAnnotationSetAndFillsIt) {
  MainWindow& w = open(oneGrouping(false));
  // A BORIS export from the test data folder, whose path comes from the build.
  asker->openAnswer = QStringLiteral(PENDROVA_TEST_DATA_DIR "/annotation/boris-v8-short.csv");
  // Without an annotation set the file dialog is still shown, but nothing is read and no set is
  // made.
  w.form()->action_import_external_boris_annotations->trigger();
  EXPECT_EQ(set("A"), nullptr);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(asker->asked.at(0), "Import external annotations | BORIS tabular events (*.csv *.tsv)");

  // enable_annotations creates the set, after which the same file fills it.
  w.enable_annotations();
  w.form()->action_import_external_boris_annotations->trigger();
  ASSERT_TRUE(set("A"));
  EXPECT_EQ(categories(*set("A")), (std::vector<std::string>{"rest", "call[loud]"}));
  // Rows are imported with the layer "s2_default".
  EXPECT_EQ(set("A")->getAnnotation(0)->layer, "s2_default");

  // A header that is not a BORIS header gives "Header mismatch"; the message list is not cleared,
  // so the next failure is the second entry.
  asker->openAnswer = writeFile("plain.csv", "a,b\n1,2\n");
  w.form()->action_import_external_boris_annotations->trigger();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Header mismatch");
  // A path that does not exist gives "Open failed" naming the path.
  asker->openAnswer = file("missing.tsv");
  w.form()->action_import_external_boris_annotations->trigger();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].title, "Open failed");
  EXPECT_TRUE(messages[1].text.contains(file("missing.tsv")));
}

TEST_F(AnnotationFilesActionsTest, EnablingNeedsExactlyOneGroupingAndTheEvaluationNoteExplains) {
  MainWindow& w = open(oneGrouping(true));
  // Identity is compared to show the existing set is kept, not replaced.
  const Identity before = set("A")->getIdentity();
  w.form()->action_enable_annotations->trigger();  // has a set already: nothing happens
  EXPECT_EQ(set("A")->getIdentity(), before);
  EXPECT_TRUE(messages.empty());

  // Opens a second study, so two groupings are open and enabling is refused with the "Enable
  // Annotations" message, leaving the second study without a set.
  open(oneGrouping(false));
  w.enable_annotations();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Enable Annotations");
  EXPECT_EQ(set("A", 1), nullptr);

  // The evaluation action only shows an information note that explains the steps.
  w.form()->actionEvaluate_Annotations->trigger();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].title, "Computing Evaluation Metrics");
  EXPECT_EQ(messages[1].icon, QMessageBox::Information);
  EXPECT_TRUE(messages[1].text.endsWith("(2) select: 'Evaluate these Annotations' from the context menu."));
}

TEST(QtWindowAskerChoose, ReturnsTheIndexOfTheClickedButtonInTheGivenOrder) {
  // The real asker, so a real QMessageBox runs its own event loop inside choose.
  QtWindowAsker asker;
  const std::vector<std::pair<QString, QMessageBox::ButtonRole>> buttons = {
      {QStringLiteral("Merge"), QMessageBox::YesRole},
      {QStringLiteral("Replace"), QMessageBox::YesRole},
      {QStringLiteral("Cancel"), QMessageBox::NoRole}};
  // The single-shot timer fires only once choose's modal loop is running, so the lambda finds the
  // box as the active modal widget; an empty label presses Escape instead of clicking.
  auto answerWith = [](const QString& label, QStringList* seen) {
    QTimer::singleShot(0, [label, seen] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_TRUE(box);
      for (QAbstractButton* b : box->buttons()) seen->push_back(b->text());
      if (label.isEmpty()) {
        QTest::keyClick(box, Qt::Key_Escape);
        return;
      }
      for (QAbstractButton* b : box->buttons())
        if (b->text() == label) b->click();
    });
  };
  QStringList seen;
  answerWith(QStringLiteral("Replace"), &seen);
  // Clicking "Replace" returns 1, its index in the given list, whatever order the box lays the
  // buttons out in.
  EXPECT_EQ(asker.choose(nullptr, QMessageBox::Question, "Merge or Replace?", "text", buttons), 1);
  EXPECT_EQ(seen.size(), 3);
  EXPECT_TRUE(seen.contains("Merge") && seen.contains("Cancel"));
  // seen is not cleared, so it holds the first box's labels plus the second's.
  answerWith(QString(), &seen);  // Escape takes the one button of no role
  EXPECT_EQ(asker.choose(nullptr, QMessageBox::Question, "Merge or Replace?", "text", buttons), 2);
}
