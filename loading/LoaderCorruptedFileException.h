#pragma once
#include <exception>

// A file whose content cannot be what its kind promises (a broken WAV header, a Vectronic
// record of the wrong size, values that contradict each other). Carries no text: the loader
// has traced the details; the load request turns it into "File corrupted!".
class LoaderCorruptedFileException : public std::exception {
 public:
  LoaderCorruptedFileException() = default;
  ~LoaderCorruptedFileException() override;
  const char* what() const noexcept override;
};
