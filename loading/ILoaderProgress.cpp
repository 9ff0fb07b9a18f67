/*
 * Out-of-line virtual destructors plus the default progress channel, which is never cancelled and
 * discards progress and text.
 */
#include "loading/ILoaderProgress.h"

ILoaderProgress::~ILoaderProgress() = default;

LoaderProgressDefaultImpl::~LoaderProgressDefaultImpl() = default;
bool LoaderProgressDefaultImpl::loaderProgressCancelled() { return false; }
void LoaderProgressDefaultImpl::loaderProgressSetProgress(int) {}
void LoaderProgressDefaultImpl::loaderProgressSetText(const std::string&) {}
