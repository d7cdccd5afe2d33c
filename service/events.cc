#include "service/events.h"

namespace service_events {
std::atomic<ServiceWatcher*> watcher{nullptr};
}  // namespace service_events

void WatchService(ServiceWatcher* watcher) {
  service_events::watcher.store(watcher, std::memory_order_release);
}
