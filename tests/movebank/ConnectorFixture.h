#pragma once
// A connector against the loopback stand-in, its dialogs answered by a scripted asker.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "MovebankTestSupport.h"
#include "common/MovebankDialogs.h"
#include "common/MovebankStandIn.h"
#include "loading/StudyInterfaces.h"
#include "movebank/GeneralDataEntity.h"
#include "movebank/mb_connector.h"

// Keeps each entity the connector asks to load, in call order, instead of starting a load.
class RecordingLoader : public IStartProgessLoader {
 public:
  std::vector<GeneralDataEntity> loads;
  void startProgressLoaderMbStudy(GeneralDataEntity entity) override { loads.push_back(entity); }
};

class ConnectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing before and after each test keeps stored credentials and settings from one test out
    // of the next.
    QSettings().clear();
    standIn.user = "alice";
    standIn.password = "s3cret-Pw";
    standIn.studies = {{42, "Storks 2019", 1577836800000LL, 1580515200000LL}, {43, "Closed", -1, -1, false}};
  }
  void TearDown() override { QSettings().clear(); }

  std::unique_ptr<mb_connector> makeConnector() {
    // The base URL is kept so tests can build requests against the same address with
    // `mb_rest_request_builder`.
    base = standIn.baseUrl();
    return std::make_unique<mb_connector>(loader, nam, base, nullptr, &asker);
  }
  // A connector already logged in as alice.
  std::unique_ptr<mb_connector> loggedIn() {
    auto c = makeConnector();
    asker.handlers["movebank_login"] = loginWith("alice", "s3cret-Pw");
    EXPECT_TRUE(c->make_mb_login());
    return c;
  }

  MovebankStandIn standIn;
  std::string base;
  QNetworkAccessManager nam;
  ScriptedAsker asker;
  RecordingLoader loader;
};
