/*
 * Wraps the process's own input and error descriptors in Files marked as borrowed, not owned.
 */
#include <unistd.h>

#include "platform/platform.h"

namespace mojiyose::platform {

File File::standard_input() {
  File f(STDIN_FILENO);
  f.borrowed_ = true;
  return f;
}

File File::standard_error() {
  File f(STDERR_FILENO);
  f.borrowed_ = true;
  return f;
}

}  // namespace mojiyose::platform
