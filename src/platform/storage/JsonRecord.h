#pragma once
// JSON records: plain structs bound to JSON objects by one declaration per type.
//
//     struct ImageInfo { int id = 0; std::string l, s, v, hid; };
//     QG_JSON_RECORD(ImageInfo, id, l, s, v, hid)   // namespace scope, after the struct
//
//     std::optional<ImageInfo> info = qg::ParseJson<ImageInfo>(text);
//     std::string text = qg::WriteJson(info);       // {"id":1,"l":"...",...}
//
// Reading:
// - an object fills a record; each member goes to the field of the same name, matched exactly
//   first and otherwise ignoring ASCII letter case (an exact match wins over a case-insensitive
//   one, whatever the order of the members; among several case-insensitive ones the first wins);
// - unknown members are ignored; fields without a member, or whose member is null, keep the
//   value a default-constructed record has;
// - numbers fill integer and floating fields; an integer field takes a float only when it is
//   integral, and nothing outside the C++ type's range; enums are read as their integer value;
// - arrays fill std::vector; objects fill maps with text keys, or integer keys written as
//   decimal member names (std::map, std::unordered_map, qg::OrderedMap);
// - std::optional is empty when its member is absent or null; a qg::Json field keeps the tree;
//   a system_clock::time_point is a date-time text in the ISO round-trip form;
// - a null element of an array or map gives a default-constructed element;
// - any value that does not fit its field fails the whole text.
// Writing: members in declaration order, maps in their iteration order, empty optionals as null,
// floats as the shortest text that reads back to the same float. Non-finite numbers are
// written as null, as the JSON library does.
//
// Other types are bound by defining qg::JsonCodec<T> for them, with
//     static bool Read(const Json& value, T& out);   // false: the value does not fit
//     static Json Write(const T& value);

#include "platform/storage/Json.h"
#include "platform/storage/OrderedMap.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <initializer_list>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qg {

// A value that does not fit its field, or a text that is not JSON. Path() names the member,
// e.g. "$.levels[3].id" ("$" is the document itself).
class JsonBindError : public std::runtime_error {
public:
    JsonBindError(std::string path, const std::string& reason);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Binding of types that are neither records nor one of the built-in kinds.
template <class T>
struct JsonCodec {};

template <>
struct JsonCodec<std::chrono::system_clock::time_point> {
    static bool Read(const Json& value, std::chrono::system_clock::time_point& out);
    static Json Write(std::chrono::system_clock::time_point value);
};

namespace detail {

template <class C, class M>
struct JsonField {
    std::string_view name;
    M C::*member;
};

template <class C, class M>
constexpr JsonField<C, M> MakeJsonField(std::string_view name, M C::*member) {
    return {name, member};
}

// Records declare an overload of this next to their type (found by argument-dependent lookup);
// everything else ends up here.
void QgJsonRecordFields(const void*) = delete;

template <class T>
concept JsonRecordType = requires { QgJsonRecordFields(static_cast<const T*>(nullptr)); };

template <class T>
concept HasJsonCodec = requires(const Json& json, T& out, const T& value) {
    { JsonCodec<T>::Read(json, out) } -> std::convertible_to<bool>;
    { JsonCodec<T>::Write(value) } -> std::convertible_to<Json>;
};

template <class T>
concept JsonInteger = std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                      !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> &&
                      !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>;

template <class T>
struct IsOptional : std::false_type {};
template <class X>
struct IsOptional<std::optional<X>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class X, class A>
struct IsVector<std::vector<X, A>> : std::true_type {};

template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <class K, class V>
struct IsMap<OrderedMap<K, V>> : std::true_type {};

template <class T>
inline constexpr bool kUnsupported = false;

// Where a value sits in the document, kept on the stack while binding and only turned into
// text when something fails.
struct JsonPath {
    enum class Kind : unsigned char { Root, Member, Index, Key };
    const JsonPath* parent = nullptr;
    Kind kind = Kind::Root;
    std::string_view name;
    std::size_t index = 0;

