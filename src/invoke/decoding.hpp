#pragma once

// Strict decoding of command arguments, with the exact refusal texts the front end relies on.
//
// The arguments arrive as one JSON value (as a rule an object keyed by camelCase names). Each
// parameter of a command reads only its own key; the first one that cannot be decoded refuses the
// call with "invalid args `{key}` for command `{command}`: {error}".
//
// Records: a record type declares its wire name and its fields in declaration order:
//
//   struct CreatePositionInput {
//     std::string title;
//     std::optional<std::string> description;
//     std::optional<std::string> departmentId;
//
//     static constexpr std::string_view kRecordName = "CreatePositionInput";
//     static void describe(invoke::RecordFields<CreatePositionInput>& f) {
//       f("title", &CreatePositionInput::title)
//        ("description", &CreatePositionInput::description)
//        ("departmentId", &CreatePositionInput::departmentId);
//     }
//   };
//
// A member's C++ type gives its kind: std::string (text), bool, std::int32_t / std::int64_t and the
// other fixed-width integers, double (number), another record, std::vector<T> (list),
// std::map<std::string, T>, an enumeration with an EnumSpec, or ArgsJson (any value).
// std::optional<T> makes the field optional (absent and null alike are "not given").
//
// Enumerations: specialise EnumSpec (in tavrel::invoke) with the value names in declaration order:
//
//   template <> struct invoke::EnumSpec<Entity> {
//     static constexpr std::array<std::pair<std::string_view, Entity>, 2> kValues{{
//         {"employees", Entity::Employees}, {"departments", Entity::Departments}}};
//   };

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace tavrel::invoke {

// The arguments of a call as received. Object members are kept in ascending byte order of their
// keys, which is the order in which record members are visited.
using ArgsJson = nlohmann::json;

// Deepest nesting of arrays and objects accepted in the arguments of a call.
inline constexpr std::size_t kMaxArgumentDepth = 128;

// Keys given more than once in one object of the arguments (the parsed value keeps only the last
// copy), by the path of that object: "" for the whole arguments, then "/{key}" or "/{index}" per
// level, with "~" and "/" in keys written "~0" and "~1".
struct DuplicateKeys {
  std::map<std::string, std::vector<std::string>> by_object;

  // The repeated keys of the object at `path`, or nullptr when it has none.
  const std::vector<std::string>* find(const std::string& path) const;
};

// One step of a DuplicateKeys path for an object member.
std::string duplicate_path_step(std::string_view key);

// Parses the JSON text of a call's arguments. Empty when the text is not JSON (invalid syntax or
// UTF-8, a number out of range) or nests deeper than kMaxArgumentDepth. When `duplicates` is
// given, it receives the keys that occur more than once in one object.
std::optional<ArgsJson> parse_arguments(std::string_view text, DuplicateKeys* duplicates = nullptr);

// The description of an unexpected value: "null", "boolean `true`", "integer `42`",
// "floating point `2.0`", "string \"yes\"", "sequence", "map".
std::string describe_found(const ArgsJson& value);
// The shortest decimal form of a floating-point number that reads back as the same number,
// without exponent and with a decimal point ("2.0", "2024.5", "0.0001").
std::string format_float(double value);
// "invalid type: {found}, expected {expected}"
std::string invalid_type(const ArgsJson& value, std::string_view expected);
// "invalid args `{key}` for command `{command}`: {error}"
std::string invalid_args(std::string_view key, std::string_view command, std::string_view error);

// Where a parameter looks for its value: the command name and the parsed arguments, or nullptr
// when the call carried a raw byte body.
struct ArgumentSource {
  ArgumentSource(std::string_view command_name, const ArgsJson* arguments,
                 const DuplicateKeys* repeated = nullptr)
      : command(command_name), args(arguments), duplicates(repeated) {}

  std::string_view command;
  const ArgsJson* args = nullptr;
  // The keys repeated in the arguments' text, when the caller tracked them.
  const DuplicateKeys* duplicates = nullptr;
};

// Key lookup of the required kinds: the value under `key`, or the (unwrapped) failure text.
Result<const ArgsJson*> find_required_value(const ArgumentSource& source, std::string_view key);
// Key lookup of the optional kinds: nullptr when the key is missing or null.
Result<const ArgsJson*> find_optional_value(const ArgumentSource& source, std::string_view key);

// ---- value rules -----------------------------------------------------------------------------

Result<std::string> decode_text_value(const ArgsJson& value, std::string_view expected = "a string");
Result<bool> decode_bool_value(const ArgsJson& value);
Result<double> decode_number_value(const ArgsJson& value);

template <typename Int>
constexpr std::string_view integer_type_name() {
  static_assert(std::is_integral_v<Int> && !std::is_same_v<Int, bool>);
  if constexpr (std::is_signed_v<Int>) {
    if constexpr (sizeof(Int) == 1) return "i8";
    if constexpr (sizeof(Int) == 2) return "i16";
    if constexpr (sizeof(Int) == 4) return "i32";
    if constexpr (sizeof(Int) == 8) return "i64";
  } else {
    if constexpr (sizeof(Int) == 1) return "u8";
    if constexpr (sizeof(Int) == 2) return "u16";
    if constexpr (sizeof(Int) == 4) return "u32";
    if constexpr (sizeof(Int) == 8) return "u64";
  }
}

std::string invalid_integer_value(std::string_view digits, std::string_view type_name);

// A JSON integer that fits `Int`; floats and every other kind are refused with their texts.
template <typename Int>
Result<Int> decode_integer_value(const ArgsJson& value) {
  constexpr std::string_view name = integer_type_name<Int>();
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return static_cast<Int>(n);
    return fail(invalid_integer_value(std::to_string(n), name));
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    bool fits = false;
    if constexpr (std::is_signed_v<Int>) {
      fits = n >= static_cast<std::int64_t>(std::numeric_limits<Int>::min()) &&
             n <= static_cast<std::int64_t>(std::numeric_limits<Int>::max());
    } else {
      fits = n >= 0 && static_cast<std::uint64_t>(n) <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
    }
    if (fits) return static_cast<Int>(n);
    return fail(invalid_integer_value(std::to_string(n), name));
  }
  return fail(invalid_type(value, name));
}

