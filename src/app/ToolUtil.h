#pragma once
#include "app/Singleton.h"
#include "platform/core/Math.h"
#include "platform/core/Random.h"
#include "platform/render/Texture.h"
#include "platform/scene/Ref.h"
#include "platform/tween/SequenceRef.h"

#include <charconv>
#include <concepts>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qg {
class Canvas;
class GameObject;
class Image;
class RectTransform;
class Transform;
} // namespace qg

// Small operations every subsystem uses.
class ToolUtil : public Singleton<ToolUtil> {
public:
    // The key's text in the current language; the key itself when there is none (an empty
    // key is returned as it is).
    static std::string GetConfigLanStr(const std::string& key);
    // The key's text with its place-holder {0} replaced by `value` ("Level {0}" and 12 give
    // "Level 12" or "Niveau 12"); when the text is malformed or has no {0}, the key's own
    // format is used instead.
    static std::string GetConfigLanStr(const std::string& key, std::string_view value);

    // Diagnostics of the game's own code: they write nothing.
    template <class... Args>
    static void Log(const Args&...) {}
    template <class... Args>
    static void LogWarning(const Args&...) {}
    template <class... Args>
    static void LogError(const Args&...) {}

    // Whether 23 hours or more have passed since a local time "yyyy-MM-dd HH:mm:ss": false for
    // an empty text, true for a text that is no time.
    static bool IsOverTime(const std::string& saveTime);

    // Whether the source holds every character of the target at least as often as the
    // target does, both lower-cased; an empty target gives true.
    static bool ContainsAllCharacters(std::string_view source, std::string_view target);

    // Shuffles the list in place (Fisher-Yates from the end): while n > 1, k = a uniform
    // integer in [0, n) from the generator, n = n - 1, swap items n and k. A list of n items
    // draws n - 1 numbers; an empty or one-item list draws none.
    template <class T, std::uniform_random_bit_generator Generator>
    static void Shuffle(std::vector<T>& list, Generator& generator) {
        std::size_t n = list.size();
        while (n > 1) {
            std::size_t k = std::uniform_int_distribution<std::size_t>(0, n - 1)(generator);
            --n;
            using std::swap;
            swap(list[n], list[k]);
        }
    }
    // The same with the game's random numbers (qg::Random::Range).
    template <class T>
    static void Shuffle(std::vector<T>& list, const qg::Random&) {
        int n = static_cast<int>(list.size());
        while (n > 1) {
            int k = qg::Random::Range(0, n);
            --n;
            using std::swap;
            swap(list[static_cast<std::size_t>(n)], list[static_cast<std::size_t>(k)]);
        }
    }

    // The text of the key "DYY" (the money format).
    static std::string GetDYY();
    // The value shown in the money format: the format with {0} replaced by the value's text
    // ({{ and }} stand for braces, {0,width} pads, a ":format" part is not applied); the
    // value's text alone when the format is empty, or when it is malformed or asks for an
    // argument other than {0} (with a warning).
    static std::string ShowDYY(std::string_view value);
    static std::string ShowDYY(const std::string& value) { return ShowDYY(std::string_view(value)); }
    static std::string ShowDYY(const char* value) { return ShowDYY(std::string_view(value ? value : "")); }
    static std::string ShowDYY(bool value) { return ShowDYY(std::string_view(value ? "True" : "False")); }
    static std::string ShowDYY(char value) { return ShowDYY(std::string_view(&value, 1)); }
    // Numbers in their shortest exact form ("1.5", "42").
    template <class Number>
        requires(std::is_arithmetic_v<Number> && !std::is_same_v<Number, bool> && !std::is_same_v<Number, char>)
    static std::string ShowDYY(Number value) {
        char buffer[64];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return ShowDYY(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
    }

    // The URL under the key in the configuration's tpDic; "" when there is none.
    static std::string GetSpriteUrl(const std::string& key);
    // The picture under the key in GameDataManager::tpDic(); a null texture when there is none.
    static qg::Texture GetLoadSprite(const std::string& key);
    // min + (max - min) * a uniform number in [0, 1) from a freshly seeded generator, rounded
    // to 2 decimals with halves to even.
    static double GetRandomNumber(double min, double max);

    // Opens a web page in the player's browser (http and https only; anything else is refused
    // with a warning).
    void OpenUrl(const std::string& url);

    // The click bounce of a button's image: its rect's size grows 50 units taller in 0.2 s
    // (out-quad) and comes back in 0.7 s (out-elastic). A second bounce while one runs starts
    // another sequence alongside and comes back to the same resting size.
    void SetBtnClickAni(qg::Image* btnImg);
    // The running bounce's sequence; empty once it has completed.
    qg::SequenceRef _animationSeq;

    // Whether a time text falls on today's local date; true for a text that is no time.
    bool IsWithinSameDay(const std::string& time);

    // Where the image's position lies on the screen, in output pixels (origin top-left, y
    // down); (0, 0) without an image or a renderer.
    qg::Vec2 GetCanvasPos(qg::Image* img);
    // A screen point (output pixels) in the local space of parentTrans's rect; (0, 0) when it
    // cannot be converted (no transform, no renderer, a transform scaled to nothing). Every
    // canvas is drawn through the one renderer, so the canvas adds nothing to the conversion.
    qg::Vec2 WordToCanvasPos(qg::Transform* parentTrans, qg::Vec2 screenPoint, qg::Canvas* canvas);
    // Where go's image lies, in goParent's local space; (0, 0) when go has no image.
    qg::Vec2 GetVector(qg::GameObject* go, qg::Transform* goParent);

private:
    friend class Singleton<ToolUtil>;
    ToolUtil() = default;

    // A rect being bounced and the size it comes back to, while its latest bounce runs.
    struct Bounce {
        qg::Ref<qg::RectTransform> rect;
        qg::Vec2 rest;
        qg::SequenceRef latest;
    };
    std::vector<Bounce> bounces_;
};
