// The Movebank menu end to end, through the real window and the loopback stand-in: downloads
// by tag with terms accepted on the way, the question before opening, chunk windows and dates,
// the whole-study download, and earlier downloads with their updates.
#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QUrlQuery>

#include <map>

#include "RoadsTestSupport.h"
#include "app/settings.h"
#include "common/MovebankDialogs.h"
#include "common/MovebankStandIn.h"
#include "mainwindow/MainWindow_ui.h"
#include "movebank/DownloadedDataSelector.h"
#include "movebank/GeneralDataEntity.h"
#include "movebank/abstract_element.h"
#include <QMenu>

namespace {

// One day in epoch milliseconds, so kT + n * kDay is n days after kT. For example, kT + 20 * kDay
// is 2020-01-21, which is the day the chunk and update dates below are checked against.
const long long kDay = 86400000LL;
const long long kT = 1577836800000LL;  // 2020-01-01 00:00:00.000 UTC

// Answers each dialog class with its handler, everything else as the answering asker does.
class MovebankAsker : public AnsweringAsker {
 public:
  using AnsweringAsker::AnsweringAsker;
  // Handlers are keyed by the exact meta-object class name. A dialog with no entry still gets its
  // name recorded in dialogs, then returns execResult unchanged.
  std::map<QString, std::function<int(QDialog&)>> handlers;
  int exec(QDialog& dialog) override {
    const QString name = QString::fromLatin1(dialog.metaObject()->className());
    dialogs->push_back(name);
    const auto it = handlers.find(name);
    return it == handlers.end() ? execResult : it->second(dialog);
  }
};

// The question before opening: tick state and button.
std::function<int(QDialog&)> answerOpen(bool keepTicked, QMessageBox::StandardButton button, QString* text) {
  // Captures by value, so the handler outlives this call. The caller must keep text alive until
  // the dialog runs, or pass nullptr to skip recording the question.
  return [=](QDialog& d) {
    auto& box = static_cast<QMessageBox&>(d);
    if (text) *text = box.windowTitle() + "|" + box.text();
    // The tick is expected to be on whenever the question appears, because the question only comes
    // while the confirm-opening setting is on.
    EXPECT_TRUE(box.checkBox()->isChecked());
    // The tick as left here is what the window stores as the confirm-opening setting.
    // ConfirmOpenSetting unticks it and then expects getConfirmOpeningDownloads() to be false.
    box.checkBox()->setChecked(keepTicked);
    return int(button);
  };
}

class MovebankRoadsTest : public RoadsTest {
 protected:
  void SetUp() override {
    RoadsTest::SetUp();
    // Earlier downloads left in the default folder would show up as previous downloads or prompt
    // to replace files, so each test starts without them.
    QDir(abstract_element::getMovebankDefaultFolderPath()).removeRecursively();
    standIn.user = "alice";
    standIn.password = "pw";
    // Study 42 spans 20 days from kT. The whole-study download splits its event request by this
    // first and last time.
    standIn.studies = {{42, "Storks", kT, kT + 20 * kDay}};
    standIn.tags[42] = {{1, "T1"}, {2, "T2"}, {3, "T3"}};
    // Attribute lists are keyed by study and sensor type. WholeStudy erases this entry to leave
    // the study with no location sensor.
    standIn.attributes[{42, 653}] = {"timestamp", "location_long", "location_lat", "update_ts"};
    // Each tag gets three events, at days 0, 10 and 20, with the same update time, so there are
    // nine in all. Its longitude is 8 + tag (9, 10 or 11), which tells the tags apart in the saved
    // files.
    for (long long tag : {1, 2, 3})
      for (int i = 0; i < 3; ++i)
        standIn.events.push_back({42, 653, tag, -1, -1, kT + i * 10 * kDay, kT + i * 10 * kDay,
                                  {{"location_long", QString::number(8 + tag)}, {"location_lat", "47.5"}}});
    movebankUrl = standIn.baseUrl();
  }
  void TearDown() override {
    QDir(abstract_element::getMovebankDefaultFolderPath()).removeRecursively();
    RoadsTest::TearDown();
  }
  MainWindow& makeMovebankWindow(bool realLoads = false) {
    MainWindow& w = makeRoadsWindow(realLoads);
    auto a = std::make_unique<MovebankAsker>(&messages, &dialogs, &urls);
    // mb and asker point at the same object, which the window owns after setAsker. Both stay valid
    // only as long as the window does.
    mb = a.get();
    asker = a.get();
    w.setAsker(std::move(a));
    mb->handlers["movebank_login"] = loginWith("alice", "pw");
    // The studies list always gets row 0, the only study. Every other result list, such as tags or
    // deployments, gets the rows in picks, which a test changes before triggering an action.
    mb->handlers["show_result_list"] = [this](QDialog& d) {
      const bool studies = d.windowTitle() == "Your studies";
      return pickRows(studies ? std::vector<int>{0} : picks)(d);
    };
    mb->handlers["license_acceptance_dialog"] = acceptTerms();
    // parameters is an optional hook that changes the download options before the dialog is
    // accepted. When it is empty, the defaults are used.
    mb->handlers["DownloadParameterDialog"] = [this](QDialog& d) {
      if (parameters) parameters(d);
      return int(QDialog::Accepted);
    };
    return w;
  }
  std::vector<MovebankStandIn::Logged> events(long long tag) const {
    std::vector<MovebankStandIn::Logged> out;
    for (const auto& l : standIn.requestsOf("event"))
      if (l.query.queryItemValue("tag_id").toLongLong() == tag) out.push_back(l);
    return out;
  }
  // The folder a tag download lands in, as the application computes it, for study 42.
  QString tagFolder(long long tag) const { return abstract_element::getTagDefaultFolderPath(42, tag); }