// ---- records, lists and enumerations ------------------------------------------------------------

template <typename T, typename = void>
struct FieldCodec;

// The value names of an enumeration, in declaration order. Specialise for each enumeration.
template <typename E>
struct EnumSpec;

template <typename T, typename = void>
struct IsRecord : std::false_type {};
template <typename T>
struct IsRecord<T, std::void_t<decltype(T::kRecordName), decltype(&T::describe)>> : std::true_type {};

// A record that refuses a key given twice in its object form ("duplicate field `{key}`") declares
//   static constexpr bool kRefuseDuplicateKeys = true;
// Other records see the last copy of a repeated key.
template <typename T, typename = void>
struct RefusesDuplicateKeys : std::false_type {};
template <typename T>
struct RefusesDuplicateKeys<T, std::void_t<decltype(T::kRefuseDuplicateKeys)>>
    : std::bool_constant<T::kRefuseDuplicateKeys> {};

// A record that refuses a key it does not know ("unknown field `{key}`, expected one of `a`, `b`, …")
// declares
//   static constexpr bool kRefuseUnknownKeys = true;
// Other records skip unknown keys.
template <typename T, typename = void>
struct RefusesUnknownKeys : std::false_type {};
template <typename T>
struct RefusesUnknownKeys<T, std::void_t<decltype(T::kRefuseUnknownKeys)>> : std::bool_constant<T::kRefuseUnknownKeys> {};

// "unknown field `{text}`, expected `a`" (two names: "expected `a` or `b`"; more: "expected one of
// `a`, `b`, `c`"; none: "there are no fields").
std::string unknown_field(std::string_view text, const std::vector<std::string_view>& names);

template <typename T, typename = void>
struct HasEnumSpec : std::false_type {};
template <typename T>
struct HasEnumSpec<T, std::void_t<decltype(EnumSpec<T>::kValues)>> : std::true_type {};

// The fields of a record type, in declaration order (built once per type by its `describe`).
template <typename T>
class RecordFields {
 public:
  struct Field {
    std::string_view key;
    bool optional;
    std::function<Status(const ArgsJson&, T&)> decode;
  };

  template <typename M>
  RecordFields& operator()(std::string_view key, M T::*member) {
    fields_.push_back(Field{key, FieldCodec<M>::kOptional, [member](const ArgsJson& value, T& out) -> Status {
                              auto decoded = FieldCodec<M>::decode(value);
                              if (!decoded) return fail(std::move(decoded).error());
                              out.*member = std::move(decoded).value();
                              return {};
                            }});
    return *this;
  }

