#pragma once

#include <nlohmann/json.hpp>

namespace tavrel {

// Results keep the order in which their fields are declared, so every value
// that goes out on the wire is an ordered_json.
using Json = nlohmann::ordered_json;

}  // namespace tavrel
