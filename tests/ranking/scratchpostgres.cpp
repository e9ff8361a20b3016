#include "scratchpostgres.h"

#include <pqxx/pqxx>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>

namespace RankingTests {

namespace {

const std::string scratchPostgres = RUKATO_SOURCE_DIR "/ranking/deploy/scratch-postgres";

// Runs COMMAND through the shell and gives back its output without the last
// line break; std::runtime_error when it fails.
std::string run(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    throw std::runtime_error("cannot run " + command);
  }
  std::string output;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    output += static_cast<char>(c);
  }
  if (pclose(pipe) != 0) {
    throw std::runtime_error(command + " failed: " + output);
  }
  while (!output.empty() && output.back() == '\n') {
    output.pop_back();
  }
  return output;
}

std::string quoted(const std::filesystem::path& path) {
  std::string text = "'";
  text += path.string();
  text += '\'';
  return text;
}

std::string randomSuffix() {
  std::random_device entropy;
  return std::to_string(entropy()) + std::to_string(entropy());
}

} // namespace

ScratchPostgres::ScratchPostgres() {
  do {
    folder = std::filesystem::temp_directory_path() / ("rukato-postgres-" + randomSuffix());
  } while (!std::filesystem::create_directory(folder));
  serverAddress = run(scratchPostgres + " start " + quoted(folder / "cluster"));
}

ScratchPostgres::~ScratchPostgres() {
  std::system(
      (scratchPostgres + " stop " + quoted(folder / "cluster") + " immediate 2>/dev/null").c_str());
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

void ScratchPostgres::stop(const std::string& mode) {
  run(scratchPostgres + " stop " + quoted(folder / "cluster") + " " + mode);
}

void ScratchPostgres::start() {
  run(scratchPostgres + " start " + quoted(folder / "cluster"));
}

std::string sharedPostgresAddress() {
  if (const char* file = std::getenv("RUKATO_TEST_POSTGRESQL")) {
    std::ifstream in(file);
    std::string address;
    if (std::getline(in, address) && !address.empty()) {
      return address;
    }
    throw std::runtime_error(std::string("no PostgreSQL address in ") + file);
  }
  static const auto own = std::make_unique<ScratchPostgres>();
  return own->address();
}

ScratchDatabase::ScratchDatabase(const std::string& server)
    : server(server), name("rukato_test_" + randomSuffix()) {
  executeSql(server, "CREATE DATABASE " + name);
  databaseAddress = server.substr(0, server.rfind('/') + 1) + name;
}

ScratchDatabase::~ScratchDatabase() {
  try {
    executeSql(server, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  } catch (const std::exception&) {
    // The cluster may be gone already: the cases that stop it own it.
  }
}

void executeSql(const std::string& address, const std::string& sql) {
  pqxx::connection connection(address);
  pqxx::nontransaction transaction(connection);
  transaction.exec(sql);
}

} // namespace RankingTests