  const std::vector<Field>& fields() const { return fields_; }

 private:
  std::vector<Field> fields_;
};

template <typename T>
const RecordFields<T>& record_fields() {
  static const RecordFields<T> fields = [] {
    RecordFields<T> built;
    T::describe(built);
    return built;
  }();
  return fields;
}

// Decodes a record from its object form (members in ascending byte order of their keys; unknown
// members skipped, or refused by a record that refuses unknown keys; then the first missing required field) or its array form (field values in
// declaration order). `duplicates` lists the keys repeated in the object's text; a record that
// refuses duplicate keys fails on the first such field in visiting order.
template <typename T>
Result<T> decode_record_value(const ArgsJson& value, const std::vector<std::string>* duplicates = nullptr) {
  const auto& fields = record_fields<T>().fields();
  const std::string type = "struct " + std::string(T::kRecordName);
  T out{};
  if (value.is_object()) {
    std::vector<bool> given(fields.size(), false);
    for (auto member = value.begin(); member != value.end(); ++member) {
      const std::string& key = member.key();
      bool known = false;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key != key) continue;
        known = true;
        if constexpr (RefusesDuplicateKeys<T>::value) {
          if (duplicates != nullptr && std::find(duplicates->begin(), duplicates->end(), key) != duplicates->end()) {
            return fail("duplicate field `" + key + "`");
          }
        }
        if (!(fields[i].optional && member->is_null())) {
          auto status = fields[i].decode(*member, out);
          if (!status) return fail(std::move(status).error());
        }
        given[i] = true;
        break;
      }
      if constexpr (RefusesUnknownKeys<T>::value) {
        if (!known) {
          std::vector<std::string_view> names;
          for (const auto& field : fields) names.push_back(field.key);
          return fail(unknown_field(key, names));
        }
      }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!given[i] && !fields[i].optional) return fail("missing field `" + std::string(fields[i].key) + "`");
    }
    return out;
  }
  if (value.is_array()) {
    const std::size_t count = value.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i >= count) {
        return fail("invalid length " + std::to_string(count) + ", expected " + type + " with " +
                    std::to_string(fields.size()) + " elements");
      }
      const ArgsJson& element = value[i];
      if (fields[i].optional && element.is_null()) continue;
      auto status = fields[i].decode(element, out);
      if (!status) return fail(std::move(status).error());
    }
    if (count > fields.size()) {
      return fail("invalid length " + std::to_string(count) + ", expected fewer elements in array");
    }
    return out;
  }
  return fail(invalid_type(value, type));
}

// "unknown variant `{text}`, expected `a` or `b`" (one name: "expected `a`"; more: "expected one of
// `a`, `b`, `c`").
std::string unknown_variant(std::string_view text, const std::vector<std::string_view>& names);

template <typename E>
Result<E> decode_enum_value(const ArgsJson& value) {
  const auto& values = EnumSpec<E>::kValues;
  auto names = [&] {
    std::vector<std::string_view> list;
    for (const auto& entry : values) list.push_back(entry.first);
    return list;
  };
  auto by_name = [&](std::string_view name) -> Result<E> {
    for (const auto& entry : values) {
      if (entry.first == name) return entry.second;
    }
    return fail(unknown_variant(name, names()));
  };
  if (value.is_string()) return by_name(value.get_ref<const std::string&>());
  if (value.is_object()) {
    if (value.size() != 1) return fail(std::string("invalid value: map, expected map with a single key"));
    auto member = value.begin();
    auto variant = by_name(member.key());
    if (!variant) return variant;
    if (!member->is_null()) return fail(invalid_type(*member, "unit"));
    return variant;
  }
  return fail(invalid_type(value, "string or map"));
}

template <>
struct FieldCodec<std::string> {
  static constexpr bool kOptional = false;
  static Result<std::string> decode(const ArgsJson& value) { return decode_text_value(value); }
};

template <>
struct FieldCodec<bool> {
  static constexpr bool kOptional = false;
  static Result<bool> decode(const ArgsJson& value) { return decode_bool_value(value); }
};

template <>
struct FieldCodec<double> {
  static constexpr bool kOptional = false;
  static Result<double> decode(const ArgsJson& value) { return decode_number_value(value); }
};

template <>
struct FieldCodec<ArgsJson> {
  static constexpr bool kOptional = false;
  static Result<ArgsJson> decode(const ArgsJson& value) { return value; }
};

