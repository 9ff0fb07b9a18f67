/*
 * Configures digits and the classic locale; flush writes everything collected to standard error in
 * one write and empties it, and destruction flushes.
 */
#include "model/TraceBuffer.h"

#include <iostream>
#include <locale>

TraceBuffer::TraceBuffer(int precision, std::size_t blockBytes) : blockBytes_(blockBytes) {
  out_.imbue(std::locale::classic());
  out_.precision(precision);
}

TraceBuffer::~TraceBuffer() { flush(); }

void TraceBuffer::flush() {
  const std::string text = out_.str();
  if (text.empty()) return;
  std::cerr.write(text.data(), std::streamsize(text.size()));
  std::cerr.flush();
  out_.str(std::string());
}