  MovebankStandIn standIn;
  MovebankAsker* mb = nullptr;
  // All three tags are picked by default, and tests narrow this before triggering.
  std::vector<int> picks{0, 1, 2};
  std::function<void(QDialog&)> parameters;
};

TEST_F(MovebankRoadsTest, ByTagIdWithTermsAndAFailingFirstTag) {
  // Study 42 requires its terms to be accepted, so the first request of the study meets the
  // license dialog.
  standIn.termsStudies = {42};
  // Only event requests for tag 1 fail with a server error. Tags 2 and 3 are answered normally.
  standIn.fault = [](const MovebankStandIn::Logged& l) {
    return l.entity() == "event" && l.query.queryItemValue("tag_id") == "1" ? MovebankStandIn::Fault::ServerError
                                                                            : MovebankStandIn::Fault::None;
  };
  makeMovebankWindow();
  QString question;
  mb->handlers["QMessageBox"] = answerOpen(true, QMessageBox::Ok, &question);
  // The action runs to its end inside trigger(), with every dialog answered by the handlers above.
  window->form()->action_download_data_by_tag_id->trigger();

  // A tag whose events failed gets no metadata.xml written.
  EXPECT_FALSE(QFile::exists(tagFolder(1) + "/metadata.xml"));
  for (long long tag : {2, 3}) {
    EXPECT_TRUE(QFile::exists(tagFolder(tag) + "/gps.csv")) << tag;
    EXPECT_TRUE(QFile::exists(tagFolder(tag) + "/metadata.xml")) << tag;
  }
  // The open question names the folder of tag 2, the first tag that downloaded, not the failing
  // tag 1.
  EXPECT_EQ(question, "Download Tag|Acceleration and Gps data saved in: " + tagFolder(2) +
                          "\n\nDo you want to open downloaded tag?");
  // Only one load follows, for tag 2's gps.csv alone, even though tag 3 also downloaded.
  ASSERT_EQ(loads.size(), 1u);
  ASSERT_EQ(loads[0].files.size(), 1u);
  EXPECT_EQ(QString::fromStdString(loads[0].files[0].path), tagFolder(2) + "/gps.csv");
  ASSERT_EQ(loads[0].context.potentialFiles.size(), 1u);
  // The annotation file is offered as potential, in the same tag folder as the GPS file.
  EXPECT_EQ(QString::fromStdString(loads[0].context.potentialFiles[0].path), tagFolder(2) + "/annotation2.csv");
  // The terms were accepted once, on the way; every later request of the study went through.
  EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "license_acceptance_dialog"), 1);
  // answerOpen(true, …) left the tick on, so the setting stays on.
  EXPECT_TRUE(settings().getConfirmOpeningDownloads());
  std::vector<QString> texts;
  for (const AskedMessage& m : messages) texts.push_back(m.text);
  // Two messages come out of the failure: first the server error, then the notice that no GPS data
  // was saved.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0].contains("HTTP error code: 500"));
  EXPECT_EQ(texts[1], "GPS data not saved.");
}

