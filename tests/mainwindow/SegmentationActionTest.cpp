// The segmentation action on a real window, offscreen: gathering the sources, the annotation
// and model rows, the dialog answered through the asker, the job behind the progress dialog,
// the annotation mapping in the model file, the "Show Model" lines and closing.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <QMenu>
#include <QStandardPaths>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

#include "StudyTreeTestSupport.h"
#include "WindowFixture.h"
#include "annotation/AccSegmentationCalculatorSomNative.h"
#include "annotation/AccSegmentationDialog.h"
#include "annotation/AnnotationCategories.h"
#include "annotation/AnnotationMapping.h"
#include "annotation/JsonFile.h"
#include "bursts/BurstWidget.h"
#include "loading/MbStudyRequest.h"
#include "mainwindow/GuiStudy.h"
#include "model/InCoreProvider.h"

namespace {

// Test asker that records every dialog through RecordingAsker and then lets the test choose what
// exec returns. getSaveFileName ignores its arguments and hands back saveAnswer, so a test sets
// the save path before it triggers an action.
class SegmentationAsker : public RecordingAsker {
 public:
  using RecordingAsker::RecordingAsker;
  // The default rejects every dialog without showing it, so a test that sets nothing never blocks
  // on a modal dialog.
  std::function<int(QDialog&)> onExec = [](QDialog&) { return int(QDialog::Rejected); };
  QString saveAnswer;
  int exec(QDialog& dialog) override {
    // The base call runs first so that the dialog is recorded in `dialogs` even when onExec goes
    // on to execute it for real.
    RecordingAsker::exec(dialog);
    return onExec(dialog);
  }
  QString getSaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return saveAnswer; }
};

// 24 bursts of four samples in two alternating kinds (quiet and lively), 10 s apart.
std::unique_ptr<BurstSpace> bursts(const std::string& grouping, BurstSpaceType type) {
  // Groups of six bursts alternate: i / 6 is 0..3, so bursts 0-5 and 12-17 get a = 1 and bursts
  // 6-11 and 18-23 get a = 40. For example, i = 7 gives timestamp 170000 and first samples {40,
  // 80, 40, 120}.
  std::vector<BurstData> data;
  for (int i = 0; i < 24; ++i) {
    const float a = (i / 6) % 2 ? 40.f : 1.f;
    data.emplace_back(100000 + 10000 * i, 2.0, 4, std::vector<float>{a, 2 * a, a, 3 * a},
                      std::vector<float>{1, a, 2, a}, std::vector<float>{5, 5 + a, 6, 6});
  }
  std::vector<BurstIndexEntry> entries;
  for (size_t i = 0; i < data.size(); ++i)
    entries.emplace_back(int(i), std::streampos(0), data[i].timestamp_, 2.0, 4, data[i]);
  // An ACC or activity space named by `grouping`, with value range 0..4096 and file name "a.csv",
  // ready to go into StudyMaps.
  return std::make_unique<BurstSpace>(entries, std::make_unique<InCoreProvider>(data), type,
                                      BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{0, 4096}, grouping, "a.csv");
}

