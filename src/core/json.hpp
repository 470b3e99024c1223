#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace tavrel::core {

// Results keep the order in which their fields are declared, so every value
// that goes out on the wire is an ordered_json.
using Json = nlohmann::ordered_json;

// A text column that may be null, as a JSON string or null.
inline Json optional_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace tavrel::core

// Named without a qualifier in every subsystem.
namespace tavrel {
using core::Json;
using core::optional_json;
}  // namespace tavrel
