#pragma once
#include <string>

// The progress and cancel channel every loader and converter receives. A loader polls
// loaderProgressCancelled at its own checkpoints and ends by throwing
// LoaderCancelledException; texts are UTF-8 status lines.
class ILoaderProgress {
 public:
  virtual ~ILoaderProgress();
  virtual bool loaderProgressCancelled() = 0;
  virtual void loaderProgressSetProgress(int value) = 0;
  virtual void loaderProgressSetText(const std::string& text) = 0;
};

// For loaders run synchronously on the GUI thread: never cancelled, reports nothing.
class LoaderProgressDefaultImpl : public ILoaderProgress {
 public:
  ~LoaderProgressDefaultImpl() override;
  bool loaderProgressCancelled() override;
  void loaderProgressSetProgress(int value) override;
  void loaderProgressSetText(const std::string& text) override;
};
