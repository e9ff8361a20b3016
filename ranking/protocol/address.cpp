/*
 * Writes the ranking's relative addresses and the registration form's fields from the shared keys
 * and paths. The script addresses start from scriptAddress, which puts the title and command
 * first, and grow by appendField; the verification and replay addresses start from their own
 * paths. Values are appended as they are, so a new kind of value has to be free of characters that
 * need percent-encoding.
 */
#include "ranking/protocol/address.h"

#include "ranking/protocol/scorecheck.h"

namespace RankingProtocol {

namespace {

// The values written here are letters, decimal numbers and tokens of
// letters, digits, '-' and '_': none needs percent-encoding.
void appendField(std::string& query, std::string_view key, std::string_view value) {
  // A '?' at the end means that no field has been written yet: the first gives "?title=rukato",
  // the next "&command=...".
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

std::vector<Field> registrationFields(std::int32_t cryptScoreNumber, std::int32_t checksumNumber,
                                      std::string_view replayToken) {
  // The keys are views of the constants in the header and stay valid after the return; the values
  // are owned copies.
  std::vector<Field> fields{{titleKey, std::string(title)},
                            {commandKey, std::string(registerCommand)},
                            {cryptScoreKey, std::to_string(cryptScoreNumber)},
                            {checksumKey, std::to_string(checksumNumber)}};
  if (!replayToken.empty()) {
    fields.emplace_back(replayKey, std::string(replayToken));
  }
  return fields;
}

std::string registryAddress(std::uint32_t score, std::string_view replayToken) {
  std::string address = scriptAddress(showRegistryCommand);
  // The cast prints values from 2^31 up as negative decimals, the form that scoreFromNumbers takes
  // back. A score of 100 gives cryptscore 100 * 7 + 1234 = 1934 and checksum 7 + 3 + 42 = 52.
  appendField(address, cryptScoreKey,
              std::to_string(static_cast<std::int32_t>(ScoreCheck::cryptScore(score))));
  appendField(address, checksumKey,
              std::to_string(static_cast<std::int32_t>(ScoreCheck::checksum(score))));
  if (!replayToken.empty()) {
    appendField(address, replayKey, replayToken);
  }
  return address;
}

std::string verificationAddress(std::string_view replayToken) {
  std::string address = std::string(verificationPath) + "?";
  appendField(address, replayKey, replayToken);
  return address;
}

std::string entryReplayAddress(std::int64_t entryId) {
  std::string address = std::string(entryReplayPath) + "?";
  appendField(address, entryKey, std::to_string(entryId));
  return address;
}

std::string rankingPageAddress(std::int64_t page) {
  std::string address = scriptAddress(showRankingCommand);
  // Leaving out page 1 gives the first page a single address.
  if (page > 1) {
    appendField(address, pageKey, std::to_string(page));
  }
  return address;
}

} // namespace RankingProtocol
