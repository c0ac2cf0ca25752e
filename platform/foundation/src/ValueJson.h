// Value <-> JSON for files this module writes itself. Kinds JSON cannot keep
// apart travel as one-member tagged objects: {"$decimal": "0.1"},
// {"$double": "nan"}, and a dictionary that would look like a tag
// {"$dictionary": {...}}.
#pragma once

#include <nlohmann/json.hpp>

#include "foundation/Value.h"

namespace foundation {

nlohmann::ordered_json valueToJson(const Value& value);
Value valueFromJson(const nlohmann::ordered_json& json);

}  // namespace foundation
