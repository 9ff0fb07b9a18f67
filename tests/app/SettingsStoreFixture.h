#pragma once
// Base fixture of the tests that read and write the preference store: every test starts
// and ends with an empty store (the test run's temporary one, never the user's).
#include <QSettings>
#include <gtest/gtest.h>

class EmptySettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { clearStore(); }
  void TearDown() override { clearStore(); }
  static void clearStore() {
    QSettings raw;
    raw.clear();
    raw.sync();
  }
};
