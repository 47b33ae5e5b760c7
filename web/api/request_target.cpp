// Request targets taken apart and %-decoded.
#include "web/api/request_target.h"

#include <string>

namespace panel::web {
namespace {

// Either case of hex letter is accepted, and -1 marks any other character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes decoded; false for a malformed one.
bool Decode(std::string_view text, bool plus_is_space, std::string* out) {
    // out is cleared first, so a caller can reuse the same string.
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Two characters must follow the '%', so a trailing "%4" is malformed.
            if (i + 2 >= text.size()) return false;
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high < 0 || low < 0) return false;
            out->push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            // Only query parts turn '+' into a space; in the path, '+' stays as it is.
            out->push_back(plus_is_space && text[i] == '+' ? ' ' : text[i]);
        }
    }
    return true;
}

}  // namespace

bool ParseTarget(std::string_view target, ApiRequest* request) {
    const size_t mark = target.find('?');
    std::string_view path = target.substr(0, mark);
    // The path is decoded only after the split at the first '?', so "%3F" in a path yields '?'
    // without starting the query. If a query item fails later, request->path is already set.
    if (path.empty() || path[0] != '/' || !Decode(path, false, &request->path)) return false;
    request->query.clear();
    std::string_view query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    while (!query.empty()) {
        const size_t end = query.find('&');
        std::string_view item = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        // Empty items, from "&&" or a trailing '&', are skipped.
        if (item.empty()) continue;
        const size_t equals = item.find('=');
        std::string key;
        std::string value;
        // An item without '=' becomes that key with an empty value: "flag" gives ("flag", "").
        // Repeated keys are all kept, in order.
        if (!Decode(item.substr(0, equals), true, &key) ||
            (equals != std::string_view::npos && !Decode(item.substr(equals + 1), true, &value)))
            return false;
        request->query.emplace_back(std::move(key), std::move(value));
    }
    return true;
}

}  // namespace panel::web
