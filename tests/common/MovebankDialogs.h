#pragma once
// Answers to the Movebank client's dialogs as a user gives them, for the scripted askers.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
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

