/*
 * Splits a database address into the settings the pool uses and the connection string libpq gets.
 * The query is walked one parameter at a time: the three known keys are range-checked and taken
 * out, the others are copied unchanged in their order. The address is then put together again from
 * what was kept.
 */
#include "ranking/stores/postgressettings.h"

#include <charconv>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace Ranking {

namespace {

constexpr std::string_view connectTimeoutKey = "connect_timeout=";
constexpr std::string_view defaultConnectTimeout = "connect_timeout=2";

long long wholeNumber(std::string_view key, std::string_view value, long long low, long long high) {
  long long number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // The end check refuses trailing text such as "8x", and an empty value fails in from_chars
  // itself. A negative number parses but falls below the ranges used here.
  if (error != std::errc() || end != value.data() + value.size() || number < low || number > high) {
    throw std::invalid_argument("the database parameter " + std::string(key) +
                                " must be a whole number from " + std::to_string(low) + " to " +
                                std::to_string(high));
  }
  return number;
}

} // namespace

PostgresAddress parsePostgresAddress(const std::string& address) {
  PostgresAddress parsed;
  const auto queryStart = address.find('?');
  std::vector<std::string> kept;
  bool hasConnectTimeout = false;
  if (queryStart != std::string::npos) {
    std::string_view query(address);
    query.remove_prefix(queryStart + 1);
    while (!query.empty()) {
      const auto end = query.find('&');
      const auto parameter = query.substr(0, end);
      // Without a further '&' the rest becomes empty, which ends the loop.
      query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
      const auto equals = parameter.find('=');
      // A parameter without '=' is all key with an empty value, so a bare "pool_size" is refused
      // as not a number. When a key is repeated, the last value holds.
      const auto key = parameter.substr(0, equals);
      const auto value =
          equals == std::string_view::npos ? std::string_view() : parameter.substr(equals + 1);
      if (key == "pool_size") {
        parsed.settings.poolSize = static_cast<std::size_t>(wholeNumber(key, value, 1, 1000));
      } else if (key == "pool_wait_ms") {
        parsed.settings.poolWait = std::chrono::milliseconds(wholeNumber(key, value, 0, 600000));
      } else if (key == "statement_timeout_ms") {
        parsed.settings.statementTimeout =
            std::chrono::milliseconds(wholeNumber(key, value, 1, 3600000));
      } else if (!parameter.empty()) {
        hasConnectTimeout = hasConnectTimeout || parameter.starts_with(connectTimeoutKey);
        kept.emplace_back(parameter);
      }
    }
  }
  if (!hasConnectTimeout) {
    kept.emplace_back(defaultConnectTimeout);
  }
  // Without a '?', queryStart is npos and this copies the whole address.
  parsed.connection = address.substr(0, queryStart);
  char separator = '?';
  for (const auto& parameter : kept) {
    parsed.connection += separator;
    parsed.connection += parameter;
    separator = '&';
  }
  return parsed;
}

} // namespace Ranking
