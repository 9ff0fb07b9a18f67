#pragma once
// The entries of the start page's tile grid, read from a JSON list: the compiled-in
// ":/qml/sampleprojects.json" unless the setting "sample-projects"/"list-file" names another
// file. Relative addresses resolve against the setting "sample-projects"/"server-url".
#include <QString>
#include <QVariantList>

namespace SampleProjectList {

extern const QString DEFAULT_LIST;        // ":/qml/sampleprojects.json"
extern const QString LIST_FILE_KEY;       // "sample-projects/list-file"
extern const QString SERVER_URL_KEY;      // "sample-projects/server-url"
extern const QString DEFAULT_SERVER_URL;  // the maker's sample folder

// Reads one list file: an array of objects with the page's fields. Throws std::runtime_error
// naming the file and the fault when it cannot be read or is not such a list.
QVariantList readFile(const QString& path, const QString& serverUrl);

// The list the page shows: the configured file, or the compiled-in list when none is set or
// the configured one is unusable (the reason goes to the log).
QVariantList load();

}  // namespace SampleProjectList
