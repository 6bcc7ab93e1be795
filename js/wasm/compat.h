// Included first in every source of the WebAssembly build: what the C++20
// library of Debian's emscripten (3.1.6, libc++ 14) lacks and the sources use.
#pragma once

#include <memory>

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {
/// An array of `n` default-initialized elements (C++20's [unique.ptr.create]).
template <class T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t n) {
  return unique_ptr<T>(new remove_extent_t<T>[n]);
}
}  // namespace std
#endif
