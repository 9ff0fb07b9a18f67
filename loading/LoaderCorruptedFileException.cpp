/*
 * Keeps the given reason and returns it from what(), or a fixed text when the reason is empty.
 */
#include "loading/LoaderCorruptedFileException.h"

#include <utility>

LoaderCorruptedFileException::LoaderCorruptedFileException(std::string reason) : reason_(std::move(reason)) {}
LoaderCorruptedFileException::~LoaderCorruptedFileException() = default;
const char* LoaderCorruptedFileException::what() const noexcept {
  return reason_.empty() ? "corrupted file" : reason_.c_str();
}
