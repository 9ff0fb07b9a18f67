#pragma once
#include <exception>
#include <stdexcept>
#include <string>

// A header line (or file header) that does not fit what the reader or loader expects. The
// details go to standard error; the reason, when one is given, is what the user is told.
class LoaderWrongHeaderException : public std::exception {
 public:
  LoaderWrongHeaderException() = default;
  explicit LoaderWrongHeaderException(std::string reason);
  ~LoaderWrongHeaderException() override;
  // The reason, or "wrong header" when none was given.
  const char* what() const noexcept override;
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// The user cancelled a load through its progress interface.
class LoaderCancelledException : public std::exception {
 public:
  LoaderCancelledException() = default;
  ~LoaderCancelledException() override;
};

// An input file that cannot be opened or read (missing, a folder, an I/O error).
// Bad input must never end the process; the GUI thread turns this into "Open failed".
class LoaderFileAccessException : public std::runtime_error {
 public:
  LoaderFileAccessException(const std::string& what, std::string path);
  ~LoaderFileAccessException() override;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
