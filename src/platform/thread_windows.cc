#include <new>
#include <system_error>

#include "platform/thread.h"

namespace mojiyose::platform {

int usable_processors() {
  const unsigned online = std::thread::hardware_concurrency();
  return online > 0 ? static_cast<int>(online) : 1;
}

// Windows has no signals to keep from a thread: a console control event runs
// its handler on a thread of its own.
bool start_quiet_thread(std::thread& thread, std::function<void()> body) {
  try {
    thread = std::thread(std::move(body));
    return true;
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {  // no room for the thread's state
    return false;
  }
}

}  // namespace mojiyose::platform
