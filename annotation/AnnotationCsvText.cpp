/*
 * Provides the quoting and the file writing shared by the annotation CSV writers. Writing converts
 * the path from the local 8-bit encoding and hands it to SaveFile.
 */
#include "annotation/AnnotationCsvText.h"

#include <QFile>

#include "model/SaveFile.h"

std::string AnnotationCsvText::quoted(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  // Each inner double quote is doubled: the text a"b becomes "a""b".
  for (char c : text) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  out.push_back('"');
  return out;
}

bool AnnotationCsvText::writeFile(const std::string& path, const QByteArray& bytes, QString* error) {
  return SaveFile::writeFile(QFile::decodeName(path.c_str()), bytes, error);
}
