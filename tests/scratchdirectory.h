// A fresh empty directory made the current one for the life of the object,
// so that a case's "rukato.dat" meets no other case's.
#pragma once

#include <filesystem>
#include <random>
#include <string>

class ScratchDirectory {
public:
  ScratchDirectory() : previous(std::filesystem::current_path()) {
    std::random_device entropy;
    do {
      path = std::filesystem::temp_directory_path() /
             ("rukato-test-" + std::to_string(entropy()) + std::to_string(entropy()));
    } while (!std::filesystem::create_directory(path));
    std::filesystem::current_path(path);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory() {
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }

  std::filesystem::path path;

private:
  std::filesystem::path previous;
};
