/*
 * Turns the view structs into finished HTML in two stages. Constructing Pages fetches the embedded
 * template sources and parses them, partials included; after that a page method fills a
 * TemplateData with named values and hands it to one parsed template's render. Entry rows, hidden
 * form fields and the optional message go in as lists, so that a template section repeats per item
 * or vanishes when there is none. Names and problem texts are passed raw, because render escapes
 * texts as it writes them.
 */
#include "ranking/pages/pages.h"

#include "ranking/embeddedfiles.h"
#include "ranking/protocol/address.h"

#include <ctime>
#include <stdexcept>

namespace Ranking {

namespace {

std::optional<std::string_view> templateSource(std::string_view name) {
  return embeddedFile("pages/templates/" + std::string(name) + ".html");
}

// A missing template throws here, so it fails the construction of Pages instead of a later
// request.
PageTemplate loadTemplate(std::string_view name) {
  const std::optional<std::string_view> source = templateSource(name);
  if (!source) {
    throw std::logic_error("no page template " + std::string(name));
  }
  // The same lookup serves the partials, so {{>name}} also resolves within pages/templates/.
  return PageTemplate::parse(*source, templateSource);
}

TemplateData::List hiddenFields(const RegistrationView& view) {
  TemplateData::List fields;
  for (auto& [key, value] : RankingProtocol::registrationFields(
           view.cryptScoreNumber, view.checksumNumber, view.replayToken)) {
    TemplateData field;
    // The loop owns the temporary vector, so the values can be moved out of it; the keys are views
    // and have to be copied.
    field.set("key", std::string(key)).set("value", std::move(value));
    fields.push_back(std::move(field));
  }
  return fields;
}

// With WATCHABLE, a verified entry links to the web game playing its replay.
TemplateData::List entryRows(const std::vector<Entry>& entries, std::int64_t markedId,
                             bool watchable) {
  TemplateData::List rows;
  rows.reserve(entries.size());
  for (const Entry& entry : entries) {
    TemplateData row;
    // An empty watch text counts as false in a section, so a template can leave the link out. The
    // score is widened explicitly because an unsigned 32-bit argument would convert equally well
    // to the number and the flag overload. A markedId of 0 marks no row.
    row.set("rank", entry.rank)
        .set("replay", RankingProtocol::entryReplayAddress(entry.id))
        .set("watch", watchable ? "/play/watch.html?entry=" + std::to_string(entry.id) : "")
        .set("name", entry.name)
        .set("score", std::int64_t{entry.score})
        .set("date", utcTime(entry.registeredAt, "%Y-%m-%d"))
        .set("marked", markedId != 0 && entry.id == markedId)
        .set("verified", entry.verified);
    rows.push_back(std::move(row));
  }
  return rows;
}

// The message as a section of at most one line.
TemplateData::List messageLines(const std::optional<RankingMessage>& message) {
  TemplateData::List lines;
  // No message gives an empty list, which hides the section; a message gives one item, whose keys
  // are looked up ahead of the page's own.
  if (message) {
    TemplateData line;
    line.set("before", message->before).set("name", message->name).set("after", message->after);
    lines.push_back(std::move(line));
  }
  return lines;
}

} // namespace

std::string utcTime(std::int64_t secondsSinceEpoch, const char* format) {
  const auto time = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm parts{};
  gmtime_r(&time, &parts);
  // The text has to fit in 31 characters plus the terminator, since strftime leaves the buffer
  // unspecified when it does not.
  char text[32];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

Pages::Pages(bool linkWebGame)
    : registrationTemplate(loadTemplate("registration")), rankingTemplate(loadTemplate("ranking")),
      errorTemplate(loadTemplate("error")), verifyingTemplate(loadTemplate("verifying")),
      linkWebGame(linkWebGame) {}

std::string Pages::registration(const RegistrationView& view) const {
  TemplateData data;
  // An entries section repeats per row, so anyEntries offers a test whose content renders once.
  data.set("title", "Register your score")
      .set("playable", linkWebGame)
      .set("score", std::int64_t{view.score})
      .set("script", std::string(RankingProtocol::scriptPath))
      .set("hiddenFields", hiddenFields(view))
      .set("nameKey", std::string(RankingProtocol::nameKey))
      .set("rankingAddress", RankingProtocol::rankingPageAddress(1))
      .set("rank", view.rank)
      .set("withReplay", !view.replayToken.empty())
      .set("name", view.name)
      .set("problem", view.problem)
      .set("anyEntries", !view.top.empty())
      .set("entries", entryRows(view.top, 0, linkWebGame));
  return registrationTemplate.render(data);
}

std::string Pages::ranking(const RankingView& view) const {
  // Ranks follow from the position: page 3 starts at (3 - 1) * 100 + 1 = 201 and with 37 entries
  // ends at 237. An empty page gives last = first - 1, and the range text then names no ranks.
  const std::int64_t first = (view.page - 1) * entriesPerPage + 1;
  const std::int64_t last = first + static_cast<std::int64_t>(view.entries.size()) - 1;
  std::string range = std::to_string(view.total) + (view.total == 1 ? " player" : " players");
  if (!view.entries.empty()) {
    range += ", ranks " + std::to_string(first) + " to " + std::to_string(last);
  }
  TemplateData data;
  // With last at 237, a total of 237 leaves the next address empty, while 238 links to page 4.
  data.set("title", "Ranking")
      .set("playable", linkWebGame)
      .set("message", messageLines(view.message))
      .set("range", range)
      .set("anyEntries", !view.entries.empty())
      .set("entries", entryRows(view.entries, view.markedId, linkWebGame))
      .set("previous",
           view.page > 1 ? RankingProtocol::rankingPageAddress(view.page - 1) : std::string())
      .set("next",
           last < view.total ? RankingProtocol::rankingPageAddress(view.page + 1) : std::string());
  return rankingTemplate.render(data);
}

std::string Pages::error(const std::string& heading, const std::string& message) const {
  TemplateData data;
  data.set("title", heading)
      .set("heading", heading)
      .set("message", message)
      .set("playable", linkWebGame);
  return errorTemplate.render(data);
}

std::string Pages::verifying(std::uint32_t score, const std::string& name,
                             std::int64_t refreshSeconds) const {
  TemplateData data;
  data.set("title", "Your score is being verified")
      .set("playable", linkWebGame)
      .set("refresh", refreshSeconds)
      .set("score", std::int64_t{score})
      .set("name", name);
  return verifyingTemplate.render(data);
}

} // namespace Ranking
