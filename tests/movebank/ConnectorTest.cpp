// The connector's request cycle against the loopback stand-in: login, lists, failures,
// the terms exchange (buffered and streamed), aborts, and what must never be sent or logged.
#include <QFile>
#include <QNetworkReply>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTextEdit>

#include <iostream>
#include <sstream>

#include "ConnectorFixture.h"
#include "common/FullDisk.h"
#include "movebank/license_acceptance_dialog.h"
#include "app/settings.h"
#include "movebank/mb_rest_request_builder.h"
#include "movebank/show_result_list.h"

namespace {

const long long kT = 1577836800000LL;

TEST_F(ConnectorTest, LoginAndStudyListWithAndWithoutRememberedCredentials) {
  {
    // Passing true as the third argument to the first login makes the next dialog open filled, as
    // the second block checks.
    auto c = makeConnector();
    asker.handlers["movebank_login"] = loginWith("alice", "s3cret-Pw", true);
    ASSERT_TRUE(c->make_mb_login());
    // `pickRows({0})` picks the first listed row, study 42.
    asker.handlers["show_result_list"] = pickRows({0});
    const std::vector<movebank_study> s = c->download_studies_from_mbserver(false);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].id, 42);
    // The study list takes one request, and it is sent with credentials.
    ASSERT_EQ(standIn.log.size(), 1u);
    EXPECT_TRUE(standIn.log[0].credentials);
  }
  // Remembered: the next login dialog opens filled; pressing Download sends them again.
  {
    auto c = makeConnector();
    // Checks the prefilled fields, then presses Download the way a user would.
    asker.handlers["movebank_login"] = [](QDialog& d) {
      EXPECT_EQ(d.findChild<QLineEdit*>("loginLineEdit")->text(), "alice");
      EXPECT_EQ(d.findChild<QLineEdit*>("passwordLineEdit")->text(), "s3cret-Pw");
      EXPECT_TRUE(d.findChild<QCheckBox*>("remember_credentials")->isChecked());
      d.findChild<QPushButton*>("downloadButton")->click();
      return d.result();
    };
    ASSERT_TRUE(c->make_mb_login());
    asker.handlers["show_result_list"] = pickRows({0});
    EXPECT_EQ(c->download_studies_from_mbserver(false).size(), 1u);
    EXPECT_TRUE(standIn.log.back().credentials);
  }
  // Empty fields: no credential headers at all (the public service).
  {
    auto c = makeConnector();
    // With an empty user and password, the request carries no credential headers.
    asker.handlers["movebank_login"] = loginWith("", "");
    ASSERT_TRUE(c->make_mb_login());
    asker.handlers["show_result_list"] = pickRows({0});
    EXPECT_EQ(c->download_studies_from_mbserver(false).size(), 1u);
    EXPECT_FALSE(standIn.log.back().credentials);
  }
  // None of the three blocks shows a message box.
  EXPECT_TRUE(asker.messages.empty());
}

TEST_F(ConnectorTest, WrongCredentialsGiveTheAccessDeniedBox) {
  auto c = makeConnector();
  asker.handlers["movebank_login"] = loginWith("alice", "wrong");
  ASSERT_TRUE(c->make_mb_login());
  EXPECT_TRUE(c->download_studies_from_mbserver(false).empty());
  ASSERT_EQ(asker.messages.size(), 1u);
  EXPECT_TRUE(asker.messages[0].text.startsWith(
      "Access denied, please check your credentials.\nDownload failed with error: 'ContentAccessDenied', HTTP error "
      "code: 403\n\n"))
      << asker.messages[0].text.toStdString();
  // `Qt::PlainText` shows the text literally, not as rich text.
  EXPECT_EQ(asker.messages[0].format, Qt::PlainText);
  EXPECT_EQ(asker.dialogs, (std::vector<QString>{"movebank_login"}));
}

