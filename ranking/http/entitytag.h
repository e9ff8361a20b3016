// The entity tags of the answers that a client may keep and check again:
// a strong tag of the bytes sent, and the If-None-Match test of a request.
#pragma once

#include <string>
#include <string_view>

namespace Ranking {

// A strong tag of BYTES, with ENCODING ("" or "-gzip", say) after its
// checksum: another encoding of the same body is other bytes.
std::string entityTagOf(const std::string& bytes, std::string_view encoding);

// Whether an If-None-Match header is "*" or lists TAG, weak or not (the weak
// comparison the field asks for); an unreadable list matches nothing, so the
// body is sent.
bool matchesEntityTag(std::string_view ifNoneMatch, std::string_view tag);

} // namespace Ranking
