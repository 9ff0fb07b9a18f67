#pragma once
#include <QTemporaryDir>
#include <fstream>
#include <string>

namespace tabtest {

// Writes bytes exactly as given (binary) and returns the path.
inline std::string writeFile(const QTemporaryDir& dir, const std::string& name,
                             const std::string& bytes) {
  const std::string path = dir.path().toStdString() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace tabtest