TEST_F(ConnectorTest, TermsExchangeOfBufferedRequests) {
  // Study 42 answers with terms first. The attribute list for sensor type 653 is the answer after
  // that.
  standIn.termsStudies = {42};
  const QByteArray md5 = MovebankStandIn::md5(standIn.termsBody);
  const movebank_study study("Storks 2019", 42, kT, kT);
  standIn.attributes[{42, 653}] = {"location_lat", "timestamp"};

  struct Case {
    const char* name;
    std::function<int(QDialog&)> answer;
    QByteArray body;
    size_t gets;
    size_t attributes;
    std::vector<QString> messages;
  };
  // In "accepted", the request is resent with the terms' checksum and yields two attributes. In
  // "declined", the dialog returns 0 and nothing more is sent. In "no terms text", the body fails
  // the terms check and a message is shown.
  const Case cases[] = {
      {"accepted", acceptTerms(), standIn.termsBody, 2, 2, {}},
      {"declined", [](QDialog&) { return 0; }, standIn.termsBody, 1, 0, {}},
      {"no terms text", acceptTerms(), "id,short_name\n", 1, 0, {"No proper license or no appropriate data found"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case starts with an empty log, no accepted studies and a fresh logged-in connector, so
    // nothing carries over from the case before.
    standIn.log.clear();
    standIn.acceptedStudies.clear();
    standIn.termsBody = k.body;
    asker.messages.clear();
    auto c = loggedIn();
    asker.handlers["license_acceptance_dialog"] = k.answer;
    const std::vector<std::string> attributes = c->download_attribute_list(653, study);
    EXPECT_EQ(standIn.log.size(), k.gets);
    EXPECT_EQ(attributes.size(), k.attributes);
    EXPECT_EQ(asker.texts(), k.messages);
    if (k.gets == 2) {
      // The resend is the first URL with only `&license-md5=<checksum>` appended.
      EXPECT_TRUE(standIn.log[1].url.toString().endsWith("&license-md5=" + QString::fromLatin1(md5)));
      EXPECT_EQ(standIn.log[1].url.toString(), standIn.log[0].url.toString() + "&license-md5=" + md5);
    }
  }
}

TEST_F(ConnectorTest, MarkerAgainOnTheResendIsDataAndAWrongChecksumIsRefused) {
  standIn.termsStudies = {42};
  // `markerOnData` puts the terms marker into the data too. After an accepted exchange, the
  // resend's answer is taken as data and not as terms again.
  standIn.markerOnData = true;
  standIn.attributes[{42, 653}] = {"location_lat"};
  auto c = loggedIn();
  asker.handlers["license_acceptance_dialog"] = acceptTerms();
  EXPECT_EQ(c->download_attribute_list(653, movebank_study("S", 42, 0, 0)),
            (std::vector<std::string>{"location_lat"}));
  EXPECT_EQ(standIn.log.size(), 2u);

  // The service refuses a checksum of other terms (403): that is no data.
  standIn.acceptedStudies.clear();
  // A checksum of other terms is refused with 403. `sendRequest` then returns no reply and shows
  // one message.
  QNetworkRequest request = mb_rest_request_builder(base, "alice", "s3cret-Pw").request_study_sensors(42);
  EXPECT_EQ(c->sendRequest(request, "0123456789abcdef0123456789abcdef"), nullptr);
  ASSERT_EQ(asker.messages.size(), 1u);
  EXPECT_TRUE(asker.messages[0].text.contains("HTTP error code: 403"));
}

TEST_F(ConnectorTest, StreamedAnswerRunsTheSameTermsExchangeIntoTheEmptiedFile) {
  standIn.termsStudies = {42};
  // Only the event request answers with terms first.
  standIn.termsOnEventsOnly = true;
  standIn.events = {{42, 653, 7, -1, -1, kT, kT, {{"location_lat", "52.5"}}}};
  auto c = loggedIn();
  int shown = 0;
  asker.handlers["license_acceptance_dialog"] = acceptTerms(&shown);
  QTemporaryDir dir;
  QFile file(dir.path() + "/events.csv");
  QNetworkRequest request = mb_rest_request_builder(base, "alice", "s3cret-Pw")
                                .request_data_from_mb(42, 653, {"location_lat", "timestamp"}, 7, -1, -1, {});
  // The streamed reply goes to the caller, which deletes it.
  QNetworkReply* reply = c->sendStreamRequest(request, &file, "");
  ASSERT_NE(reply, nullptr);
  delete reply;
  // The terms are shown once and the event request is sent twice, the last time with the checksum.
  // The file holds only the data CSV, with the first answer's terms emptied out.
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(standIn.requestsOf("event").size(), 2u);
  EXPECT_TRUE(standIn.log.back().url.toString().endsWith(
      "&license-md5=" + QString::fromLatin1(MovebankStandIn::md5(standIn.termsBody))));
  EXPECT_EQ(readFile(file.fileName()), "location_lat,timestamp\n52.5,2020-01-01 00:00:00.000\n");
}

TEST_F(ConnectorTest, AbortBeforeTheFinishEndsTheActionAndAfterItIsNoAbort) {
  auto c = loggedIn();
  // Closing after the finish: the request stands.
  standIn.fault = [](const MovebankStandIn::Logged&) { return MovebankStandIn::Fault::None; };
  EXPECT_EQ(c->download_study_sensors(movebank_study("S", 42, 0, 0)).size(), 0u);
  EXPECT_FALSE(c->isAborted());

  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Cancel");
    auto d = loggedIn();
    // `Stall` keeps the request open, so the progress modal is still up when it is closed.
    standIn.fault = [](const MovebankStandIn::Logged&) { return MovebankStandIn::Fault::Stall; };
    const size_t before = standIn.log.size();
    // Closed once the stand-in holds the stalled request: before, the count below would race it.
    closeNextModal(escape, [&] { return standIn.log.size() > before; });
    EXPECT_TRUE(d->download_attribute_list(653, movebank_study("S", 42, 0, 0)).empty());
    EXPECT_TRUE(d->isAborted());
    // The fault is cleared so that any later request would be answered. The log then shows that
    // none is sent.
    standIn.fault = nullptr;
    // Nothing more is sent after an abort, and no message is shown.
    EXPECT_TRUE(d->download_attribute_list(653, movebank_study("S", 42, 0, 0)).empty());
    EXPECT_TRUE(d->download_studies_from_mbserver(false).empty());
    EXPECT_EQ(standIn.log.size(), before + 1);
    EXPECT_TRUE(asker.messages.empty());
  }
}

TEST(ProgressLabel, SwitchesToMegabytesAboveTenMiB) {
  // Up to exactly 10 MiB (10485760 bytes) the label counts bytes. One byte more switches it to
  // whole megabytes.
  EXPECT_EQ(downloader_progress_bar::progressText(10485760), "Downloading... (10485760 Bytes)");
  EXPECT_EQ(downloader_progress_bar::progressText(10485761), "Downloading... (10 MB)");
  EXPECT_EQ(downloader_progress_bar::progressText(0), "Downloading... (0 Bytes)");
}

TEST_F(ConnectorTest, DeploymentListAsksForBothIdMapsOnlyWhenTheFirstAnswerCame) {
  standIn.individuals[42] = {{5, "Anna"}};
  standIn.tags[42] = {{3, "T3"}};
  standIn.deployments[42] = {{70, "D70", 3, 5, "2020-01-01 00:00:00.000", ""}};
  standIn.events = {{42, 653, 3, 5, 70, kT}};
  auto c = loggedIn();
  asker.handlers["show_result_list"] = pickRows({0});
  const std::vector<deployment_id> d = c->download_study_deployment_id_list(movebank_study("S", 42, 0, 0), true);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].animal_label, "Anna");
  EXPECT_EQ(d[0].tag_label, "T3");
  EXPECT_EQ(d[0].sensor_event_infos.at(0).sensor_type_name, "gps");
  // Deployments are requested first, then individuals and tags, which turn ids 5 and 3 into the
  // labels Anna and T3.
  EXPECT_EQ(standIn.log.size(), 3u);
  EXPECT_EQ(standIn.log[0].entity(), "deployment");
  EXPECT_EQ(standIn.log[1].entity(), "individual");
  EXPECT_EQ(standIn.log[2].entity(), "tag");

  standIn.log.clear();
  // When the first answer fails, neither id map is requested: there is one request and one message
  // with code 500.
  standIn.fault = [](const MovebankStandIn::Logged&) { return MovebankStandIn::Fault::ServerError; };
  EXPECT_TRUE(c->download_study_deployment_id_list(movebank_study("S", 42, 0, 0), true).empty());
  EXPECT_EQ(standIn.log.size(), 1u);
  ASSERT_EQ(asker.messages.size(), 1u);
  EXPECT_TRUE(asker.messages[0].text.contains("HTTP error code: 500"));
}

