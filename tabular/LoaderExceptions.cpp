/*
 * Out-of-line constructors, destructors and message text for the loader's exception types.
 */
#include "tabular/LoaderExceptions.h"

#include <utility>

LoaderWrongHeaderException::LoaderWrongHeaderException(std::string reason) : reason_(std::move(reason)) {}
LoaderWrongHeaderException::~LoaderWrongHeaderException() = default;
const char* LoaderWrongHeaderException::what() const noexcept {
  // An empty reason, as after default construction, yields the fixed text; the reason's pointer
  // lives as long as the exception.
  return reason_.empty() ? "wrong header" : reason_.c_str();
}
LoaderCancelledException::~LoaderCancelledException() = default;

LoaderFileAccessException::LoaderFileAccessException(const std::string& what, std::string path)
    : std::runtime_error(what), path_(std::move(path)) {}
LoaderFileAccessException::~LoaderFileAccessException() = default;