class SegmentationActionTest : public WindowTest {
 protected:
  // The category registry is reset before the window is built, so categories made by an earlier
  // test do not reach this window's burst view.
  void SetUp() override {
    WindowTest::SetUp();
    AnnotationCategories::resetForTesting();
    makeWindow();
    auto a = std::make_unique<SegmentationAsker>(&messages, &dialogs, &urls);
    // The raw pointer is taken before ownership moves to the window. Tests that replace the asker
    // set it to nullptr, because the window's asker is no longer the one it points to.
    asker = a.get();
    window->setAsker(std::move(a));
  }
  void TearDown() override {
    WindowTest::TearDown();
    // The reset runs again after the window is gone, so categories created here, such as
    // "behaviour | resting", do not leak into the next test.
    AnnotationCategories::resetForTesting();
  }
  void open(StudyMaps maps) {
    LoadProjectContext context;
    // Both flags are set because the segmentation writes predictions into the annotation set and
    // the mapping tests save and rename them.
    context.enableAnnotationsModification = true;
    context.enableAnnotationsSaving = true;
    window->onOpenGui(std::make_unique<mbstudy>(std::move(maps)), nullptr, context);
  }
  void openAcc() {
    StudyMaps maps;
    // The event space and the ACC burst space share the grouping name "A", so set() and the
    // trained-model map are keyed by "A".
    maps.event_spaces["A"] = treetest::eventSpace("A", {{100000, 8.0, 47.0}, {300000, 8.5, 47.5}});
    maps.acc_burst_spaces["A"] = bursts("A", BurstSpaceType_ACC);
    open(std::move(maps));
  }
  // Runs the real dialog and presses one of its own buttons once it is up; `prepare` may set
  // fields first.
  void press(QDialogButtonBox::StandardButton which, std::function<void(QDialog&)> prepare = {}) {
    // Only the segmentation dialog is actually run; any other dialog passed to exec is rejected
    // without being shown.
    asker->onExec = [which, prepare](QDialog& d) {
      if (d.metaObject()->className() != QString("AccSegmentationDialog")) return int(QDialog::Rejected);
      // A zero-delay timer owned by the dialog fires inside d.exec()'s own event loop once the
      // dialog is up, so `prepare` and the click act on a live dialog. Capturing d by reference
      // holds because the timer dies with the dialog.
      QTimer::singleShot(0, &d, [&d, which, prepare] {
        if (prepare) prepare(d);
        QPushButton* button = d.findChild<QDialogButtonBox*>("buttonBox")->button(which);
        // A failed ASSERT here only leaves the lambda. The fallback timer below then ends the
        // dialog.
        ASSERT_TRUE(button && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
      });
      // A button that reaches nothing leaves the dialog open: end the test's wait instead of hanging.
      QTimer::singleShot(5000, &d, [&d] { d.done(-1); });
      // The dialog's own result is returned: Accepted or Rejected from the pressed button, or -1
      // from the fallback.
      return d.exec();
    };
  }
  void accept() { press(QDialogButtonBox::Ok); }
  std::vector<QString> titles() {
    std::vector<QString> t;
    for (const auto& m : messages) t.push_back(m.title);
    return t;
  }
  // The first gang's first grouping. Each test here opens at most one study with a single
  // grouping.
  GuiGrouping* grouping() { return appState.gangs.begin()->second->guiStudy->groupings.front(); }
  std::vector<QString> rowNames() {
    std::vector<QString> names;
    for (GuiSensor* s : grouping()->sensors) names.push_back(s->name);
    return names;
  }
  // The texts of the burst view's category bar.
  QStringList bar() {
    QStringList texts;
    for (QPushButton* b : window->getBurstWidget()->getAnnotationButtons()) texts << b->text();
    return texts;
  }
  // Is nullptr until the study has an annotation set for burst space "A". Callers check it before
  // dereferencing when no run has happened.
  IBurstSpaceAnnotations* set() { return appState.gangs.begin()->second->study->get_burst_space_annotations("A"); }
  void trigger() { window->on_action_Analyze_Calculate_ACC_Segmentation_triggered(); }

  SegmentationAsker* asker = nullptr;
};

}  // namespace

TEST_F(SegmentationActionTest, RefusesWithoutExactlyOneGroupingOrASource) {
  // With no study open, the action refuses with a "PendSOM" message before it looks for sources.
  trigger();
  EXPECT_EQ(titles(), std::vector<QString>{"PendSOM"});
  messages.clear();
  StudyMaps maps;
  maps.event_spaces["A"] = treetest::eventSpace("A", {{1000, 8.0, 47.0}});
  open(std::move(maps));
  // A study with only fixes and no burst space gives "No Sources", and no dialog is ever shown.
  trigger();
  EXPECT_EQ(titles(), std::vector<QString>{"No Sources"});
  EXPECT_TRUE(dialogs.empty());
}