TEST_F(ConnectorTest, CancelledSelectionGivesNothingEvenWithMarkedRows) {
  auto c = loggedIn();
  // A row is marked, but Cancel is pressed, so the mark must not count.
  asker.handlers["show_result_list"] = [](QDialog& d) {
    d.findChild<QListWidget*>("result_list")->item(0)->setSelected(true);
    d.findChild<QPushButton*>("cancel_button")->click();
    return d.result();
  };
  EXPECT_TRUE(c->download_studies_from_mbserver(true).empty());
}

TEST_F(ConnectorTest, PlainHttpToAnotherHostIsRefusedAndNoPasswordIsLogged) {
  std::ostringstream out, err;
  std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
  std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
  // Static, so that the capture-less lambda below, which converts to a plain `QtMessageHandler`
  // function pointer, can reach the buffer.
  static QString* debugLog = nullptr;
  QString captured;
  debugLog = &captured;
  const QtMessageHandler oldHandler =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { *debugLog += m + "\n"; });
  {
    // Through the stand-in: the password travels only in its header.
    auto c = loggedIn();
    asker.handlers["show_result_list"] = pickRows({0});
    c->download_studies_from_mbserver(false);
    // A failing request is included too, so error paths are also covered by the password check.
    standIn.fault = [](const MovebankStandIn::Logged&) { return MovebankStandIn::Fault::ServerError; };
    c->download_attribute_list(653, movebank_study("S", 42, 0, 0));
  }
  {
    // For plain http to another host, the connector refuses to send. Both calls together show one
    // message naming the address.
    std::string remote = "http://192.0.2.1/movebank/service/direct-read";
    mb_connector c(loader, nam, remote, nullptr, &asker);
    asker.handlers["movebank_login"] = loginWith("alice", "s3cret-Pw");
    ASSERT_TRUE(c.make_mb_login());
    asker.messages.clear();
    EXPECT_TRUE(c.download_studies_from_mbserver(false).empty());
    EXPECT_TRUE(c.download_attribute_list(653, movebank_study("S", 42, 0, 0)).empty());
    ASSERT_EQ(asker.messages.size(), 1u);
    EXPECT_TRUE(asker.messages[0].text.contains("is not an https address"));
    EXPECT_TRUE(asker.messages[0].text.contains("192.0.2.1"));
  }
  // The streams and the handler are restored before the checks, so any failures print normally.
  qInstallMessageHandler(oldHandler);
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  // The password must appear nowhere in stdout, stderr, Qt debug output or any message box.
  for (const std::string& text : {out.str(), err.str(), captured.toStdString()})
    EXPECT_EQ(text.find("s3cret-Pw"), std::string::npos);
  for (const QString& m : asker.texts()) EXPECT_FALSE(m.contains("s3cret-Pw"));
  // The debug log did capture the connector's trace, which shows the handler was active while the
  // password checks above were recording.
  EXPECT_NE(captured.indexOf("mb_connector::download_studies_from_mbserver"), -1);
}

