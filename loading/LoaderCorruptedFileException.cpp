#include "loading/LoaderCorruptedFileException.h"

LoaderCorruptedFileException::~LoaderCorruptedFileException() = default;
const char* LoaderCorruptedFileException::what() const noexcept { return "corrupted file"; }