TEST_F(MovebankRoadsTest, ARealLoadShowsTheDownloadedTagInTheTree) {
  // Row 1 of the tag list is T2.
  picks = {1};
  // Passing true makes the loader run for real. Its result arrives later, through
  // structure_changed.
  makeMovebankWindow(true);
  settings().setConfirmOpeningDownloads(false);
  QSignalSpy opened(window.get(), &MainWindow::structure_changed);
  window->form()->action_download_data_by_tag_id->trigger();
  while (appState.gangs.empty()) ASSERT_TRUE(opened.wait(10000));
  const AppStateGang& gang = *appState.gangs.begin()->second;
  ASSERT_TRUE(gang.study);
  ASSERT_EQ(gang.study->grouping_names.size(), 1u);
  // The single grouping is named after the downloaded tag.
  EXPECT_NE(gang.study->grouping_names[0].find("T2"), std::string::npos) << gang.study->grouping_names[0];
  EXPECT_EQ(window->form()->treeWidget->topLevelItemCount(), 1);
}

TEST_F(MovebankRoadsTest, ConfirmOpenSetting) {
  picks = {1};
  makeMovebankWindow();
  settings().setConfirmOpeningDownloads(false);
  window->form()->action_download_data_by_tag_id->trigger();
  // With the setting off there is no open question, and the download is loaded straight away.
  EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "QMessageBox"), 0);
  EXPECT_EQ(loads.size(), 1u);

  settings().setConfirmOpeningDownloads(true);
  // Second run: the tick is cleared and the question cancelled, so nothing should be loaded and
  // the setting should turn off.
  mb->handlers["QMessageBox"] = answerOpen(false, QMessageBox::Cancel, nullptr);
  asker->answers = {QMessageBox::Yes};  // replace the gps.csv of the first download
  window->form()->action_download_data_by_tag_id->trigger();
  // Only the second run asked.
  EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "QMessageBox"), 1);
  // Cancel kept the load count at the one from the first run.
  EXPECT_EQ(loads.size(), 1u);
  EXPECT_FALSE(settings().getConfirmOpeningDownloads());
}