TEST_F(ConnectorTest, CutOffBodyOrFailedWriteIsNeverADownload) {
  // Event answers are generated at 300000 bytes.
  standIn.generatedEventBytes = 300000;
  auto c = loggedIn();
  QTemporaryDir dir;
  const mb_rest_request_builder b(base, "alice", "s3cret-Pw");
  {
    // `CutOff` ends the body early. The truncated download gives no reply and one message.
    standIn.fault = [](const MovebankStandIn::Logged&) { return MovebankStandIn::Fault::CutOff; };
    QFile file(dir.path() + "/cut.csv");
    QNetworkRequest request = b.request_data_from_mb(42, 653, {"a"}, 7, -1, -1, {});
    EXPECT_EQ(c->sendStreamRequest(request, &file, ""), nullptr);
    ASSERT_EQ(asker.messages.size(), 1u);
  }
  asker.messages.clear();
  {
    standIn.fault = nullptr;
    QFile file(dir.path() + "/full.csv");
    QNetworkRequest request = b.request_data_from_mb(42, 653, {"a"}, 7, -1, -1, {});
    // `FullDisk` caps the file at 100000 bytes, below the 300000-byte answer, so a write fails.
    testenv::FullDisk full(100000);
    EXPECT_EQ(c->sendStreamRequest(request, &file, ""), nullptr);
  }
  ASSERT_EQ(asker.messages.size(), 1u);
  EXPECT_TRUE(asker.messages[0].text.startsWith("The download could not be written to " + dir.path() + "/full.csv"));
  // The limit cuts one write short and refuses the next: the system's reason, not "Unknown error".
  EXPECT_TRUE(asker.messages[0].text.endsWith(": File too large")) << asker.messages[0].text.toStdString();
  {
    QFile file(dir.path() + "/whole.csv");
    QNetworkRequest request = b.request_data_from_mb(42, 653, {"a"}, 7, -1, -1, {});
    // `Trickle` sends the body slowly, and all 3000 bytes must still reach the file.
    standIn.fault = [](const MovebankStandIn::Logged&) { return MovebankStandIn::Fault::Trickle; };
    standIn.generatedEventBytes = 3000;
    QNetworkReply* reply = c->sendStreamRequest(request, &file, "");
    ASSERT_NE(reply, nullptr);
    delete reply;
    EXPECT_EQ(QFileInfo(file.fileName()).size(), 3000);
  }
}

