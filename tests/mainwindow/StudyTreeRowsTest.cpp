// Study-tree rows on their own, over a recording window interface and recording models:
// what one tick reaches (every model below, the window exactly once), silent ticks, rows
// without models, and the order in which rows and their tree items are freed.
#include <QCheckBox>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/GuiStudy.h"

namespace {

class RecordingInterface : public OpenGUIStudyInterface {
 public:
  void onOpenGui(std::unique_ptr<mbstudy>, std::unique_ptr<ReferenceData>, const LoadProjectContext&) override {}
  void onOpenGui(std::unique_ptr<PendrovaCloudStudy>, std::unique_ptr<ReferenceData>) override {}
  void guiStudyCheckChanged(GuiStudy*) override { calls.push_back("study"); }
  void guiGroupingCheckChanged(GuiGrouping*) override { calls.push_back("grouping"); }
  void guiSensorCheckChanged(GuiSensor*) override { calls.push_back("sensor"); }
  std::vector<std::string> calls;
};

// Every model appends "<name>:<0|1>" to one log when told of a tick, and "~<name>" when freed.
struct Log {
  std::vector<std::string> lines;
};
template <class Base>
class RecordingModel : public Base {
 public:
  RecordingModel(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  ~RecordingModel() override { log_.lines.push_back("~" + name_); }
  void check(bool b) override { log_.lines.push_back(name_ + ":" + (b ? "1" : "0")); }
  void zoom() override { log_.lines.push_back("zoom " + name_); }

 protected:
  Log& log_;
  std::string name_;
};
class SensorModel : public RecordingModel<ISensor> {
 public:
  using RecordingModel<ISensor>::RecordingModel;
  time_range getTimeRange() const override { return {1, 2}; }
  bounding_box getBoundingBox() const override { return {0, 0, 1, 1}; }
};

class StudyTreeRows : public ::testing::Test {
 protected:
  void SetUp() override {
    study = std::make_unique<GuiStudy>(window, std::make_unique<RecordingModel<IStudy>>(log, "S"), "study");
    for (const char* g : {"g1", "g2"}) {
      GuiGrouping* row = CreateGuiGrouping(study.get(), window, std::make_unique<RecordingModel<IGrouping>>(log, g),
                                           Qt::red, QString::fromUtf8(g));
      for (const char* s : {"a", "b"})
        CreateGuiSensor(row, window, std::make_unique<SensorModel>(log, std::string(g) + s), Qt::red, s,
                        U_CreateIdentity(), true, true);
    }
    // Boxes as the window's set-up makes them.
    for (GuiGrouping* g : study->groupings) {
      g->checkBox = makeQCheckBoxVisibility();
      QObject::connect(g->checkBox, &QCheckBox::clicked, g, &GuiGrouping::check);
      for (GuiSensor* s : g->sensors) {
        s->checkBox = makeQCheckBoxVisibility();
        s->checkBox->setChecked(true);
        QObject::connect(s->checkBox, &QCheckBox::clicked, s, &GuiSensor::check);
      }
    }
    log.lines.clear();
  }
  void TearDown() override {
    if (!study) return;
    for (GuiGrouping* g : study->groupings) {
      delete g->checkBox;
      for (GuiSensor* s : g->sensors) delete s->checkBox;
    }
  }

