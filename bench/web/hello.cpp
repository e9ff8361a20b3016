// The smallest program of the web build's compiler and flags: what any
// Emscripten program downloads, beside which the web game's size is read.
#include <cstdio>

int main() {
  std::puts("hello");
  return 0;
}
