// The sample deployment (ranking/deploy/deployment) in a scratch folder for
// one case: a private PostgreSQL, rukato-ranking instances sharing it and
// HAProxy in front; stopped and removed at the end.
#pragma once

#include <filesystem>
#include <string>

namespace RankingTests {

class ScratchDeployment {
public:
  // DATABASEPARAMETERS go into the instances' database address (e.g.
  // "pool_size=1"). The rate limit is RATELIMIT registrations a minute, off
  // by default: the load comes from one address.
  explicit ScratchDeployment(int instances, const std::string& databaseParameters = "",
                             int rateLimit = 0);
  ScratchDeployment(const ScratchDeployment&) = delete;
  ScratchDeployment& operator=(const ScratchDeployment&) = delete;
  ~ScratchDeployment();

  unsigned short proxyPort() const;
  // N counts from 1.
  unsigned short instancePort(int n) const;
  void killInstance(int n);
  void stopDatabase();
  void startDatabase();
  // The shared database, for looking behind the servers' backs.
  std::string databaseAddress() const;

private:
  std::string read(const std::string& name) const;

  std::filesystem::path folder;
};

} // namespace RankingTests
