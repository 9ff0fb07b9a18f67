#pragma once
// Fixture base of the reader tests that write their own input files into a temporary folder
// that lives as long as the test.
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

class TempFilesTest : public ::testing::Test {
 protected:
  // Writes the bytes to `name` in the folder and returns the file's path.
  std::string writeFile(const QString& name, const std::string& bytes) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path.toStdString();
  }
  // The same under a new name each call: `pattern` with "%1" replaced by 1, 2, ...
  std::string writeNumbered(const char* pattern, const std::string& bytes) {
    return writeFile(QString::fromLatin1(pattern).arg(++n_), bytes);
  }

  QTemporaryDir dir_;

 private:
  int n_ = 0;
};
