/*
 * Compiles template text into a tree of nodes and renders that tree against named values. Parser
 * consumes the source from the front, calling itself for the body of a section and for a partial,
 * whose nodes are spliced into the including list. Rendering walks the tree with a stack of
 * scopes: the page's data lies at the bottom, and each list item is pushed while its section body
 * is written. Syntax errors and unknown partials surface while parsing; a name without a value is
 * no error when rendering.
 */
#include "ranking/pages/pagetemplate.h"

#include "ranking/pages/htmlescape.h"

#include <algorithm>

namespace Ranking {

// Appends without looking for an earlier value of the same key; find returns the first match, so
// setting a key twice keeps the first value in effect.
TemplateData& TemplateData::set(std::string key, std::string text) {
  values.emplace_back(std::move(key), std::move(text));
  return *this;
}

// Numbers are stored as text, so 0 becomes "0", which is not empty and counts as true in a
// section. Use a flag where zero should hide something.
TemplateData& TemplateData::set(std::string key, std::int64_t number) {
  return set(std::move(key), std::to_string(number));
}

TemplateData& TemplateData::set(std::string key, bool flag) {
  values.emplace_back(std::move(key), flag);
  return *this;
}

TemplateData& TemplateData::set(std::string key, List list) {
  values.emplace_back(std::move(key), std::move(list));
  return *this;
}

// The pointer refers into the vector, so a later set on the same object can invalidate it.
const TemplateData::Value* TemplateData::find(std::string_view key) const {
  const auto found = std::find_if(values.begin(), values.end(),
                                  [key](const auto& value) { return value.first == key; });
  return found == values.end() ? nullptr : &found->second;
}

namespace {

using Node = PageTemplate::Node;

// Bounds nested partials, so that one including itself ends in a TemplateError instead of endless
// recursion. Sections do not add to the depth.
constexpr int maximumPartialDepth = 8;

struct Parser {
  const PageTemplate::PartialLookup& partials;

  // Parses source into nodes until the closing tag of `section` (or the end
  // when section is empty); returns what follows that closing tag.
  std::string_view parse(std::string_view source, std::vector<Node>& nodes,
                         const std::string& section, int depth) {
    while (true) {
      // For "a{{#s}}b{{/s}}c" this adds the literal "a", parses "b" in a nested call that stops at
      // {{/s}} and returns "c", then goes on with "c".
      const std::size_t open = source.find("{{");
      if (open == std::string_view::npos) {
        if (!section.empty()) {
          throw TemplateError("the section \"" + section + "\" is not closed");
        }
        addLiteral(nodes, source);
        return {};
      }
      addLiteral(nodes, source.substr(0, open));
      const std::size_t close = source.find("}}", open + 2);
      if (close == std::string_view::npos) {
        throw TemplateError("a tag is not closed");
      }
      std::string_view tag = source.substr(open + 2, close - open - 2);
      source = source.substr(close + 2);
      // The check keeps front() off an empty view; an empty tag then fails the name test below.
      // The sigil must directly follow the braces: "{{# name }}" works, but in "{{ #name }}" the
      // '#' stays in the name and is refused.
      const char sigil = tag.empty() ? '\0' : tag.front();
      if (sigil == '#' || sigil == '^' || sigil == '/' || sigil == '>') {
        tag.remove_prefix(1);
      }
      const std::string name = trimmed(tag);
      if (name.empty() || !std::all_of(name.begin(), name.end(), isNameCharacter)) {
        throw TemplateError("the tag {{" + std::string(tag) + "}} has no usable name");
      }
      if (sigil == '/') {
        // At the top level and inside a partial, section is empty and matches no name, so a
        // partial cannot close a section opened by the template that includes it.
        if (name != section) {
          throw TemplateError("{{/" + name + "}} closes no open section");
        }
        return source;
      }
      if (sigil == '>') {
        const std::optional<std::string_view> partial = partials(name);
        if (!partial || depth >= maximumPartialDepth) {
          throw TemplateError("no partial template \"" + name + "\"");
        }
        // The partial writes into the same node list, so rendering needs no notion of partials.
        // The result can be dropped: without a section to close, parsing runs to the end and
        // returns an empty view.
        parse(*partial, nodes, std::string(), depth + 1);
        continue;
      }
      Node node;
      node.text = name;
      if (sigil == '#' || sigil == '^') {
        node.kind = sigil == '#' ? Node::Kind::section : Node::Kind::invertedSection;
        source = parse(source, node.children, name, depth);
      } else {
        node.kind = Node::Kind::value;
      }
      nodes.push_back(std::move(node));
    }
  }

  static bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }

  static std::string trimmed(std::string_view text) {
    // Only spaces are stripped; a tab or line break inside a tag remains and makes the name
    // unusable.
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    return first == std::string_view::npos ? std::string()
                                           : std::string(text.substr(first, last - first + 1));
  }

  static void addLiteral(std::vector<Node>& nodes, std::string_view text) {
    if (!text.empty()) {
      nodes.push_back(Node{Node::Kind::literal, std::string(text), {}});
    }
  }
};

// The data of the enclosing list items, innermost last.
using Scopes = std::vector<const TemplateData*>;

const TemplateData::Value* lookUp(const Scopes& scopes, std::string_view name) {
  for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
    // The test is for presence, not truth: a false or empty value in a list item hides an outer
    // value of the same name.
    if (const TemplateData::Value* value = (*scope)->find(name)) {
      return value;
    }
  }
  return nullptr;
}

bool isTruthy(const TemplateData::Value* value) {
  if (value == nullptr) {
    return false;
  }
  if (const bool* flag = std::get_if<bool>(value)) {
    return *flag;
  }
  if (const std::string* text = std::get_if<std::string>(value)) {
    return !text->empty();
  }
  return !std::get<TemplateData::List>(*value).empty();
}

void renderNodes(const std::vector<Node>& nodes, Scopes& scopes, std::string& out) {
  for (const Node& node : nodes) {
    switch (node.kind) {
    case Node::Kind::literal:
      out += node.text;
      break;
    case Node::Kind::value:
      // A missing name, a flag or a list writes nothing here.
      if (const TemplateData::Value* value = lookUp(scopes, node.text)) {
        if (const std::string* text = std::get_if<std::string>(value)) {
          appendEscapedHtml(*text, out);
        }
      }
      break;
    case Node::Kind::section: {
      const TemplateData::Value* value = lookUp(scopes, node.text);
      if (!isTruthy(value)) {
        break;
      }
      // The value is not null at this point, since isTruthy refuses null. Flags and texts render
      // the body once in the current scopes; only list items add a scope.
      if (const TemplateData::List* list = std::get_if<TemplateData::List>(value)) {
        for (const TemplateData& item : *list) {
          scopes.push_back(&item);
          renderNodes(node.children, scopes, out);
          scopes.pop_back();
        }
      } else {
        renderNodes(node.children, scopes, out);
      }
      break;
    }
    case Node::Kind::invertedSection:
      if (!isTruthy(lookUp(scopes, node.text))) {
        renderNodes(node.children, scopes, out);
      }
      break;
    }
  }
}

} // namespace

PageTemplate PageTemplate::parse(std::string_view source, const PartialLookup& partials) {
  PageTemplate parsed;
  // Nodes copy their text, so neither the source nor the lookup has to outlive this call.
  Parser{partials}.parse(source, parsed.nodes, std::string(), 0);
  return parsed;
}

std::string PageTemplate::render(const TemplateData& data) const {
  std::string out;
  out.reserve(4096);
  Scopes scopes{&data};
  renderNodes(nodes, scopes, out);
  return out;
}

} // namespace Ranking