// ---------------------------------------------------------------------------
// The dialogs

class LoginRecorder : public movebank_login_parent {
 public:
  std::vector<std::string> events;
  void login_aborted() override { events.push_back("aborted"); }
  void login_accepted(std::string u, std::string p) override { events.push_back("accepted " + u + "/" + p); }
};

TEST_F(ConnectorTest, LoginDialogPrefillForgettingAndOneOutcome) {
  {
    LoginRecorder r;
    movebank_login d(&r, nullptr);
    // With no stored credentials, the dialog opens empty, the box unticked and the password
    // masked.
    EXPECT_TRUE(d.findChild<QLineEdit*>("loginLineEdit")->text().isEmpty());
    EXPECT_FALSE(d.findChild<QCheckBox*>("remember_credentials")->isChecked());
    EXPECT_EQ(d.findChild<QLineEdit*>("passwordLineEdit")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.windowTitle(), "Login on Movebank server");
  }
  // Stored credentials fill the dialog and tick the box.
  settings().rememberMBCredentials("bob", "pw1");
  {
    LoginRecorder r;
    {
      movebank_login d(&r, nullptr);
      EXPECT_EQ(d.findChild<QLineEdit*>("loginLineEdit")->text(), "bob");
      EXPECT_TRUE(d.findChild<QCheckBox*>("remember_credentials")->isChecked());
      // Unticking before Download still passes bob/pw1 on, but it forgets the stored credentials.
      d.findChild<QCheckBox*>("remember_credentials")->setChecked(false);
      d.findChild<QPushButton*>("downloadButton")->click();
      EXPECT_EQ(d.result(), 1);
    }
    EXPECT_EQ(r.events, (std::vector<std::string>{"accepted bob/pw1"}));
    EXPECT_FALSE(settings().areMBstored());
  }
  struct Case {
    const char* how;
    std::function<void(QDialog&)> close;
  };
  const Case cases[] = {
      {"Cancel", [](QDialog& d) { d.findChild<QPushButton*>("cancelButton")->click(); }},
      {"Escape", [](QDialog& d) { d.reject(); }},
      {"close", [](QDialog& d) { d.close(); }},
  };
  // Cancel, Escape and closing the window each give result 0 and exactly one "aborted" call.
  for (const Case& k : cases) {
    LoginRecorder r;
    {
      movebank_login d(&r, nullptr);
      d.show();
      k.close(d);
      EXPECT_EQ(d.result(), 0) << k.how;
    }
    EXPECT_EQ(r.events, (std::vector<std::string>{"aborted"})) << k.how;
  }
}