  RecordingInterface window;
  Log log;
  std::unique_ptr<GuiStudy> study;
};

TEST_F(StudyTreeRows, OneTickReachesEveryModelBelowAndTheWindowOnce) {
  GuiGrouping* g1 = study->groupings[0];
  g1->check(false);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"g1:0", "g1a:0", "g1b:0"}));
  EXPECT_EQ(window.calls, std::vector<std::string>{"grouping"});
  for (GuiSensor* s : g1->sensors) {
    EXPECT_FALSE(s->checked);
    EXPECT_FALSE(s->checkBox->isChecked());
    EXPECT_FALSE(s->checkBox->signalsBlocked());  // blocking is restored
  }
  EXPECT_TRUE(study->groupings[1]->sensors[0]->checked);

  // A sensor row ticked on its own reports itself; its grouping stays as it is.
  log.lines.clear();
  window.calls.clear();
  g1->sensors[1]->check(true);
  EXPECT_EQ(log.lines, std::vector<std::string>{"g1b:1"});
  EXPECT_EQ(window.calls, std::vector<std::string>{"sensor"});
  EXPECT_FALSE(g1->checked);

  // The study tick sets every row, also the ones unticked before, and is reported once.
  log.lines.clear();
  window.calls.clear();
  study->check(true);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"S:1", "g1:1", "g1a:1", "g1b:1", "g2:1", "g2a:1", "g2b:1"}));
  EXPECT_EQ(window.calls, std::vector<std::string>{"study"});
  for (GuiGrouping* g : study->groupings)
    for (GuiSensor* s : g->sensors) EXPECT_TRUE(s->checked && s->checkBox->isChecked());

  // internalCheck tells the models and nobody else.
  window.calls.clear();
  study->groupings[1]->sensors[0]->internalCheck(false);
  EXPECT_TRUE(window.calls.empty());
}

TEST_F(StudyTreeRows, SilentlySetBoxesRunNoSlots) {
  // Setting a grouping unticks its sensors' boxes while their signals are blocked, so a box's
  // own toggled handlers see nothing of it.
  int toggles = 0;
  GuiSensor* s = study->groupings[0]->sensors[0];
  QObject::connect(s->checkBox, &QCheckBox::toggled, [&] { ++toggles; });
  study->groupings[0]->check(false);
  EXPECT_EQ(toggles, 0);
  EXPECT_EQ(window.calls, std::vector<std::string>{"grouping"});
}

TEST_F(StudyTreeRows, RowsWithoutModelsReportEmptyExtents) {
  GuiSensor* bare = CreateGuiSensor(study->groupings[0], window, nullptr, Qt::blue, "bare", Identity::NoIdentity,
                                    false, false);
  EXPECT_EQ(bare->getTimeRange(),
            (time_range{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}));
  const bounding_box b = bare->getBoundingBox();
  EXPECT_EQ(b.xmin, std::numeric_limits<double>::max());
  EXPECT_EQ(b.ymax, -std::numeric_limits<double>::max());
  EXPECT_EQ(bare->groupingKey, "g1");
  bare->check(false);  // no model: only the window hears of it
  bare->zoom();
  EXPECT_EQ(window.calls, std::vector<std::string>{"sensor"});
  EXPECT_EQ(study->groupings[0]->sensors.back(), bare);
}

TEST_F(StudyTreeRows, StudyRowFreesItsRowsBeforeItsTreeItem) {
  QTreeWidget tree;
  tree.setColumnCount(3);
  study->initializeTreeItem(&tree);
  for (GuiGrouping* g : study->groupings) {
    g->treeItem = new QTreeWidgetItem(study->treeItem);
    g->setColor(Qt::green);
    for (GuiSensor* s : g->sensors) s->treeItem = new QTreeWidgetItem(g->treeItem);
  }
  EXPECT_EQ(study->groupings[0]->treeItem->background(1).color(), QColor(Qt::green));

  // A sensor row freed alone takes its item and leaves its grouping's list, others in order.
  GuiGrouping* g2 = study->groupings[1];
  GuiSensor* second = g2->sensors[1];
  delete g2->sensors[0]->checkBox;
  delete g2->sensors[0];
  EXPECT_EQ(g2->sensors, std::vector<GuiSensor*>{second});
  EXPECT_EQ(g2->treeItem->childCount(), 1);
  EXPECT_EQ(log.lines, std::vector<std::string>{"~g2a"});

  TearDown();
  for (GuiGrouping* g : study->groupings) {
    g->checkBox = nullptr;
    for (GuiSensor* s : g->sensors) s->checkBox = nullptr;
  }
  log.lines.clear();
  study.reset();
  EXPECT_EQ(tree.topLevelItemCount(), 0);
  // Last grouping first, each after its sensors; the study's own model last.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"~g2b", "~g2", "~g1b", "~g1a", "~g1", "~S"}));
}

}  // namespace
