#pragma once
// Browses one e-obs archive: its tag ids, the decoded files of the selected tag with their
// record counts and time spans, the time the selected file shares with other files of its
// type, and a timeline of the tag's files, one lane per type, with the shared time in red.
#include <QDialog>
#include <QWidget>

#include <utility>
#include <vector>

#include "model/utils.h"
#include "tagimport/EobsArchive.h"

class Ui_EobsArchiveBrowserDialog;
class QPaintEvent;

using EobsTagFile = std::pair<LoggerBinFile, ExtractedFile>;

class TagTimelinePaintPanel : public QWidget {
 public:
  explicit TagTimelinePaintPanel(QWidget* parent = nullptr);
  // Takes the files of one tag; the shared times are worked out here, once per tag.
  void setModel(const std::vector<EobsTagFile>& files);

  std::vector<EobsTagFile> model;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Bar {
    int lane = 0;
    int64_t start = 0;
    int64_t end = 0;
    std::vector<time_range> shared;  // merged overlaps with files of the same type
  };
  std::vector<QString> lanes_;
  std::vector<Bar> bars_;  // only files with two times above 0 in order
  int64_t tMin_ = 0;
  int64_t tMax_ = 0;
};

class EobsArchiveBrowserDialog : public QDialog {
  Q_OBJECT
 public:
  // The archive is not owned and must outlive the dialog.
  EobsArchiveBrowserDialog(EobsArchive* archive, QWidget* parent);
  ~EobsArchiveBrowserDialog() override;

  // The tag id of the current list item; -1 when there is none.
  int currentTagId() const;
  void updateFiles();
  void updateSelectedFile();
  QString computeOverlapText(int index) const;

  // The overlaps of file `index` with every other file of its type, one range each.
  static std::vector<time_range> overlapsForFile(const std::vector<EobsTagFile>& files, size_t index);
  // "<d h m s parts> with <n> file(s)", "None", or empty for a file without times.
  static QString overlapText(const std::vector<EobsTagFile>& files, size_t index);
  // The ranges' union, without two that intersect or touch.
  static std::vector<time_range> mergedRanges(std::vector<time_range> ranges);

  Ui_EobsArchiveBrowserDialog* ui;
  EobsArchive* archive;
  TagTimelinePaintPanel* timelinePanel;
  std::vector<EobsTagFile> tagFiles;

 signals:
  void openTagRequested(int tagId);

 private:
  // The index in tagFiles of the table's row (rows leave out "info" files); -1 for none.
  int fileIndexOfRow(int row) const;
};
