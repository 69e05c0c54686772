/*
 * Text, time, picture and screen helpers shared by the whole program. Most are stateless and
 * answer a bad input with a fallback value rather than an error. Localized text flows from a key
 * through GetConfigLanStr into FormatOneArgument, which fills in one value. Time texts pass
 * through ParseLocalTime before being compared on the local clock. The click bounce keeps state
 * between calls: bounces_ remembers each rect's resting size while its animation runs. Screen
 * positions go from an image to output pixels and then into a parent's local space.
 */
#include "app/ToolUtil.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/LanguageManager.h"
#include "app/Rounding.h"
#include "app/Utf8.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/device/Application.h"
#include "platform/render/Renderer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/storage/DateTimeText.h"
#include "platform/tween/Ease.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/TweenShortcuts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace {

// Lower case of the letters of the Latin, Latin-1, Greek and Cyrillic blocks.
std::uint32_t ToLower(std::uint32_t cp) {
    if (cp >= 'A' && cp <= 'Z') return cp + 0x20;
    // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 0x20;
    // 0x3A2 is an unassigned position in the Greek capitals.
    if (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) return cp + 0x20;
    if (cp >= 0x410 && cp <= 0x42F) return cp + 0x20;
    // This row of Cyrillic lies further from its small letters: 0x401 becomes 0x451.
    if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;
    return cp;
}

// The code points of UTF-8 text, lower-cased; a stray byte counts as itself.
std::map<std::uint32_t, int> LowerCaseCounts(std::string_view text) {
    std::map<std::uint32_t, int> counts;
    std::size_t i = 0;
    while (i < text.size()) {
        auto [cp, length] = Utf8::Decode(text, i);
        ++counts[ToLower(cp)];
        // Decode gives a length of at least 1, even for a broken byte, so the walk always ends.
        i += length;
    }
    return counts;
}

// Tries a local date with time, then the round-trip form, then a bare date. The first reading that
// succeeds wins, and the result is empty when all three fail.
std::optional<qg::DateTimeText::TimePoint> ParseLocalTime(std::string_view text) {
    if (auto t = qg::DateTimeText::ParseLocalDateTime(text)) return t;
    if (auto t = qg::DateTimeText::ParseRoundTrip(text)) return t;
    return qg::DateTimeText::ParseLocalDate(text);
}

// Code points of UTF-8 text (continuation bytes do not count).
std::size_t CodePointCount(std::string_view text) {
    // A byte of the form 10xxxxxx continues a character, so the two bytes C3 A9 count as one.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A composite format with one argument: "{0}", "{0,8}" (right-aligned in 8 characters),
// "{0,-8}" (left-aligned), "{0:...}" (the format part is not applied to a text), "{{" and "}}"
// for braces. Nothing for a malformed format or one that asks for another argument.
std::optional<std::string> FormatOneArgument(std::string_view format, std::string_view value) {
    // Bounds the padding a format can ask for. The check runs after each digit, so the number
    // stays near ten times this limit at most and cannot overflow.
    constexpr long kWidthLimit = 1000000;
    std::string out;
    std::size_t i = 0;
    auto skipSpaces = [&] {
        while (i < format.size() && format[i] == ' ') ++i;
    };
    auto readNumber = [&](long& number) {
        std::size_t start = i;
        number = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            number = number * 10 + (format[i] - '0');
            if (number > kWidthLimit) return false;
            ++i;
        }
        // False when no digit was read, which makes "{}" and "{0,}" malformed.
        return i > start;
    };
    while (i < format.size()) {
        char c = format[i];
        if (c == '}') {
            if (i + 1 < format.size() && format[i + 1] == '}') {
                out += '}';
                i += 2;
                continue;
            }
            // A closing brace that neither ends a place-holder nor is doubled makes the whole
            // format malformed.
            return std::nullopt;
        }
        if (c != '{') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        ++i;
        long index = 0;
        if (!readNumber(index) || index != 0) return std::nullopt;
        skipSpaces();
        long width = 0;
        bool leftAligned = false;
        if (i < format.size() && format[i] == ',') {
            ++i;
            skipSpaces();
            if (i < format.size() && format[i] == '-') {
                leftAligned = true;
                ++i;
            }
            if (!readNumber(width)) return std::nullopt;
            skipSpaces();
        }
        // Skips to the closing brace, so "{0:N2}" gives the same as "{0}".
        if (i < format.size() && format[i] == ':') {
            while (i < format.size() && format[i] != '}') ++i;
        }
        // The text ended inside a place-holder, or something unexpected follows the number.
        if (i >= format.size() || format[i] != '}') return std::nullopt;
        ++i;
        std::size_t length = CodePointCount(value);
        // Both sides are unsigned, so they are compared before subtracting. Width 8 with "42"
        // gives 6 spaces; a value longer than the width is kept whole.
        std::string padding(static_cast<std::size_t>(width) > length ? static_cast<std::size_t>(width) - length : 0, ' ');
        if (!leftAligned) out += padding;
        out += value;
        if (leftAligned) out += padding;
    }
    return out;
}

} // namespace