TEST(LicenseDialog, PhraseTestAndOkFollowsTheBox) {
  // The phrase counts in any letter case. It does not count after a NUL byte, and an empty body
  // never passes.
  const std::pair<QByteArray, bool> cases[] = {
      {"license terms for the study x", true},
      {"THE REQUESTED DOWNLOAD MAY CONTAIN COPYRIGHTED MATERIAL.", true},
      {"id,name\n1,a\n", false},
      {QByteArray("data\0License Terms for the study", 32), false},
      {"", false},
  };
  for (const auto& [body, expected] : cases)
    EXPECT_EQ(license_acceptance_dialog::is_a_proper_license_text(body), expected) << body.toStdString();

  // Rich text with an image pointing at a local file: the text is shown formatted, but the image
  // resource is not loaded.
  license_acceptance_dialog d("<p>License Terms for the study <b>x</b><img src=\"file:///etc/hostname\"></p>",
                              nullptr);
  auto* ok = d.findChild<QPushButton*>("ok_button");
  auto* box = d.findChild<QCheckBox*>("agree_checkbox");
  // The OK button follows the agree box in both directions.
  EXPECT_FALSE(ok->isEnabled());
  box->setChecked(true);
  EXPECT_TRUE(ok->isEnabled());
  box->setChecked(false);
  EXPECT_FALSE(ok->isEnabled());
  auto* text = d.findChild<QTextEdit*>("license_text");
  EXPECT_TRUE(text->isReadOnly());
  EXPECT_EQ(text->toPlainText().trimmed().left(27), "License Terms for the study");
  EXPECT_TRUE(text->toHtml().contains("font-weight:600"));  // shown formatted
  EXPECT_FALSE(text->document()->resource(QTextDocument::ImageResource, QUrl("file:///etc/hostname")).isValid());
}

TEST(ResultList, FilterAndPositions) {
  show_result_list d(nullptr);
  // The entries keep their original indices 0 to 3, and `recover_selected_items()` maps visible
  // rows back to those.
  d.setPrintableList({"AB one", "b two", "xab three", "Ab four"});
  auto* list = d.findChild<QListWidget*>("result_list");
  auto* filter = d.findChild<QLineEdit*>("listFilter");
  auto* match = d.findChild<QCheckBox*>("caseSensitive");
  auto* ok = d.findChild<QPushButton*>("ok_button");
  EXPECT_EQ(list->count(), 4);
  EXPECT_FALSE(ok->isEnabled());
  // The filter "ab" without case matching keeps three entries. With case matching only "xab three"
  // is left, which is original index 2.
  filter->setText("ab");
  EXPECT_EQ(list->count(), 3);
  match->setChecked(true);
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text(), "xab three");
  list->item(0)->setSelected(true);
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_EQ(d.recover_selected_items(), (std::vector<int>{2}));
  match->setChecked(false);  // a rebuild drops the selection
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_TRUE(d.recover_selected_items().empty());
  // The list now shows originals 0, 2 and 3. Picking rows 2 and 0 gives originals 3 and 0,
  // returned in ascending order.
  d.setMultipleSelectionActive();
  list->item(2)->setSelected(true);
  list->item(0)->setSelected(true);
  EXPECT_EQ(d.recover_selected_items(), (std::vector<int>{0, 3}));
  d.setPrintableList({});
  EXPECT_EQ(list->count(), 0);
  EXPECT_FALSE(ok->isEnabled());
}
}  // namespace

