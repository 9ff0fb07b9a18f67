#include "annotation/AnnotationCsvText.h"

#include <QFile>
#include <QSaveFile>

std::string AnnotationCsvText::quoted(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  out.push_back('"');
  return out;
}

bool AnnotationCsvText::writeFile(const std::string& path, const QByteArray& bytes, QString* error) {
  QSaveFile file(QFile::decodeName(path.c_str()));
  auto fail = [&]() {
    if (error) *error = file.errorString();
    file.cancelWriting();
    return false;
  };
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  if (file.write(bytes) != bytes.size()) return fail();
  if (!file.flush()) return fail();
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}