TEST_F(SegmentationActionTest, OffersTheSourcesEveryGroupingHas) {
  StudyMaps maps;
  maps.act_burst_spaces["A"] = bursts("A", BurstSpaceType_ACTIVITY);
  open(std::move(maps));
  std::set<BurstSpaceType> offered;
  // The callback reads the dialog's parameters just before Cancel is clicked, so `offered` holds
  // what the dialog itself listed.
  press(QDialogButtonBox::Cancel, [&offered](QDialog& d) {
    AccSegmentationParameters p;
    static_cast<AccSegmentationDialog&>(d).updateParameters(p);
    offered = p.availableFeatureSources_;
  });
  trigger();
  EXPECT_FALSE(set() && set()->getNumAnnotations() > 0);
  EXPECT_EQ(offered, std::set<BurstSpaceType>{BurstSpaceType_ACTIVITY});
  // The chosen source is kept in the application state even though the dialog was cancelled.
  EXPECT_EQ(appState.accSegmentationParameters.featureSourceType_, BurstSpaceType_ACTIVITY);
  // Cancelling the dialog keeps the rows made for the run.
  EXPECT_EQ(rowNames().back(), "PendSOM Model");
}

TEST_F(SegmentationActionTest, RunAddsPredictionsRowsAndAModelFile) {
  openAcc();
  accept();
  trigger();
  // The run's only message is "Enable Annotations"; a failing run adds a "PendSOM" message, as the
  // failure test shows.
  EXPECT_EQ(titles(), std::vector<QString>{"Enable Annotations"});
  ASSERT_NE(set(), nullptr);
  EXPECT_GT(set()->getNumAnnotations(), 0);
  // rfind(prefix, 0) == 0 checks that every predicted category begins with "l1-".
  for (int i = 0; i < set()->getNumAnnotations(); ++i) EXPECT_EQ(set()->getAnnotation(i)->category.rfind("l1-", 0), 0u);
  EXPECT_EQ(appState.gangs.begin()->second->trainedModels.count("A"), 1u);
  const std::vector<QString> rows = rowNames();
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "Annotations n=0"), 1);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "PendSOM Model"), 1);

  const QString model = QString::fromStdString(appState.accSegmentationParameters.saveModelAfterTrainingFile_);
  // With no save path chosen, the model is written under the platform's data location in a
  // "pendsom-models" folder.
  EXPECT_TRUE(model.startsWith(QStandardPaths::writableLocation(QStandardPaths::DataLocation) + "/pendsom-models/"));
  EXPECT_TRUE(model.endsWith("_pendsom-last-model.json"));
  QJsonObject json;
  ASSERT_TRUE(JsonFile::readObject(model, json));
  EXPECT_TRUE(json.contains("som-training-state"));

  // The second run makes no rows and asks nothing more.
  messages.clear();
  trigger();
  // A second run on the same study shows no message at all and adds no rows.
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(rowNames().size(), rows.size());
}

TEST_F(SegmentationActionTest, FailureIsShownAndTheSetStays) {
  openAcc();
  press(QDialogButtonBox::Ok, [](QDialog& d) {
    // The checkbox is looked up by object name; if it is missing the test goes on with the
    // dialog's defaults.
    if (auto* box = d.findChild<QCheckBox*>("checkBox_SaveModelAfterTraining")) box->setChecked(true);
  });
  // The folder does not exist, so writing the model must fail. The action adds ".json" to the
  // chosen name, as the parameter check below shows.
  asker->saveAnswer = tmp.filePath("no/such/folder/model");
  trigger();
  EXPECT_EQ(titles(), (std::vector<QString>{"Enable Annotations", "PendSOM"}));
  EXPECT_TRUE(messages.back().text.contains("could not be written"));
  EXPECT_EQ(appState.accSegmentationParameters.saveModelAfterTrainingFile_,
            tmp.filePath("no/such/folder/model.json").toStdString());
  // A failed write leaves no predictions behind and registers no trained model for "A".
  EXPECT_EQ(set()->getNumAnnotations(), 0);
  EXPECT_EQ(appState.gangs.begin()->second->trainedModels.count("A"), 0u);
}

