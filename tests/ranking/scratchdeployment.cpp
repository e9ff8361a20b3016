/*
 * Runs ranking server instances and their database for as long as one object lives, by calling the
 * deployment script through the shell. The constructor makes a scratch folder and starts
 * everything in it; the destructor stops it and removes the folder. Ports and the database address
 * are read afresh from files in that folder at each call.
 */
#include "tests/ranking/scratchdeployment.h"

#include "tests/ranking/shellcommand.h"

#include <fstream>

namespace RankingTests {

namespace {

const std::string deployment = RUKATO_SOURCE_DIR "/ranking/deploy/deployment";

} // namespace

ScratchDeployment::ScratchDeployment(int instances, const std::string& databaseParameters,
                                     int rateLimit) {
  folder = makeScratchFolder("rukato-deployment-");
  runCommand("RUKATO_DATABASE_PARAMETERS=" + shellQuoted(databaseParameters) +
             " RUKATO_SERVER_OPTIONS='--rate-limit " + std::to_string(rateLimit) + "' " +
             deployment + " start " + shellQuoted(folder.string()) + " " +
             shellQuoted(RUKATO_RANKING_SERVER) + " " + std::to_string(instances));
}

ScratchDeployment::~ScratchDeployment() {
  // An exception leaving a destructor would end the test program.
  try {
    runCommand(deployment + " stop " + shellQuoted(folder.string()));
  } catch (const std::exception&) {
    // Stopping is best effort: the folder goes all the same.
  }
  // With an error code, remove_all reports failure without throwing.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// A missing file gives an empty line, on which std::stoi in the port methods throws.
std::string ScratchDeployment::read(const std::string& name) const {
  std::ifstream in(folder / name);
  std::string line;
  std::getline(in, line);
  return line;
}

unsigned short ScratchDeployment::proxyPort() const {
  return static_cast<unsigned short>(std::stoi(read("proxy.port")));
}

unsigned short ScratchDeployment::instancePort(int n) const {
  return static_cast<unsigned short>(std::stoi(read("instance" + std::to_string(n) + ".port")));
}

void ScratchDeployment::killInstance(int n) {
  runCommand(deployment + " kill " + shellQuoted(folder.string()) + " " + std::to_string(n));
}

void ScratchDeployment::stopDatabase() {
  runCommand(deployment + " postgres " + shellQuoted(folder.string()) + " stop");
}

void ScratchDeployment::startDatabase() {
  runCommand(deployment + " postgres " + shellQuoted(folder.string()) + " start");
}

std::string ScratchDeployment::databaseAddress() const {
  const auto address = read("database");
  // Cuts off the parameters; without a question mark, find() gives npos and the whole address is
  // returned.
  return address.substr(0, address.find('?'));
}

} // namespace RankingTests