TEST_F(MovebankRoadsTest, ChunkedTagsUseTheirOwnWindowsAndAStartDateAloneSetsOnlyTheStart) {
  picks = {0, 1};
  // An extra event for tag 2 on day 70 stretches that tag's own time span to 70 days.
  standIn.events.push_back({42, 653, 2, -1, -1, kT + 70 * kDay, kT + 70 * kDay, {}});
  makeMovebankWindow();
  settings().setConfirmOpeningDownloads(false);
  // Turns on chunked download in the parameters dialog for this run only.
  parameters = [](QDialog& d) { d.findChild<QCheckBox*>("checkBoxEnableChunkDownload")->setChecked(true); };
  window->form()->action_download_data_by_tag_id->trigger();
  // Tag 1's events span days 0 to 20, so one window covers them.
  EXPECT_EQ(events(1).size(), 1u);  // 20 days: one window
  ASSERT_EQ(events(2).size(), 3u);  // 70 days: three windows
  // The window ends at the tag's own last time: kT + 20 days, which is 2020-01-21.
  EXPECT_EQ(events(1)[0].query.queryItemValue("timestamp_end"), "20200121000000000");
  // The third window ends at kT + 70 days, which is 2020-03-11 (2020 has 29 days in February).
  EXPECT_EQ(events(2)[2].query.queryItemValue("timestamp_end"), "20200311000000000");

  // Clearing the log makes events() count only the second run's requests.
  standIn.log.clear();
  parameters = [](QDialog& d) {
    d.findChild<QRadioButton*>("radioButtonDownloadRestrictedByDateRange")->setChecked(true);
    // Only a start date is given, so the request carries timestamp_start but no timestamp_end.
    d.findChild<QLineEdit*>("lineEditStartDate")->setText("2020-01-05");
  };
  picks = {0};
  window->form()->action_download_data_by_tag_id->trigger();
  ASSERT_EQ(events(1).size(), 1u);
  EXPECT_EQ(events(1)[0].query.queryItemValue("timestamp_start"), "20200105000000000");
  EXPECT_FALSE(events(1)[0].query.hasQueryItem("timestamp_end"));
}

TEST_F(MovebankRoadsTest, WholeStudy) {
  // A second sensor type for the study, with its own attribute list.
  standIn.attributes[{42, 2365683}] = {"eobs_accelerations_raw", "timestamp"};
  makeMovebankWindow();
  const QString target = tmp.path() + "/storks.csv";
  mb->handlers["QFileDialog"] = [&target](QDialog& d) {
    static_cast<QFileDialog&>(d).selectFile(target);
    return int(QDialog::Accepted);
  };
  window->form()->action_download_mbstudy_file->trigger();
  const auto ev = standIn.requestsOf("event");
  // A 20-day study gives a single event request.
  ASSERT_EQ(ev.size(), 1u);  // 20 days in one 30-day chunk
  EXPECT_TRUE(ev[0].query.queryItemValue("attributes", QUrl::FullyDecoded)
                  .endsWith("timestamp,update_ts,individual_id,tag_id,sensor_type_id"));
  // The chunk starts at the study's first time, kT.
  EXPECT_EQ(ev[0].query.queryItemValue("timestamp_start"), "20200101000000000");
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().text, "Study saved in: " + target);
  EXPECT_TRUE(QFile::exists(target));

  // A first time of 0: no chunks.
  standIn.log.clear();
  // A first time below zero removes the start bound, and the study is fetched in one unbounded
  // request.
  standIn.studies[0].first = -1;
  QFile::remove(target);
  window->form()->action_download_mbstudy_file->trigger();
  ASSERT_EQ(standIn.requestsOf("event").size(), 1u);
  EXPECT_FALSE(standIn.requestsOf("event")[0].query.hasQueryItem("timestamp_start"));

  // A last time before the first: no chunks either, and no exception.
  standIn.log.clear();
  // first comes after last, so the span is negative. This also must yield one unbounded request.
  standIn.studies[0].first = kT + 5 * kDay;
  standIn.studies[0].last = kT;
  QFile::remove(target);
  window->form()->action_download_mbstudy_file->trigger();
  ASSERT_EQ(standIn.requestsOf("event").size(), 1u);
  EXPECT_FALSE(standIn.requestsOf("event")[0].query.hasQueryItem("timestamp_start"));

  // No location sensor: the message comes before any attribute request.
  standIn.log.clear();
  // Removing this sensor type's attributes leaves the study with no location sensor, which the
  // action detects before requesting any study attribute.
  standIn.attributes.erase({42, 653});
  messages.clear();
  window->form()->action_download_mbstudy_file->trigger();
  EXPECT_TRUE(standIn.requestsOf("study_attribute").empty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "No location data found. Please select a study with GPS/ArgosDS data available.");
}

