#pragma once
#include <QByteArray>
#include <QString>

#include <string>

// Small pieces shared by the annotation CSV writers.
namespace AnnotationCsvText {

// The text between double quotes, each double quote inside doubled.
std::string quoted(const std::string& text);

// Writes the bytes to the path through a temporary file in the same folder that replaces the
// path only when every write and the final flush succeeded. False, with the system's reason
// in *error, on failure; an existing file is then left as it was.
bool writeFile(const std::string& path, const QByteArray& bytes, QString* error);

}  // namespace AnnotationCsvText
