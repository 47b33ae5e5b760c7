// A request target ("/path?key=value&...") taken apart and %-decoded.
#pragma once

#include <string_view>

#include "web/api/api.h"

namespace panel::web {

// Splits a request target into request->path and request->query, %XX
// decoded (and '+' in the query a space); false when it is not a path or an
// escape is malformed.
bool ParseTarget(std::string_view target, ApiRequest* request);

}  // namespace panel::web
