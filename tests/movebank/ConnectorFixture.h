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
#include "common/MovebankStandIn.h"
#include "loading/StudyInterfaces.h"
#include "movebank/GeneralDataEntity.h"
#include "movebank/mb_connector.h"

class RecordingLoader : public IStartProgessLoader {
 public:
  std::vector<GeneralDataEntity> loads;
  void startProgressLoaderMbStudy(GeneralDataEntity entity) override { loads.push_back(entity); }
};

// Handlers for the dialogs of a flow.
inline std::function<int(QDialog&)> loginWith(const QString& user, const QString& password, bool remember = false) {
  return [=](QDialog& d) {
    d.findChild<QLineEdit*>("loginLineEdit")->setText(user);
    d.findChild<QLineEdit*>("passwordLineEdit")->setText(password);
    d.findChild<QCheckBox*>("remember_credentials")->setChecked(remember);
    d.findChild<QPushButton*>("downloadButton")->click();
    return d.result();
  };
}

// Selects the given shown rows and presses Ok.
inline std::function<int(QDialog&)> pickRows(std::vector<int> rows) {
  return [rows](QDialog& d) {
    auto* list = d.findChild<QListWidget*>("result_list");
    for (int r : rows) {
      EXPECT_LT(r, list->count());
      if (r < list->count()) list->item(r)->setSelected(true);
    }
    d.findChild<QPushButton*>("ok_button")->click();
    return d.result();
  };
}

inline std::function<int(QDialog&)> acceptTerms(int* shown = nullptr) {
  return [shown](QDialog& d) {
    if (shown) ++*shown;
    d.findChild<QCheckBox*>("agree_checkbox")->setChecked(true);
    d.findChild<QPushButton*>("ok_button")->click();
    return d.result();
  };
}

// Closes the next modal dialog that opens (the progress dialog) as the user would.
inline void closeNextModal(bool escape = false) {
  QTimer::singleShot(20, [escape] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return closeNextModal(escape);
    if (escape)
      static_cast<QDialog*>(w)->reject();
    else
      w->close();
  });
}

class ConnectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings().clear();
    standIn.user = "alice";
    standIn.password = "s3cret-Pw";
    standIn.studies = {{42, "Storks 2019", 1577836800000LL, 1580515200000LL}, {43, "Closed", -1, -1, false}};
  }
  void TearDown() override { QSettings().clear(); }

  std::unique_ptr<mb_connector> makeConnector() {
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