TEST_F(MovebankRoadsTest, PreviousDownloadsOpenAndFetchTheirUpdates) {
  standIn.deployments[42] = {{70, "D70", 2, 5, "", ""}};
  standIn.individuals[42] = {{5, "Anna"}};
  // Only tag 2's events belong to deployment 70. The rest have no deployment.
  for (auto& e : standIn.events) e.deploymentId = e.tagId == 2 ? 70 : -1;
  picks = {0};
  makeMovebankWindow();
  settings().setConfirmOpeningDownloads(false);
  window->form()->action_download_data_by_deployment_id->trigger();
  const QString folder = abstract_element::getDeploymentDefaultFolderPath(42, 70);
  ASSERT_TRUE(QFile::exists(folder + "/metadata.xml"));
  // Keeps the first download's gps.csv, so the update can be checked as a pure append.
  const QByteArray before = [&] {
    QFile f(folder + "/gps.csv");
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  loads.clear();

  // A newer row arrives; "Download Updates" on the deployment asks only for it.
  standIn.events.push_back({42, 653, 2, -1, 70, kT + 30 * kDay, kT + 30 * kDay, {}});
  standIn.log.clear();
  // The handler checks the one earlier download listed, runs "Download Updates" from its context
  // menu, then selects the row and accepts so the set opens.
  mb->handlers["DownloadedDataSelector"] = [this](QDialog& d) {
    auto* list = d.findChild<QListWidget*>("downloaded_data_list");
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "Storks / D70 (deployment)");
    auto& selector = static_cast<DownloadedDataSelector&>(d);
    // Replaces the popup with a runner that returns the menu's first action without showing
    // anything.
    selector.setMenuRunner([](QMenu& m, const QPoint&) { return m.actions().value(0); });
    // Answers Yes to the question about touching the existing gps.csv.
    asker->answers = {QMessageBox::Yes};  // the existing gps.csv may be touched
    // The menu is raised at the centre of the row, as a right click there would do.
    selector.showContextMenu(list->visualItemRect(list->item(0)).center());
    list->item(0)->setSelected(true);
    return int(QDialog::Accepted);
  };
  window->form()->action_open_downloaded_data->trigger();
  const auto ev = standIn.requestsOf("event");
  ASSERT_EQ(ev.size(), 1u);
  // Updates are fetched by deployment alone, with no tag or individual filter.
  EXPECT_EQ(ev[0].query.queryItemValue("deployment_id"), "70");
  EXPECT_FALSE(ev[0].query.hasQueryItem("tag_id"));
  EXPECT_FALSE(ev[0].query.hasQueryItem("individual_id"));
  // The earlier download's newest update time was day 20, that is kT + 20 days or
  // 20200121000000000. One millisecond later is the first time not yet fetched.
  EXPECT_EQ(ev[0].query.queryItemValue("update_ts_start"), "20200121000000001");
  QFile f(folder + "/gps.csv");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray after = f.readAll();
  // The old content stays unchanged at the start of the file.
  ASSERT_TRUE(after.startsWith(before));
  // Exactly one new line is appended, for the day-30 event.
  EXPECT_EQ(after.mid(before.size()).count('\n'), 1);
  EXPECT_EQ(after.count("\r\n"), 0);  // appended in the file's own line end
  // Then the chosen set opens.
  ASSERT_EQ(loads.size(), 1u);
  // The loaded set is the deployment's gps.csv, opened after the update.
  EXPECT_EQ(QString::fromStdString(loads[0].files[0].path), folder + "/gps.csv");
}

TEST_F(MovebankRoadsTest, ABadIdTextInADescriptorIsReportedNotThrown) {
  makeMovebankWindow();
  GeneralDataEntity e;
  e.dataId.studyId = "42";
  e.dataId.entityType = "tag";
  // An id that is not a number: the update must be refused with a message before any request is
  // sent.
  e.dataId.entityId = "12abc";
  window->onDownloadUpdate(e);
  EXPECT_TRUE(standIn.log.empty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Download Updates");
}
}  // namespace
