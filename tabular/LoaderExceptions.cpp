#include "tabular/LoaderExceptions.h"

#include <utility>

LoaderWrongHeaderException::~LoaderWrongHeaderException() = default;
LoaderCancelledException::~LoaderCancelledException() = default;

LoaderFileAccessException::LoaderFileAccessException(const std::string& what, std::string path)
    : std::runtime_error(what), path_(std::move(path)) {}
LoaderFileAccessException::~LoaderFileAccessException() = default;
