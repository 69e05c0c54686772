/*
 * Supplies the non-template half of JSON record binding: turning text into a tree, matching member
 * names, building error messages and writing trees out. A parse first checks nesting depth, then
 * builds the tree, which the header's templates walk to fill fields. Failures there go through the
 * two throw functions, which render the current path and raise a JsonBindError. Parse failures
 * come back instead as false plus a reason, and the header's callers throw or log that. The
 * functions share no mutable state.
 */
#include "platform/storage/JsonRecord.h"

#include "platform/core/Log.h"
#include "platform/storage/DateTimeText.h"


namespace qg {

// The base is built before path_, so the message copies the path before it is moved from.
JsonBindError::JsonBindError(std::string path, const std::string& reason)
    : std::runtime_error(path + ": " + reason), path_(std::move(path)) {}

bool JsonCodec<std::chrono::system_clock::time_point>::Read(const Json& value,
                                                           std::chrono::system_clock::time_point& out) {
    // The type check must come first, because get_ref throws on a value that is not a string. A
    // false return leaves out untouched, and ReadJsonValue reports it as a mismatch.
    if (!value.is_string()) {
        return false;
    }
    auto t = DateTimeText::ParseRoundTrip(value.get_ref<const std::string&>());
    if (!t) {
        return false;
    }
    out = *t;
    return true;
}

Json JsonCodec<std::chrono::system_clock::time_point>::Write(std::chrono::system_clock::time_point value) {
    return Json(DateTimeText::FormatRoundTrip(value));
}

namespace detail {
namespace {

// Leaves bytes outside A-Z alone, so UTF-8 sequences compare byte for byte, whatever the locale.
char FoldAscii(char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

std::string Describe(const Json& found) {
    std::string text = found.type_name();
    // Numbers and booleans are short and say what went wrong; texts and trees are not shown.
    if (found.is_number() || found.is_boolean()) {
        text += ' ';
        text += found.dump();
    }
    return text;
}

} // namespace

// Follows parent links from the failing value up to the root, then prints them in reverse. The
// nodes live in the stack frames of the running binder, so the text has to be made before an
// exception unwinds them.
std::string JsonPath::ToString() const {
    std::vector<const JsonPath*> chain;
    for (const JsonPath* p = this; p != nullptr; p = p->parent) {
        chain.push_back(p);
    }
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const JsonPath& p = **it;
        switch (p.kind) {
        case Kind::Root:
            out += '$';
            break;
        case Kind::Member:
            out += '.';
            out += p.name;
            break;
        case Kind::Index:
            out += '[';
            out += std::to_string(p.index);
            out += ']';
            break;
        case Kind::Key:
            out += "[\"";
            out += p.name;
            out += "\"]";
            break;
        }
    }
    return out;
}

void ThrowJsonMismatch(const JsonPath& path, std::string_view expected, const Json& found) {
    std::string reason = "expected ";
    reason += expected;
    reason += ", found ";
    reason += Describe(found);
    throw JsonBindError(path.ToString(), reason);
}

void ThrowJsonBindError(const JsonPath& path, const std::string& reason) {
    throw JsonBindError(path.ToString(), reason);
}

double FloatForJson(float value) {
    if (!std::isfinite(value)) {
        return static_cast<double>(value);
    }
    char buf[32];
    // Passing the float itself gives its shortest digits: 0.3f yields "0.3", while widening first
    // would yield 0.30000001192092896. No terminator is written, so the read back stops at
    // written.ptr.
    const auto written = std::to_chars(buf, buf + sizeof buf, value);
    double shortest = 0;
    const auto read = std::from_chars(buf, written.ptr, shortest);
    // The shortest text of the float, read as a double, is what the double is written as.
    if (written.ec == std::errc{} && read.ec == std::errc{} && static_cast<float>(shortest) == value) {
        return shortest;
    }
    return static_cast<double>(value);
}

// Returns count when nothing matches. ReadJsonRecord calls it only after the exact search fails.
std::size_t FindJsonFieldIgnoringCase(const std::string_view* names, std::size_t count, std::string_view key) {
    for (std::size_t i = 0; i < count; ++i) {
        if (EqualsIgnoringCase(names[i], key)) {
            return i;
        }
    }
    return count;
}

bool ParseJsonTree(std::string_view text, Json& out, std::string& error) {
    if (!JsonDepthWithin(text)) {
        error = "nested more than " + std::to_string(kMaxJsonDepth) + " levels deep";
        return false;
    }
    try {
        // A failed parse throws before the assignment, so out keeps its old value.
        out = Json::parse(text.begin(), text.end());
        return true;
    } catch (const Json::exception& e) {
        error = std::string("not valid JSON: ") + e.what();
        return false;
    }
}

bool ParseJsonTreeKeeping(std::string_view text, std::initializer_list<std::string_view> keep, Json& out,
                          std::string& error) {
    if (!JsonDepthWithin(text)) {
        error = "nested more than " + std::to_string(kMaxJsonDepth) + " levels deep";
        return false;
    }
    // Called with the key of each member of the top-level object (depth 1); false drops the
    // member, whose value is then parsed but not built.
    Json::parser_callback_t keepMember = [&keep](int depth, Json::parse_event_t event, Json& parsed) {
        // Deeper keys pass, so a kept member keeps its whole subtree. With keep {"id"},
        // {"ID":{"x":1},"y":2} loses only "y".
        if (depth != 1 || event != Json::parse_event_t::key || !parsed.is_string()) return true;
        const std::string& key = parsed.get_ref<const std::string&>();
        for (std::string_view wanted : keep)
            if (EqualsIgnoringCase(key, wanted)) return true;  // as records match their fields
        return false;
    };
    try {
        out = Json::parse(text.begin(), text.end(), keepMember);
        return true;
    } catch (const Json::exception& e) {
        error = std::string("not valid JSON: ") + e.what();
        return false;
    }
}

void WarnJsonParse(const std::string& reason) {
    Log::Warn("JSON text not read: " + reason);
}

std::string DumpJson(const Json& json, bool indented) {
    // An indent of -1 gives one line, and false leaves non-ASCII text unescaped. The default error
    // handler would throw on invalid UTF-8.
    return json.dump(indented ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

} // namespace detail
} // namespace qg