    std::string ToString() const;
};

[[noreturn]] void ThrowJsonMismatch(const JsonPath& path, std::string_view expected, const Json& found);
[[noreturn]] void ThrowJsonBindError(const JsonPath& path, const std::string& reason);
// The double whose shortest text reads back as `value`: 0.3f is written as 0.3.
double FloatForJson(float value);
std::size_t FindJsonFieldIgnoringCase(const std::string_view* names, std::size_t count, std::string_view key);
// Parses a whole text; false and a reason when it is not valid JSON or nests deeper than
// kMaxJsonDepth.
bool ParseJsonTree(std::string_view text, Json& out, std::string& error);
// Like ParseJsonTree, but of a top-level object only the members named in `keep` are built; the
// others are still checked as JSON and then dropped. Much cheaper than the whole tree when only
// a small part of a large document is wanted.
bool ParseJsonTreeKeeping(std::string_view text, std::initializer_list<std::string_view> keep, Json& out,
                          std::string& error);
void WarnJsonParse(const std::string& reason);
std::string DumpJson(const Json& json, bool indented);

inline std::size_t FindJsonField(const std::string_view* names, std::size_t count, std::string_view key,
                                 std::size_t hint) {
    // Members usually come in declaration order: try the field after the last match first.
    if (hint < count && names[hint] == key) {
        return hint;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (names[i] == key) {
            return i;
        }
    }
    return count;
}

template <class T>
struct JsonRecordInfo {
    static constexpr auto fields = QgJsonRecordFields(static_cast<const T*>(nullptr));
    static constexpr std::size_t count = std::tuple_size_v<std::remove_const_t<decltype(fields)>>;
    static constexpr std::array<std::string_view, count> names =
        std::apply([](const auto&... f) { return std::array<std::string_view, count>{f.name...}; }, fields);
};

template <class I>
bool ReadJsonInteger(const Json& json, I& out) {
    switch (json.type()) {
    case Json::value_t::number_integer: {
        const auto v = *json.get_ptr<const Json::number_integer_t*>();
        if (!std::in_range<I>(v)) {
            return false;
        }
        out = static_cast<I>(v);
        return true;
    }
    case Json::value_t::number_unsigned: {
        const auto v = *json.get_ptr<const Json::number_unsigned_t*>();
        if (!std::in_range<I>(v)) {
            return false;
        }
        out = static_cast<I>(v);
        return true;
    }
    case Json::value_t::number_float: {
        const double v = *json.get_ptr<const Json::number_float_t*>();
        if (!std::isfinite(v) || std::trunc(v) != v) {
            return false;
        }
        // long double holds every 64-bit integer exactly, so the bounds compare exactly.
        const long double wide = v;
        if (wide < static_cast<long double>(std::numeric_limits<I>::min()) ||
            wide > static_cast<long double>(std::numeric_limits<I>::max())) {
            return false;
        }
        out = static_cast<I>(v);
        return true;
    }
    default:
        return false;
    }
}

template <class F>
bool ReadJsonFloating(const Json& json, F& out) {
    double v = 0;
    switch (json.type()) {
    case Json::value_t::number_integer:
        v = static_cast<double>(*json.get_ptr<const Json::number_integer_t*>());
        break;
    case Json::value_t::number_unsigned:
        v = static_cast<double>(*json.get_ptr<const Json::number_unsigned_t*>());
        break;
    case Json::value_t::number_float:
        v = *json.get_ptr<const Json::number_float_t*>();
        break;
    default:
        return false;
    }
    if constexpr (std::is_same_v<F, float>) {
        // Halfway between the largest float and 2^128: anything from here on rounds to infinity.
        constexpr double overflow = static_cast<double>(std::numeric_limits<float>::max()) + 0x1p103;
        if (std::isfinite(v) && std::fabs(v) >= overflow) {
            return false;
        }
    }
    out = static_cast<F>(v);
    return true;
}

template <class I>
bool ParseJsonIntegerKey(std::string_view key, I& out) {
    const char* end = key.data() + key.size();
    auto [ptr, ec] = std::from_chars(key.data(), end, out);
    return !key.empty() && ec == std::errc{} && ptr == end;
}

template <class J, class T>
void ReadJsonValue(J& json, T& out, const JsonPath& path);

template <std::size_t I, class J, class T>
void ReadJsonField(J* value, T& out, const JsonPath& path) {
    if (value == nullptr) {
        return;
    }
    constexpr const auto& field = std::get<I>(JsonRecordInfo<T>::fields);
    const JsonPath member{&path, JsonPath::Kind::Member, field.name};
    ReadJsonValue(*value, out.*(field.member), member);
}

template <class J, class T>
void ReadJsonRecord(J& json, T& out, const JsonPath& path) {
    if (!json.is_object()) {
        ThrowJsonMismatch(path, "an object", json);
    }
    using Info = JsonRecordInfo<T>;
    using ObjectRef = std::conditional_t<std::is_const_v<J>, const Json::object_t&, Json::object_t&>;
    constexpr std::size_t count = Info::count;
    // The member chosen for each field: an exact match replaces a case-insensitive one.
    std::array<J*, count> chosen{};
    std::size_t hint = 0;
    for (auto& member : json.template get_ref<ObjectRef>()) {
        const std::string_view key = member.first;
        std::size_t i = FindJsonField(Info::names.data(), count, key, hint);
        if (i < count) {
            chosen[i] = &member.second;
            hint = i + 1;
            continue;
        }
        i = FindJsonFieldIgnoringCase(Info::names.data(), count, key);
        if (i < count && chosen[i] == nullptr) {
            chosen[i] = &member.second;
        }
    }
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (ReadJsonField<I>(chosen[I], out, path), ...);
    }(std::make_index_sequence<count>{});
}

// Reads `json` into `out`. J is Json (the tree may be moved from) or const Json.
template <class J, class T>
void ReadJsonValue(J& json, T& out, const JsonPath& path) {
    static_assert(std::is_same_v<std::remove_const_t<J>, Json>);
    constexpr bool canMove = !std::is_const_v<J>;
    if constexpr (std::is_same_v<T, Json>) {
        if constexpr (canMove) {
            out = std::move(json);
        } else {
            out = json;
        }
    } else {
        if (json.is_null()) {
            return;
        }
        if constexpr (HasJsonCodec<T>) {
            if (!JsonCodec<T>::Read(json, out)) {
                ThrowJsonMismatch(path, "a value of the declared type", json);
            }
        } else if constexpr (IsOptional<T>::value) {
            out.emplace();
            ReadJsonValue(json, *out, path);
        } else if constexpr (std::is_same_v<T, bool>) {
            if (!json.is_boolean()) {
                ThrowJsonMismatch(path, "true or false", json);
            }
            out = *json.template get_ptr<const Json::boolean_t*>();
        } else if constexpr (std::is_enum_v<T>) {
            std::underlying_type_t<T> raw{};
            if (!ReadJsonInteger(json, raw)) {
                ThrowJsonMismatch(path, "an integer in the enumeration's range", json);
            }
            out = static_cast<T>(raw);
        } else if constexpr (JsonInteger<T>) {
            if (!ReadJsonInteger(json, out)) {
                ThrowJsonMismatch(path, "an integer in the field's range", json);
            }
        } else if constexpr (std::is_floating_point_v<T>) {
            if (!ReadJsonFloating(json, out)) {
                ThrowJsonMismatch(path, "a number in the field's range", json);
            }
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (!json.is_string()) {
                ThrowJsonMismatch(path, "a string", json);
            }
            if constexpr (canMove) {
                out = std::move(json.template get_ref<std::string&>());
            } else {
                out = json.template get_ref<const std::string&>();
            }
        } else if constexpr (IsVector<T>::value) {
            using Item = typename T::value_type;
            using ArrayRef = std::conditional_t<canMove, Json::array_t&, const Json::array_t&>;
            if (!json.is_array()) {
                ThrowJsonMismatch(path, "an array", json);
            }
            auto& items = json.template get_ref<ArrayRef>();
            out.clear();
            out.reserve(items.size());
            for (std::size_t i = 0; i < items.size(); ++i) {
                const JsonPath itemPath{&path, JsonPath::Kind::Index, {}, i};
                if constexpr (std::is_same_v<Item, bool>) {
                    bool item = false;
                    ReadJsonValue(items[i], item, itemPath);
                    out.push_back(item);
                } else {
                    ReadJsonValue(items[i], out.emplace_back(), itemPath);
                }
            }
        } else if constexpr (IsMap<T>::value) {
            using Key = typename T::key_type;
            using Value = typename T::mapped_type;
            using ObjectRef = std::conditional_t<canMove, Json::object_t&, const Json::object_t&>;
            static_assert(std::is_same_v<Key, std::string> || JsonInteger<Key>,
                          "JSON maps have text or integer keys");
            if (!json.is_object()) {
                ThrowJsonMismatch(path, "an object", json);
            }
            out.clear();
            for (auto& [name, value] : json.template get_ref<ObjectRef>()) {
                const JsonPath itemPath{&path, JsonPath::Kind::Key, name};
                Key key{};
                if constexpr (std::is_same_v<Key, std::string>) {
                    key = name;
                } else if (!ParseJsonIntegerKey(name, key)) {
                    ThrowJsonBindError(itemPath, "expected a decimal integer member name");
                }
                Value item{};
                ReadJsonValue(value, item, itemPath);
                out.insert_or_assign(std::move(key), std::move(item));
            }
        } else if constexpr (JsonRecordType<T>) {
            ReadJsonRecord(json, out, path);
        } else {
            static_assert(kUnsupported<T>, "no JSON binding for this type: declare it with QG_JSON_RECORD "
                                           "or define qg::JsonCodec<T> for it");
        }
    }
}

template <class T>
Json WriteJsonValue(const T& value) {
    if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else if constexpr (HasJsonCodec<T>) {
        return JsonCodec<T>::Write(value);
    } else if constexpr (IsOptional<T>::value) {
        return value ? WriteJsonValue(*value) : Json(nullptr);
    } else if constexpr (std::is_same_v<T, bool>) {
        return Json(value);
    } else if constexpr (std::is_enum_v<T>) {
        return Json(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (JsonInteger<T>) {
        return Json(value);
    } else if constexpr (std::is_same_v<T, float>) {
        return Json(FloatForJson(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        return Json(static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return Json(value);
    } else if constexpr (IsVector<T>::value) {
        Json result = Json::array();
        auto& items = result.get_ref<Json::array_t&>();
        items.reserve(value.size());
        for (const auto& item : value) {
            items.push_back(WriteJsonValue(static_cast<const typename T::value_type&>(item)));
        }
        return result;
    } else if constexpr (IsMap<T>::value) {
        using Key = typename T::key_type;
        static_assert(std::is_same_v<Key, std::string> || JsonInteger<Key>, "JSON maps have text or integer keys");
        Json result = Json::object();
        auto& members = result.get_ref<Json::object_t&>();
        members.reserve(value.size());
        for (const auto& [key, item] : value) {
            // Keys of a map are unique, so they are appended without a lookup.
            if constexpr (std::is_same_v<Key, std::string>) {
                members.emplace_back(key, WriteJsonValue(item));
            } else {
                members.emplace_back(std::to_string(key), WriteJsonValue(item));
            }
        }
        return result;
    } else if constexpr (JsonRecordType<T>) {
        Json result = Json::object();
        auto& members = result.get_ref<Json::object_t&>();
        members.reserve(JsonRecordInfo<T>::count);
        std::apply(
            [&](const auto&... field) {
                (members.emplace_back(std::string(field.name), WriteJsonValue(value.*(field.member))), ...);
            },
            JsonRecordInfo<T>::fields);
        return result;
    } else {
        static_assert(kUnsupported<T>, "no JSON binding for this type: declare it with QG_JSON_RECORD "
                                       "or define qg::JsonCodec<T> for it");
    }
}

} // namespace detail

// Binds a tree to T. Throws JsonBindError when a value does not fit.
template <class T>
T FromJson(const Json& json) {
    T out{};
    detail::ReadJsonValue(json, out, detail::JsonPath{});
    return out;
}

// Parses and binds a whole text. Throws JsonBindError when the text is not JSON, nests deeper
// than kMaxJsonDepth, or a value does not fit.
template <class T>
T ParseJsonOrThrow(std::string_view text) {
    Json tree;
    std::string error;
    if (!detail::ParseJsonTree(text, tree, error)) {
        throw JsonBindError("$", error);
    }
    T out{};
    detail::ReadJsonValue(tree, out, detail::JsonPath{});
    return out;
}

// Parses a whole text and binds only the members of its top-level object named in `keep` (the
// record's other fields keep their defaults). Throws as ParseJsonOrThrow does.
template <class T>
T ParseJsonMembersOrThrow(std::string_view text, std::initializer_list<std::string_view> keep) {
    Json tree;
    std::string error;
    if (!detail::ParseJsonTreeKeeping(text, keep, tree, error)) {
        throw JsonBindError("$", error);
    }
    T out{};
    detail::ReadJsonValue(tree, out, detail::JsonPath{});
    return out;
}

// Parses and binds a whole text; empty, with one warning logged, when the text is not JSON or
// any value does not fit. A document that is just `null` gives a default-constructed T.
template <class T>
std::optional<T> ParseJson(std::string_view text) {
    try {
        return ParseJsonOrThrow<T>(text);
    } catch (const std::exception& e) {
        detail::WarnJsonParse(e.what());
        return std::nullopt;
    }
}

template <class T>
Json ToJson(const T& value) {
    return detail::WriteJsonValue(value);
}

// Compact (`{"a":1,"b":"x"}`) or indented by two spaces. Invalid UTF-8 in texts is written
// as U+FFFD.
template <class T>
std::string WriteJson(const T& value, bool indented = false) {
    return detail::DumpJson(detail::WriteJsonValue(value), indented);
}

} // namespace qg

// Field list of a record, at namespace scope after the struct, in the struct's namespace (or
// the global one). Up to 256 fields.
#define QG_JSON_RECORD(Type, ...)                                                                  \
    constexpr auto QgJsonRecordFields(const Type*) {                                               \
        return std::make_tuple(QG_JSON_DETAIL_FIELDS(Type, __VA_ARGS__));                          \
    }

#define QG_JSON_DETAIL_FIELDS(Type, ...)                                                           \
    __VA_OPT__(QG_JSON_DETAIL_EXPAND(QG_JSON_DETAIL_FIELDS_STEP(Type, __VA_ARGS__)))
#define QG_JSON_DETAIL_FIELDS_STEP(Type, field, ...)                                               \
    ::qg::detail::MakeJsonField(#field, &Type::field)                                              \
        __VA_OPT__(, QG_JSON_DETAIL_FIELDS_AGAIN QG_JSON_DETAIL_PARENS(Type, __VA_ARGS__))
#define QG_JSON_DETAIL_FIELDS_AGAIN() QG_JSON_DETAIL_FIELDS_STEP
#define QG_JSON_DETAIL_PARENS ()
// Each level rescans four times the one below it: 4^4 = 256 fields.
#define QG_JSON_DETAIL_EXPAND(...) QG_JSON_DETAIL_EXPAND4(QG_JSON_DETAIL_EXPAND4(QG_JSON_DETAIL_EXPAND4(QG_JSON_DETAIL_EXPAND4(__VA_ARGS__))))
#define QG_JSON_DETAIL_EXPAND4(...) QG_JSON_DETAIL_EXPAND3(QG_JSON_DETAIL_EXPAND3(QG_JSON_DETAIL_EXPAND3(QG_JSON_DETAIL_EXPAND3(__VA_ARGS__))))
#define QG_JSON_DETAIL_EXPAND3(...) QG_JSON_DETAIL_EXPAND2(QG_JSON_DETAIL_EXPAND2(QG_JSON_DETAIL_EXPAND2(QG_JSON_DETAIL_EXPAND2(__VA_ARGS__))))
#define QG_JSON_DETAIL_EXPAND2(...) QG_JSON_DETAIL_EXPAND1(QG_JSON_DETAIL_EXPAND1(QG_JSON_DETAIL_EXPAND1(QG_JSON_DETAIL_EXPAND1(__VA_ARGS__))))
#define QG_JSON_DETAIL_EXPAND1(...) __VA_ARGS__
