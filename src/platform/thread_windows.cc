#include <system_error>

#include "platform/thread.h"

namespace mojiyose::platform {

// Windows has no signals to keep from a thread: a console control event runs
// its handler on a thread of its own.
bool start_quiet_thread(std::thread& thread, std::function<void()> body) {
  try {
    thread = std::thread(std::move(body));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace mojiyose::platform