TEST_F(SegmentationActionTest, MappingIsSavedIntoTheModelAndReplayed) {
  openAcc();
  window->on_action_save_annotation_mapping_triggered();
  // Saving a mapping before any run has no model file to write into.
  EXPECT_EQ(titles(), std::vector<QString>{"No associated PendSOM model"});

  accept();
  trigger();
  messages.clear();
  const std::string predicted = set()->getAnnotation(0)->category;
  set()->changeAnnotationCategoryLayer(AnnotationCategory(predicted, predicted), "behaviour", "resting");
  window->on_action_save_annotation_mapping_triggered();
  // Saving twice must succeed twice, so rewriting a file that already holds a mapping is handled.
  window->on_action_save_annotation_mapping_triggered();
  EXPECT_EQ(titles(), (std::vector<QString>{"Model updated", "Model updated"}));
  const std::string model = appState.accSegmentationParameters.saveModelAfterTrainingFile_;
  QJsonObject json;
  ASSERT_TRUE(JsonFile::readObject(QString::fromStdString(model), json));
  EXPECT_TRUE(json.contains("som-training-state"));
  EXPECT_TRUE(json.contains(AnnotationMapping::JSON_MAPPING_KEY));

  // A run that uses this model gets its predictions renamed as recorded.
  set()->removeAll();
  AccSegmentationParameters& p = appState.accSegmentationParameters;
  // These parameters make apply_stored_annotation_map read the mapping back from the file just
  // written.
  p.useTrainedModel_ = true;
  p.useTrainedModelFile_ = model;
  set()->addAnnotation(BurstAnnotation(predicted, predicted, 1, 1, BurstAnnotation::GRANULARITY_BURST));
  window->apply_stored_annotation_map();
  EXPECT_EQ(set()->getAnnotation(0)->category, "resting");
  EXPECT_EQ(set()->getAnnotation(0)->layer, "behaviour");
  EXPECT_GE(AnnotationCategories::findCategoryName({"behaviour", "resting"}), 0);
  // The renamed category must also be registered and get its own button, shown as "layer |
  // category".
  EXPECT_TRUE(bar().contains("behaviour | resting")) << bar().join(", ").toStdString();

  // A model file that is no JSON object any more is left alone.
  QFile broken(QString::fromStdString(model));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // A truncated object such as {"cut is not valid JSON, so reading the model fails.
  broken.write("{\"cut");
  broken.close();
  messages.clear();
  window->on_action_save_annotation_mapping_triggered();
  EXPECT_EQ(titles(), std::vector<QString>{"Failed to read model"});
  QFile again(QString::fromStdString(model));
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  // The unreadable file is left exactly as it was, byte for byte.
  EXPECT_EQ(again.readAll(), QByteArray("{\"cut"));

  // Closing forgets the model files.
  window->closeAll();
  messages.clear();
  window->on_action_save_annotation_mapping_triggered();
  EXPECT_EQ(titles(), std::vector<QString>{"No associated PendSOM model"});
}

TEST_F(SegmentationActionTest, SegmentationAndCategoryImportRebuildTheBurstViewBar) {
  openAcc();
  accept();
  trigger();
  ASSERT_GT(set()->getNumAnnotations(), 0);
  // Every predicted category has its button once the run is back.
  for (int i = 0; i < set()->getNumAnnotations(); ++i) {
    const BurstAnnotation* a = set()->getAnnotation(i);
    const QString text = QString::fromStdString(a->layer + " | " + a->category);
    // Button texts are built as "layer | category", matching the "behaviour | resting" form
    // checked above.
    EXPECT_TRUE(bar().contains(text)) << text.toStdString() << " not in " << bar().join(", ").toStdString();
  }

  // An imported category file shows up in the bar at once.
  const QString file = tmp.filePath("scheme.json");
  // The category file holds "behaviour | grooming". After the reset and a manual rebuild, the bar
  // no longer shows it.
  AnnotationCategories::findOrCreateCategoryName({"behaviour", "grooming"});
  ASSERT_TRUE(AnnotationCategories::saveToFile(file));
  AnnotationCategories::resetForTesting();
  window->getBurstWidget()->annotationCategoriesChanged();
  ASSERT_FALSE(bar().contains("behaviour | grooming"));
  struct OpenAsker : SegmentationAsker {
    using SegmentationAsker::SegmentationAsker;
    QString getOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return answer; }
    QString answer;
  };
  auto a = std::make_unique<OpenAsker>(&messages, &dialogs, &urls);
  a->answer = file;
  window->setAsker(std::move(a));
  // setAsker destroyed the asker this pointer referred to.
  asker = nullptr;
  window->on_action_import_annotation_categories_triggered();
  EXPECT_TRUE(bar().contains("behaviour | grooming")) << bar().join(", ").toStdString();
}

