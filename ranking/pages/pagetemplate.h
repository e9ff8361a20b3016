// The page renderer: a small part of mustache, parsed once at start-up.
//   {{name}}                 the value, HTML-escaped (always: there is no raw form)
//   {{#name}} ... {{/name}}  once for a true flag or a non-empty text, once per item of a list
//   {{^name}} ... {{/name}}  once when the value is missing, false, empty text or an empty list
//   {{>name}}                another template, put in place when parsing
// A name is looked up in the innermost list item first, then outwards.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Ranking {

class TemplateData {
public:
  using List = std::vector<TemplateData>;
  using Value = std::variant<std::string, bool, List>;

  TemplateData& set(std::string key, std::string text);
  TemplateData& set(std::string key, const char* text) {
    return set(std::move(key), std::string(text));
  }
  TemplateData& set(std::string key, std::int64_t number);
  TemplateData& set(std::string key, bool flag);
  TemplateData& set(std::string key, List list);

  const Value* find(std::string_view key) const;

private:
  std::vector<std::pair<std::string, Value>> values;
};

class TemplateError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class PageTemplate {
public:
  // The source of a template named in {{>name}}, if there is one.
  using PartialLookup = std::function<std::optional<std::string_view>(std::string_view name)>;

  // TemplateError for an unclosed or stray tag, a section closed under
  // another name, or an unknown partial.
  static PageTemplate parse(std::string_view source, const PartialLookup& partials);

  std::string render(const TemplateData& data) const;

  struct Node {
    enum class Kind { literal, value, section, invertedSection };
    Kind kind = Kind::literal;
    std::string text; // the literal text, or the name
    std::vector<Node> children;
  };

private:
  std::vector<Node> nodes;
};

} // namespace Ranking