template <typename Int>
struct FieldCodec<Int, std::enable_if_t<std::is_integral_v<Int> && !std::is_same_v<Int, bool>>> {
  static constexpr bool kOptional = false;
  static Result<Int> decode(const ArgsJson& value) { return decode_integer_value<Int>(value); }
};

template <typename T>
struct FieldCodec<T, std::enable_if_t<IsRecord<T>::value>> {
  static constexpr bool kOptional = false;
  static Result<T> decode(const ArgsJson& value) { return decode_record_value<T>(value); }
};

template <typename E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E> && HasEnumSpec<E>::value>> {
  static constexpr bool kOptional = false;
  static Result<E> decode(const ArgsJson& value) { return decode_enum_value<E>(value); }
};

template <typename T>
struct FieldCodec<std::optional<T>> {
  static constexpr bool kOptional = true;
  static Result<std::optional<T>> decode(const ArgsJson& value) {
    if (value.is_null()) return std::optional<T>{};
    auto decoded = FieldCodec<T>::decode(value);
    if (!decoded) return fail(std::move(decoded).error());
    return std::optional<T>(std::move(decoded).value());
  }
};

template <typename T>
struct FieldCodec<std::vector<T>> {
  static constexpr bool kOptional = false;
  static Result<std::vector<T>> decode(const ArgsJson& value) {
    if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
    std::vector<T> out;
    out.reserve(value.size());
    for (const auto& element : value) {
      auto decoded = FieldCodec<T>::decode(element);
      if (!decoded) return fail(std::move(decoded).error());
      out.push_back(std::move(decoded).value());
    }
    return out;
  }
};

template <typename T>
struct FieldCodec<std::map<std::string, T>> {
  static constexpr bool kOptional = false;
  static Result<std::map<std::string, T>> decode(const ArgsJson& value) {
    if (!value.is_object()) return fail(invalid_type(value, "a map"));
    std::map<std::string, T> out;
    for (auto member = value.begin(); member != value.end(); ++member) {
      auto decoded = FieldCodec<T>::decode(*member);
      if (!decoded) return fail(std::move(decoded).error());
      out.emplace(member.key(), std::move(decoded).value());
    }
    return out;
  }
};

// A list of records that refuse duplicate keys: each element is checked against its own object.
template <typename T>
struct IsRecordListRefusingDuplicates : std::false_type {};
template <typename R>
struct IsRecordListRefusingDuplicates<std::vector<R>>
    : std::bool_constant<IsRecord<R>::value && RefusesDuplicateKeys<R>::value> {};

// Decodes the record (or list of records, or enumeration) argument under `key`. The failure is the
// whole argument error "invalid args `{key}` for command `{command}`: {error}".
template <typename T>
Result<T> decode_record_argument(const ArgumentSource& source, std::string_view key) {
  auto found = find_required_value(source, key);
  if (!found) return fail(invalid_args(key, source.command, found.error()));
  Result<T> decoded = [&]() -> Result<T> {
    if constexpr (IsRecord<T>::value && RefusesDuplicateKeys<T>::value) {
      const std::vector<std::string>* repeated = nullptr;
      if (source.duplicates != nullptr) repeated = source.duplicates->find(duplicate_path_step(key));
      return decode_record_value<T>(*found.value(), repeated);
    } else if constexpr (IsRecordListRefusingDuplicates<T>::value) {
      // Each element is looked up under its own path: "/{key}/{index}".
      using Element = typename T::value_type;
      const ArgsJson& list = *found.value();
      if (!list.is_array()) return fail(invalid_type(list, "a sequence"));
      const std::string list_path = duplicate_path_step(key);
      T out;
      out.reserve(list.size());
      for (std::size_t i = 0; i < list.size(); ++i) {
        const std::vector<std::string>* repeated = nullptr;
        if (source.duplicates != nullptr) repeated = source.duplicates->find(list_path + "/" + std::to_string(i));
        auto element = decode_record_value<Element>(list[i], repeated);
        if (!element) return fail(std::move(element).error());
        out.push_back(std::move(element).value());
      }
      return out;
    } else {
      return FieldCodec<T>::decode(*found.value());
    }
  }();
  if (!decoded) return fail(invalid_args(key, source.command, decoded.error()));
  return decoded;
}

}  // namespace tavrel::invoke
