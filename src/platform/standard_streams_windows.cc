// The standard handles as they are, read and written with ReadFile and
// WriteFile: no C runtime stream lies between, so no CR LF translation happens
// and the bytes are the bytes.

#include <windows.h>

#include "platform/platform.h"

namespace mojiyose::platform {

File File::standard_input() {
  File f(reinterpret_cast<std::intptr_t>(GetStdHandle(STD_INPUT_HANDLE)));
  f.borrowed_ = true;
  return f;
}

File File::standard_error() {
  File f(reinterpret_cast<std::intptr_t>(GetStdHandle(STD_ERROR_HANDLE)));
  f.borrowed_ = true;
  return f;
}

}  // namespace mojiyose::platform
