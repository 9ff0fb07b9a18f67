#pragma once
#include <exception>
#include <string>

// A file whose content cannot be what its kind promises (a broken WAV header, a Vectronic
// record of the wrong size, a cut-off GPX document). The loader has traced the details; the
// reason, when one is given (with the line where the loader knows it), is what the user is
// told under "File corrupted!".
class LoaderCorruptedFileException : public std::exception {
 public:
  LoaderCorruptedFileException() = default;
  explicit LoaderCorruptedFileException(std::string reason);
  ~LoaderCorruptedFileException() override;
  // The reason, or "corrupted file" when none was given.
  const char* what() const noexcept override;
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};
