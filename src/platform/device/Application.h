#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace qg {

// What the game asks of the desktop it runs on.
class Application {
public:
    Application() = delete;

    // Opens a web page in the player's browser. Only http and https URLs with a host are
    // accepted (the scheme in any case), made of the characters a URL may hold (no spaces,
    // quotes, control or non-ASCII bytes: those must be percent-encoded); anything else is
    // refused with a warning and nothing is launched. Such a URL can never begin with '-', so
    // it cannot be taken for an option. The URL is handed to `xdg-open` as the single argument
    // of an argument vector (no shell is involved), in a session of its own with stdin on
    // /dev/null; the launcher is reaped by a thread of its own, so no zombie remains.
    // Returns whether the launcher was started (not whether a browser showed the page).
    static bool OpenUrl(std::string_view url);

    // Whether OpenUrl would accept `url`; a reason is logged when not.
    static bool IsOpenableUrl(std::string_view url);

    // For tests: accepted URLs go to `opener` (its answer is OpenUrl's) instead of a browser.
    // An empty function launches again.
    using UrlOpener = std::function<bool(const std::string&)>;
    static void SetUrlOpenerForTests(UrlOpener opener);
};

} // namespace qg