std::string ToolUtil::GetConfigLanStr(const std::string& key) {
    if (key.empty()) return key;
    // Without a language manager the key itself is shown.
    LanguageManager* language = LanguageManager::Instance().Get();
    return language ? language->GetText(key) : key;
}

std::string ToolUtil::GetConfigLanStr(const std::string& key, std::string_view value) {
    const std::string text = GetConfigLanStr(key);
    // A text without a place-holder would format successfully and silently drop the value, so "{0"
    // is looked for first.
    if (text.find("{0") != std::string::npos)
        if (std::optional<std::string> shown = FormatOneArgument(text, value)) return *shown;
    // A text equal to its key is what a missing translation gives, so no warning is written for
    // it.
    if (text != key) qg::Log::Warn("text of '" + key + "' has no usable {0}; the key's format is used");
    if (std::optional<std::string> shown = FormatOneArgument(key, value)) return *shown;
    // Reached when the key is malformed as a format too: "Level {1}" and 12 give "Level {1}12".
    return key + std::string(value);
}

bool ToolUtil::IsOverTime(const std::string& saveTime) {
    if (saveTime.empty()) return false;
    std::optional<qg::DateTimeText::TimePoint> saved = ParseLocalTime(saveTime);
    if (!saved) return true;
    // Local clock against local clock, as the time was written.
    auto now = qg::Time::UtcNow();
    // Each moment gets the offset valid at that moment, so the difference is one of wall clocks.
    // From 10:00 to 09:00 the next day is 23 hours, even if the clocks were changed in between.
    auto nowLocal = now + std::chrono::seconds(qg::Time::UtcOffsetSecondsAt(now));
    auto savedLocal = *saved + std::chrono::seconds(qg::Time::UtcOffsetSecondsAt(*saved));
    double hours = std::chrono::duration<double, std::ratio<3600>>(nowLocal - savedLocal).count();
    // A saved time in the future gives a negative number and so counts as not over.
    return hours >= 23;
}

bool ToolUtil::ContainsAllCharacters(std::string_view source, std::string_view target) {
    if (target.empty()) return true;
    std::map<std::uint32_t, int> have = LowerCaseCounts(source);
    for (auto& [cp, needed] : LowerCaseCounts(target)) {
        auto it = have.find(cp);
        // One character that is too rare decides it: "ab" does not cover "aab", because it holds
        // one "a" where two are needed.
        if (it == have.end() || it->second < needed) return false;
    }
    return true;
}

std::string ToolUtil::GetDYY() { return GetConfigLanStr("DYY"); }

std::string ToolUtil::ShowDYY(std::string_view value) {
    std::string format = GetDYY();
    // An empty format is a valid one that yields an empty text, so the value would vanish without
    // this check.
    if (format.empty()) return std::string(value);
    if (std::optional<std::string> text = FormatOneArgument(format, value)) return *text;
    qg::Log::Warn("ToolUtil: the money format \"" + format + "\" is not a format of one value");
    return std::string(value);
}

std::string ToolUtil::GetSpriteUrl(const std::string& key) {
    const std::shared_ptr<GameConfig>& config = GameConst::gameConfig();
    if (!config) return {};
    auto it = config->tpDic.find(key);
    return it == config->tpDic.end() ? std::string() : it->second;
}

qg::Texture ToolUtil::GetLoadSprite(const std::string& key) {
    auto it = GameDataManager::tpDic().find(key);
    // An entry may exist while its texture is not valid; it is treated like a missing one.
    if (it == GameDataManager::tpDic().end() || !it->second.Valid()) return {};
    return it->second;
}

double ToolUtil::GetRandomNumber(double min, double max) {
    std::mt19937_64 generator{std::random_device{}()};
    double unit = std::uniform_real_distribution<double>(0.0, 1.0)(generator);
    if (unit >= 1.0) unit = std::nextafter(1.0, 0.0);  // the distribution may round up to 1
    // Rounding comes last, so max itself can be returned: 0.999 between 0 and 1 becomes 1.
    return Rounding::ToCents(min + (max - min) * unit);
}

