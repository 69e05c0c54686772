/*
 * Checks a web address and hands it to the desktop to open. OpenUrl first asks IsOpenableUrl, then
 * calls the replacement opener if one is set, or else Launch, which spawns xdg-open and sees that
 * it is reaped. The opener is the only shared state, and a mutex guards it.
 */
#include "platform/device/Application.h"

#include "platform/core/Log.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

extern char** environ;

namespace qg {
namespace {

std::mutex& OpenerMutex() {
    static std::mutex m;
    return m;
}
Application::UrlOpener& Opener() {
    static Application::UrlOpener opener;
    return opener;
}

// Unlike std::isalpha, these ignore the locale and accept negative char values, which match no
// range.
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// RFC 3986: unreserved, reserved and '%' (escapes). Everything else must be percent-encoded.
bool IsUrlChar(char c) {
    if (IsAlpha(c) || IsDigit(c)) return true;
    switch (c) {
    case '-': case '.': case '_': case '~':
    case ':': case '/': case '?': case '#': case '[': case ']': case '@':
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
    case '%':
        return true;
    default:
        return false;
    }
}

std::string LowerScheme(std::string_view url) {
    std::string scheme;
    for (char c : url) {
        if (c == ':') return scheme;
        if (!(IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.')) return {};
        scheme.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return {};
}

// Starts xdg-open with the URL as its one argument; reaps it on a thread of its own.
bool Launch(const std::string& url) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    if (posix_spawnattr_init(&attr) != 0) {
        // This early return misses the shared clean-up below, so the first object is released
        // here.
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Closes every descriptor from 3 up in the child, so the launcher and the browser do not
    // inherit the game's files and sockets. The call needs glibc 2.34.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    // Blocked and ignored signals carry over into a new program. The child therefore starts with
    // nothing blocked and with default handling of SIGPIPE and SIGCHLD, whatever the game has set.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
    flags |= POSIX_SPAWN_SETSID;
#endif
    // The mask and the default set take effect only because these flags name them.
    posix_spawnattr_setflags(&attr, flags);

    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    // The result is the error number itself, not -1 with errno. The program is looked up in PATH.
    int err = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        Log::Warn(std::string("could not open the URL: cannot start xdg-open: ") + std::strerror(err));
        return false;
    }
    try {
        // The pid is captured by value because the detached thread can outlive this call.
        std::thread([pid] {
            int status = 0;
            // A signal can interrupt the wait, so it is repeated. On another failure status stays
            // 0, which reads as a normal exit and logs nothing.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
                Log::Warn("xdg-open ended with status " + std::to_string(WEXITSTATUS(status)));
        }).detach();
    } catch (const std::exception& e) {
        // Without a thread the child is reaped here, which waits for the launcher.
        Log::Warn(std::string("no thread to wait for xdg-open: ") + e.what());
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return true;
}

} // namespace

bool Application::IsOpenableUrl(std::string_view url) {
    std::string scheme = LowerScheme(url);
    if (scheme != "http" && scheme != "https") {
        Log::Warn(scheme.empty() ? std::string("URL refused: no scheme") : "URL refused: scheme \"" + scheme + "\" is not http(s)");
        return false;
    }
    std::string_view rest = url.substr(scheme.size() + 1);
    if (!rest.starts_with("//") || rest.size() == 2 || rest[2] == '/' || rest[2] == '?' || rest[2] == '#') {
        Log::Warn("URL refused: no host");
        return false;
    }
    for (char c : url) {
        if (!IsUrlChar(c)) {
            Log::Warn("URL refused: it holds a character that must be percent-encoded");
            return false;
        }
    }
    return true;
}

bool Application::OpenUrl(std::string_view url) {
    if (!IsOpenableUrl(url)) return false;
    std::string text(url);
    UrlOpener opener;
    {
        // The opener is copied under the lock and called after it is released, so it may itself
        // call SetUrlOpenerForTests without a deadlock.
        std::lock_guard lock(OpenerMutex());
        opener = Opener();
    }
    if (opener) return opener(text);
    return Launch(text);
}

void Application::SetUrlOpenerForTests(UrlOpener opener) {
    std::lock_guard lock(OpenerMutex());
    Opener() = std::move(opener);
}

} // namespace qg
