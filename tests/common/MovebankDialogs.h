#pragma once
// Answers to the Movebank client's dialogs as a user gives them, for the scripted askers.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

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

// Closes the next modal dialog that opens (the progress dialog) as the user would, once
// `ready` holds as well (say, once the server has the request); after a generous limit it
// closes anyway, so a request that never comes fails the test rather than hanging it.
inline void closeNextModal(bool escape = false, std::function<bool()> ready = {},
                           std::shared_ptr<QElapsedTimer> waited = nullptr) {
  if (!waited) {
    waited = std::make_shared<QElapsedTimer>();
    waited->start();
  }
  QTimer::singleShot(20, [escape, ready, waited] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || (ready && !ready() && waited->elapsed() < 60000)) return closeNextModal(escape, ready, waited);
    if (escape)
      static_cast<QDialog*>(w)->reject();
    else
      w->close();
  });
}

