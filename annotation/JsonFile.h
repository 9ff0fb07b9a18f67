#pragma once
#include <QJsonObject>
#include <QString>

// Reading and writing the program's small JSON files (category files, model
// files carrying the rename map).
namespace JsonFile {

// Reads the file and returns its top-level object in `object`. Returns false,
// with a reason in *error when given, when the file cannot be opened or read.
// A text that is no JSON object gives an empty object (and a log warning), which
// the version checks of the readers then refuse.
bool readObject(const QString& path, QJsonObject& object, QString* error = nullptr);

// As readObject, but a text that is no JSON object (cut off, not JSON) is a failure too,
// with the parser's reason.
bool readStrictObject(const QString& path, QJsonObject& object, QString* error = nullptr);

// Writes the object as an indented JSON document. The text goes to a temporary
// file in the same folder that is renamed over `path` only when every write and
// the final flush succeeded, so a failed write (a full disk) leaves an existing
// file as it was. Returns false, with the system's reason in *error when given,
// on failure.
bool writeObject(const QString& path, const QJsonObject& object, QString* error = nullptr);

}  // namespace JsonFile
