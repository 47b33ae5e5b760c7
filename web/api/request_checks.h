// The checks a request passes before it reaches the panel: its JSON body,
// the fields in it, the query, and the stream's parameters. Each fills what
// it read, or returns false with the 4xx answer in *error.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "web/api/api.h"

namespace panel::web {

struct ViewLayout;

// A string from the request, quoted and cut short, for an error message.
std::string Quote(std::string_view text);

// The JSON object body of a POST, with only the allowed fields.
bool ParseBody(const ApiRequest& request, std::initializer_list<std::string_view> allowed, nlohmann::json* body,
               ApiResponse* error);

// The whole number field key, from min to max.
bool GetInteger(const nlohmann::json& body, const char* key, int64_t min, int64_t max, int64_t* out,
                ApiResponse* error);

// The optional field "client" (ValidClientId); *client stays as it is when absent.
bool GetClient(const nlohmann::json& body, std::string* client, ApiResponse* error);

// gauge, x and y of a press or click, checked against the layout: the gauge
// by its name or its short name, the point inside it.
bool GetGaugePoint(const nlohmann::json& body, const ViewLayout& layout, size_t* gauge, int32_t* x, int32_t* y,
                   ApiResponse* error);

// The query's parameters, each once and each among allowed, in order.
bool ReadQuery(const ApiRequest& request, std::initializer_list<std::string_view> allowed,
               std::vector<std::pair<std::string_view, const std::string*>>* found, ApiResponse* error);

// A whole scale from 1 to kMaxViewScale.
bool ParseScale(const std::string& text, int32_t* scale, ApiResponse* error);

// True for 1 to 64 characters of [A-Za-z0-9_-].
bool ValidClientId(const std::string& client);

// The query of GET /api/stream: scale (default 1) and client (default none).
struct StreamParams {
    int32_t scale = 1;
    std::string client;
};
bool ParseStreamParams(const ApiRequest& request, StreamParams* params, ApiResponse* error);

}  // namespace panel::web
