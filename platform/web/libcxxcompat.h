// What the C++20 library of Debian's Emscripten (libc++ 14) lacks and the
// framework uses, for the web build only; it is included before every
// source file there (see cmake/toolchains/emscripten.cmake).
#pragma once

#include <memory>

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {

template <typename Array>
requires is_unbounded_array_v<Array> unique_ptr<Array> make_unique_for_overwrite(size_t size) {
  return unique_ptr<Array>(new remove_extent_t<Array>[size]);
}

} // namespace std
#endif
