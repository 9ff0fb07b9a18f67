#pragma once
// One element of a report page (a caption, an image, a widget, any combination) and the
// dialog that saves a report picture as PNG, shared with other views that show plots.
#include <QString>

class QImage;
class QPixmap;
class QWidget;
class WindowAsker;

struct MultiReportElement {
  QString text;              // shown when not empty
  QImage* image = nullptr;   // shown when not null; not owned
  QWidget* widget = nullptr; // added when not null; the page becomes its parent

  // Asks for a PNG file name ("Save pixmap", starting with `defaultFileName` in the last
  // file-dialog folder), adds ".png" when the name does not end in it and writes the
  // picture through a temporary file, so a failed write leaves an existing file as it was.
  // A written file's folder goes to the file-dialog history; a failure shows the warning
  // "Failed to write file". A cancelled dialog writes nothing. When ".png" was appended and
  // that file exists, the user is asked before it is replaced. `asker` answers the questions;
  // null: the real dialogs.
  static void saveDialog(QString defaultFileName, const QPixmap* pixmap, QWidget* parent,
                         WindowAsker* asker = nullptr);
};