void ToolUtil::OpenUrl(const std::string& url) { qg::Application::OpenUrl(url); }

void ToolUtil::SetBtnClickAni(qg::Image* btnImg) {
    if (!btnImg) {
        qg::Log::Warn("ToolUtil: no image to bounce");
        return;
    }
    qg::RectTransform* rect = btnImg->rectTransform();
    // Ended bounces and vanished rects are dropped first, so that a rect resized since its last
    // bounce has its size read afresh.
    std::erase_if(bounces_, [](const Bounce& b) { return !b.rect || !b.latest.IsActive(); });
    auto bounce = std::find_if(bounces_.begin(), bounces_.end(), [rect](const Bounce& b) { return b.rect == rect; });
    // A bounce that starts while another runs comes back to the size before the first one,
    // not to the stretched size of the moment. The size is the rect's size setting, so a rect
    // whose anchors are apart ends where it began too.
    qg::Vec2 rest = bounce != bounces_.end() ? bounce->rest : rect->sizeDelta();

    qg::SequenceRef sequence = qg::Tweens::Sequence();
    // Stored before the check, so a sequence that could not be made also replaces the previous one
    // here.
    _animationSeq = sequence;
    if (!sequence.Valid()) return;
    // With a resting height of 100, a click at height 130 still rises to 150 and returns to 100.
    sequence.Append(qg::DOSizeDelta(rect, {rest.x, rest.y + 50}, 0.2f).SetEase(qg::Ease::OutQuad));
    sequence.Append(qg::DOSizeDelta(rect, rest, 0.7f).SetEase(qg::Ease::OutElastic));
    // Held weakly, so that the callback does not keep its own sequence alive.
    std::weak_ptr<qg::TweenNode> self = sequence.Node();
    sequence.OnComplete([this, self] {
        // A newer bounce may have taken the field meanwhile; only the sequence still stored there
        // clears it.
        if (_animationSeq.Node() == self.lock()) _animationSeq = {};
    });
    // The iterator found above is still valid, since bounces_ has not changed since the search.
    if (bounce != bounces_.end()) {
        bounce->latest = sequence;
    } else {
        bounces_.push_back({qg::Ref<qg::RectTransform>(rect), rest, sequence});
    }
}

bool ToolUtil::IsWithinSameDay(const std::string& time) {
    std::optional<qg::DateTimeText::TimePoint> parsed = ParseLocalTime(time);
    if (!parsed) return true;
    // Calendar dates are compared, not elapsed time: 23:50 and 00:10 are different days though 20
    // minutes apart.
    return qg::DateTimeText::FormatLocalDate(*parsed) == qg::DateTimeText::FormatLocalDate(qg::Time::UtcNow());
}

qg::Vec2 ToolUtil::GetCanvasPos(qg::Image* img) {
    if (!img) {
        qg::Log::Warn("ToolUtil: no image to place on the screen");
        return {};
    }
    qg::Renderer* renderer = qg::Renderer::Current();
    if (!renderer) {
        qg::Log::Warn("ToolUtil: no screen to place an image on");
        return {};
    }
    return renderer->CanvasToPixel(img->transform()->position().xy());
}

qg::Vec2 ToolUtil::WordToCanvasPos(qg::Transform* parentTrans, qg::Vec2 screenPoint, qg::Canvas*) {
    qg::Renderer* renderer = qg::Renderer::Current();
    if (!parentTrans || !renderer) return {};
    qg::Affine2D world = parentTrans->WorldMatrix();
    // A zero determinant means the matrix has no inverse.
    if (world.a * world.d - world.b * world.c == 0) return {};
    // Pixels become canvas units first, then the parent's inverse matrix takes them into its local
    // space.
    return world.Inverse().Apply(renderer->PixelToCanvas(screenPoint));
}

qg::Vec2 ToolUtil::GetVector(qg::GameObject* go, qg::Transform* goParent) {
    qg::Image* image = go ? go->GetComponent<qg::Image>() : nullptr;
    if (!image) {
        qg::Log::Warn("ToolUtil: the object has no image to place");
        return {};
    }
    // The position goes by way of output pixels, because that is what WordToCanvasPos takes.
    return WordToCanvasPos(goParent, GetCanvasPos(image), image->gameObject()->GetComponentInParent<qg::Canvas>());
}
