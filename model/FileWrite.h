#pragma once
// Writing every byte, or the system's reason why not. A full disk first cuts one write short
// and refuses only the next one; a writer that gives up after the short write (or reads Qt's
// error text then) has no reason to give but "Unknown error". These helpers retry short writes
// until every byte is out or a write fails, and take the reason from that failing call.
#include <QString>
#include <QtGlobal>

#include <functional>

class QFileDevice;

namespace FileWrite {

// A write(2)-like call: bytes written, or -1 with errno set.
using WriteCall = std::function<qint64(const char* data, qint64 size)>;

// The system's text for an errno value ("No space left on device").
QString systemReason(int errnoValue);

// Writes all `size` bytes through `write`, retrying short and interrupted writes. False with the
// reason of the write that failed (or made no progress).
bool writeAll(const WriteCall& write, const char* data, qint64 size, QString* error);

// The same on a raw file descriptor.
bool writeAll(int fd, const char* data, qint64 size, QString* error);

// The same through an open QFile or QSaveFile, buffered or not. Bytes Qt keeps in its buffer
// are written by flushAll().
bool writeAll(QFileDevice& file, const char* data, qint64 size, QString* error);

// Writes out what Qt buffered. A flush cut short is retried, so the failing write names the
// reason. False with that reason.
bool flushAll(QFileDevice& file, QString* error);

}  // namespace FileWrite
