#include "ranking/protocol/address.h"

#include "ranking/protocol/scorecheck.h"

namespace RankingProtocol {

namespace {

// The values written here are letters and decimal numbers: none needs
// percent-encoding.
void appendField(std::string& query, std::string_view key, std::string_view value) {
  if (!query.empty() && query.back() != '?') {
    query += '&';
  }
  query.append(key).append("=").append(value);
}

std::string scriptAddress(std::string_view command) {
  std::string address = std::string(scriptPath) + "?";
  appendField(address, titleKey, title);
  appendField(address, commandKey, command);
  return address;
}

} // namespace

std::vector<Field> registrationFields(std::int32_t cryptScoreNumber, std::int32_t checksumNumber) {
  return {{titleKey, std::string(title)},
          {commandKey, std::string(registerCommand)},
          {cryptScoreKey, std::to_string(cryptScoreNumber)},
          {checksumKey, std::to_string(checksumNumber)}};
}

std::string registryAddress(std::uint32_t score) {
  std::string address = scriptAddress(showRegistryCommand);
  appendField(address, cryptScoreKey,
              std::to_string(static_cast<std::int32_t>(ScoreCheck::cryptScore(score))));
  appendField(address, checksumKey,
              std::to_string(static_cast<std::int32_t>(ScoreCheck::checksum(score))));
  return address;
}

std::string rankingPageAddress(std::int64_t page) {
  std::string address = scriptAddress(showRankingCommand);
  if (page > 1) {
    appendField(address, pageKey, std::to_string(page));
  }
  return address;
}

} // namespace RankingProtocol