TEST_F(SegmentationActionTest, ShowModelPrintsOneLinePerFeature) {
  openAcc();
  accept();
  trigger();
  GuiSensor* modelRow = nullptr;
  for (GuiSensor* s : grouping()->sensors)
    if (s->name == "PendSOM Model") modelRow = s;
  ASSERT_NE(modelRow, nullptr);
  // Both leading arguments are nullptr; only the grouping and the model row are given. The menu is
  // owned by the test and deleted at the end.
  QMenu* menu = window->createContextMenuForGuiSensor(nullptr, nullptr, grouping(), modelRow);
  ASSERT_NE(menu, nullptr);
  testing::internal::CaptureStderr();
  // The first action is the one that prints the model, one line per feature, to standard error.
  menu->actions().front()->trigger();
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("odba(XYZ): mean="), std::string::npos);
  EXPECT_NE(out.find("continuity(XYZ): mean="), std::string::npos);
  delete menu;
}

TEST_F(SegmentationActionTest, CategoryFilesCarryTheScheme) {
  AnnotationCategories::findOrCreateCategoryName({"behaviour", "resting"});
  AnnotationCategories::setColorByCategoryName({"behaviour", "resting"}, QColor("#102030"));
  // The save name ends in ".JSON", yet the file is written as "scheme.JSON.json".
  asker->saveAnswer = tmp.filePath("scheme.JSON");  // the ending test is case-sensitive
  window->on_action_export_annotation_categories_triggered();
  ASSERT_TRUE(QFile::exists(tmp.filePath("scheme.JSON.json")));

  AnnotationCategories::resetForTesting();
  struct OpenAsker : SegmentationAsker {
    using SegmentationAsker::SegmentationAsker;
    QString openAnswer;
    QString getOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return openAnswer; }
  };
  auto a = std::make_unique<OpenAsker>(&messages, &dialogs, &urls);
  a->openAnswer = tmp.filePath("scheme.JSON.json");
  OpenAsker* opener = a.get();
  window->setAsker(std::move(a));
  window->on_action_import_annotation_categories_triggered();
  // Importing the exported file after the reset brings back the colour stored with the category.
  EXPECT_EQ(AnnotationCategories::getColorByCategoryName({"behaviour", "resting"}), QColor("#102030"));

  // An unreadable file leaves the registry and says so.
  messages.clear();
  opener->openAnswer = tmp.filePath("missing.json");
  window->on_action_import_annotation_categories_triggered();
  EXPECT_EQ(titles().front(), "Failed to open file");
  // A failed import leaves the registry as it was, so the category loaded before it is still
  // found.
  EXPECT_GE(AnnotationCategories::findCategoryName({"behaviour", "resting"}), 0);

  // A file that cannot be written is reported.
  messages.clear();
  asker = nullptr;
  auto s = std::make_unique<SegmentationAsker>(&messages, &dialogs, &urls);
  // The folder does not exist, so the export must report a write failure.
  s->saveAnswer = tmp.filePath("no/folder/x.json");
  window->setAsker(std::move(s));
  window->on_action_export_annotation_categories_triggered();
  EXPECT_EQ(titles(), std::vector<QString>{"Failed to write file"});
}