namespace {
TEST(MovebankSettings, ServiceAddressIsASettingWithTheRealDefault) {
  // Cleared before and after, so the stored address cannot reach other tests.
  QSettings().clear();
  settings s;
  // With no stored value, the getter returns the public service address. A value that is set is
  // written under `movebank/rest-api-url` and seen by a new `settings` object.
  EXPECT_EQ(s.getMovebankRestApiUrl(), "https://www.movebank.org/movebank/service/direct-read");
  s.setMovebankRestApiUrl("http://127.0.0.1:5/x");
  EXPECT_EQ(settings().getMovebankRestApiUrl(), "http://127.0.0.1:5/x");
  EXPECT_EQ(QSettings().value("movebank/rest-api-url").toString(), "http://127.0.0.1:5/x");
  QSettings().clear();
}
}  // namespace

// A list of tens of thousands of studies is read with progress: the window stays responsive,
// Cancel stops the reading, no list is offered and nothing more is sent; read to the end, every
// study is listed and picking maps back to the right record, also through the filter.
TEST_F(ConnectorTest, LargeStudyListIsReadWithProgressAndCancellable) {
  standIn.studies.clear();
  // 30000 studies with ids 1000 to 30999.
  for (long long i = 0; i < 30000; ++i)
    standIn.studies.push_back({1000 + i, QStringLiteral("Study %1").arg(i), 1577836800000LL, 1580515200000LL});

  // Read to the end: the progress went through reading and filling and its dialog went away.
  {
    auto c = loggedIn();
    int seenValue = -1;
    QTimer watch;
    // A zero-interval timer fires whenever the event loop runs, so it sees the progress dialog
    // only while the connector processes events during the reading.
    QObject::connect(&watch, &QTimer::timeout, [&seenValue] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->objectName() == "list_reading_progress")
          seenValue = std::max(seenValue, p->value());
    });
    watch.start(0);
    asker.handlers["show_result_list"] = [](QDialog& d) {
      auto* list = d.findChild<QListWidget*>("result_list");
      EXPECT_EQ(list->count(), 30000);
      // The filter leaves one row, which must map back to id 1000 + 29998.
      d.findChild<QLineEdit*>("listFilter")->setText("Study 29998");
      EXPECT_EQ(list->count(), 1);
      list->item(0)->setSelected(true);
      d.findChild<QPushButton*>("ok_button")->click();
      return d.result();
    };
    const std::vector<movebank_study> s = c->download_studies_from_mbserver(false);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].id, 1000 + 29998);
    // The bar ends at 1000, and its dialog is gone by the time the list is shown.
    EXPECT_EQ(seenValue, 1000);
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_NE(w->objectName(), "list_reading_progress");
    EXPECT_TRUE(asker.messages.empty());
  }
  // Cancel while the answer is read (the bar up to 600), and while the list is filled (from 800).
  for (const int cancelFrom : {1, 801}) {
    SCOPED_TRACE(cancelFrom);
    auto c = loggedIn();
    asker.dialogs.clear();
    int valueAtCancel = -1;
    QTimer canceller;
    // Cancels once, at the first value that reaches `cancelFrom`.
    QObject::connect(&canceller, &QTimer::timeout, [&valueAtCancel, cancelFrom] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->objectName() == "list_reading_progress") {
          if (valueAtCancel < 0 && p->value() >= cancelFrom) {
            valueAtCancel = p->value();
            p->cancel();
          }
        }
    });
    canceller.start(0);
    const size_t sent = standIn.log.size();
    EXPECT_TRUE(c->download_studies_from_mbserver(true).empty());
    EXPECT_GE(valueAtCancel, cancelFrom);
    // Cancelling while reading stops below 600, and cancelling while filling stops below 1000.
    EXPECT_LT(valueAtCancel, cancelFrom == 1 ? 600 : 1000);
    EXPECT_TRUE(asker.dialogs.empty());  // no list offered
    EXPECT_TRUE(asker.messages.empty());
    EXPECT_TRUE(c->isAborted());
    EXPECT_TRUE(c->download_attribute_list(653, movebank_study("S", 1000, 0, 0)).empty());
    // Only the study list request went out. The attribute request after the abort was never sent.
    EXPECT_EQ(standIn.log.size(), sent + 1);
  }
}
