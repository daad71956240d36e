// Preloaded (LD_PRELOAD) into a test, this getaddrinfo stalls on every name under "stall.test", as
// a resolver that never answers would, until the test releases it or 10 s have passed; any other
// name goes to the C library's own. The test finds the two controls below with dlsym.
#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>

namespace {

std::mutex mutex;
std::condition_variable released_signal;
bool released = false;
int stalled = 0;

using getaddrinfo_function = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

}  // namespace

extern "C" {

// How many lookups are stalled right now.
int folvanta_stalled_lookups() {
  const std::lock_guard lock(mutex);
  return stalled;
}

// Lets every stalled lookup, and any later one, fail at once.
void folvanta_release_stalled_lookups() {
  const std::lock_guard lock(mutex);
  released = true;
  released_signal.notify_all();
}

int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
  if (node != nullptr && std::string_view(node).ends_with("stall.test")) {
    std::unique_lock lock(mutex);
    ++stalled;
    released_signal.wait_for(lock, std::chrono::seconds(10), [] { return released; });
    --stalled;
    return EAI_AGAIN;
  }
  static const auto real = reinterpret_cast<getaddrinfo_function>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return real(node, service, hints, result);
}

}  // extern "C"
