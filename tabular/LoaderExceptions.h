#pragma once
#include <exception>
#include <stdexcept>
#include <string>

// A header line that does not fit what the reader or loader expects. Carries no
// text: the details have already gone to standard error.
class LoaderWrongHeaderException : public std::exception {
 public:
  LoaderWrongHeaderException() = default;
  ~LoaderWrongHeaderException() override;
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
