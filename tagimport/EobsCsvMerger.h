#pragma once
// A k-way merge of decoded e-obs CSV files into one file ordered by time. Each input is read
// once, front to back; only the current row of each input is held, and a binary heap of
// cursors chooses the next row. Rows that repeat the row written for the same time are
// dropped as duplicates, rows that differ from it are reported as conflicts.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string_view>
#include <set>
#include <string>
#include <vector>

class ICsvReader;
class QSaveFile;

class EobsCsvMerger {
 public:
  struct Conflict {
    int64_t timestamp = 0;
    // The input whose row was written, then the input whose differing row was left out.
    QStringList files;
  };
  struct MergeCursor {
    std::shared_ptr<ICsvReader> reader;
    std::string path;
    std::vector<int> columnMap;
    int timestampIndex = -1;
    int64_t timestamp = 0;
    int order = 0;
  };
  struct HeapCmp {
    const std::vector<MergeCursor>* cursors;
    // "a comes after b": std heap functions keep the smallest time, then lowest rank, on top.
    bool operator()(int a, int b) const {
      const MergeCursor& ca = (*cursors)[static_cast<size_t>(a)];
      const MergeCursor& cb = (*cursors)[static_cast<size_t>(b)];
      if (ca.timestamp != cb.timestamp) return ca.timestamp > cb.timestamp;
      return ca.order > cb.order;
    }
  };
  struct Result {
    int inputsUsed = 0;
    int64_t rowsWritten = 0;
    int64_t duplicatesRemoved = 0;
    int64_t skippedNoTimestamp = 0;
    QStringList unionHeader;
    QStringList skippedInputs;
    std::vector<Conflict> conflicts;
  };

  EobsCsvMerger(QStringList inputs, QString outputPath,
                QString timestampColumn = QStringLiteral("start-timestamp"), char separator = ',',
                QStringList excludedColumns = QStringList{QStringLiteral("data-decoding-software")});
  ~EobsCsvMerger();

  // Writes the merged file through a temporary file that replaces the output only when every
  // write succeeded. Throws std::runtime_error when no input is usable or the output cannot be
  // written; the output is then left as it was.
  Result merge();

  void openAndSelectReaders();
  bool advanceCursor(int index);
  // Writes all data rows into the open output.
  void drain(QSaveFile& out);

  // A value as written: quoted, with doubled quotes, when it holds the separator, a quote, a
  // line feed or a carriage return; bare otherwise.
  static void appendEncoded(std::string& out, std::string_view value, char separator);

  QStringList inputs;
  QString outputPath;
  QString timestampColumn;
  char separator;
  std::set<std::string> excludedColumns;
  std::vector<std::string> unionHeader;
  std::vector<bool> excludedFlags;
  std::vector<MergeCursor> cursors;
  std::vector<int> heap;
  Result result;

 private:
  // Output bytes gathered before they are written in large pieces.
  void flushBuffer(QSaveFile& out, bool force);
  std::string outBuffer_;
  std::string scratch_;
};
