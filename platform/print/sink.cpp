/*
 * Keeps one print sink for the whole process behind a mutex and passes jobs to it.
 */
#include "platform/print/sink.h"

#include <mutex>

namespace kest::print {

namespace {
std::mutex g_sink_mutex;
std::shared_ptr<PrintSink>& TheSink() {
  static std::shared_ptr<PrintSink> sink;
  return sink;
}
}  // namespace

void InstallPrintSink(std::shared_ptr<PrintSink> sink) {
  std::lock_guard lock(g_sink_mutex);
  TheSink() = std::move(sink);
}

std::shared_ptr<PrintSink> CurrentPrintSink() {
  std::lock_guard lock(g_sink_mutex);
  return TheSink();
}

bool Deliver(const PrintJob& job) {
  // The copied pointer keeps the sink alive during delivery even if another is installed, and the
  // mutex is already free.
  const std::shared_ptr<PrintSink> sink = CurrentPrintSink();
  return sink != nullptr && sink->Deliver(job);
}

}  // namespace kest::print
