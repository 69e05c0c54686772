// quenby-content-server: the game's servers on this machine (configuration, device binding,
// photo API and media), on 127.0.0.1. Stops on SIGINT, SIGTERM or SIGHUP.
#include "content-server/ContentServer.h"

#include "platform/core/Log.h"
#include "platform/device/AppSettings.h"

#include <csignal>
#include <cstdio>
#include <optional>
#include <pthread.h>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: quenby-content-server [--port N] [--data DIR] [--config FILE]\n"
    "                             [--delay MS] [--fail] [--garbage] [--hang] [--dribble MS] [--wrong-key]\n"
    "                             [--only PATH] [--request_key=KEY]\n"
    "  --port N        port on 127.0.0.1 (default 8640; 0 picks a free one)\n"
    "  --data DIR      folder of the generated media and the log\n"
    "                  (default $XDG_DATA_HOME/quenby-content-server)\n"
    "  --config FILE   configuration to serve (default: the built-in Config/gameConfig.json)\n"
    "misbehaviour, for trying the game's error handling (on every path, or only on --only PATH;\n"
    "a PATH ending in '/' covers everything under it, e.g. /media/):\n"
    "  --delay MS      answer MS milliseconds late\n"
    "  --fail          answer HTTP 500\n"
    "  --garbage       answer bytes that are neither Base64 nor JSON\n"
    "  --hang          send the headers, then nothing, never the end of the body\n"
    "  --dribble MS    like --hang, but one byte of the real body every MS milliseconds\n"
    "  --wrong-key     encrypt replies with another key\n"
    "The request key is the app setting request_key (QUENBY_REQUEST_KEY, --request_key=...).\n";

// Takes the whole text or nothing: for "80x" stoi stops after 2 of 3 characters, which gives
// nullopt. Empty, non-numeric and out-of-range texts make stoi throw and end the same way.
std::optional<int> ParseInt(const std::string& text) {
    try {
        std::size_t used = 0;
        int value = std::stoi(text, &used);
        if (used == text.size()) return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

} // namespace

// Reads the options, starts the server and then sleeps until a signal arrives. Exit codes: 0 after
// --help or a stop by signal, 1 when the server does not start, 2 for a bad argument.
int main(int argc, char** argv) {
    // The loop below rejects every argument it does not know, so the list returned here must no
    // longer hold settings such as --request_key.
    std::vector<std::string> args = qg::AppSettings::Load(argc, argv);
    qg::ContentServer::Options options;
    options.logRequests = true;
    qg::ContentServer::Misbehaviour misbehaviour;
    bool misbehave = false;
    std::string only;

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Splits at the first '=', so "--data=/tmp/a=b" gives the value "/tmp/a=b".
        if (auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // Prefers the value after '='; otherwise it uses up the next argument by advancing i, so
        // the loop does not read that one as an option.
        auto takeValue = [&]() -> std::optional<std::string> {
            if (value) return value;
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        auto takeInt = [&]() -> std::optional<int> {
            std::optional<std::string> text = takeValue();
            return text ? ParseInt(*text) : std::nullopt;
        };
        bool ok = true;
        if (name == "--help" || name == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (name == "--port") {
            std::optional<int> port = takeInt();
            // A missing or unreadable number leaves port empty, and the && then stops before it is
            // dereferenced.
            ok = port && *port >= 0 && *port <= 65535;
            if (ok) options.port = *port;
        } else if (name == "--data") {
            std::optional<std::string> dir = takeValue();
            ok = dir && !dir->empty();
            if (ok) options.dataDir = *dir;
        } else if (name == "--config") {
            std::optional<std::string> file = takeValue();
            ok = file && !file->empty();
            if (ok) options.configFile = *file;
        } else if (name == "--delay") {
            std::optional<int> ms = takeInt();
            ok = ms && *ms >= 0;
            if (ok) misbehaviour.delayMs = *ms;
        } else if (name == "--dribble") {
            std::optional<int> ms = takeInt();
            ok = ms && *ms > 0;
            if (ok) {
                // Dribbling is a variant of the hang fault, so it sets both fields. There is one
                // fault field and the last option wins: "--fail --hang" hangs. The delay is kept
                // separately and combines with any fault.
                misbehaviour.fault = qg::ContentServer::Fault::Hang;
                misbehaviour.dribbleMs = *ms;
            }
        } else if (name == "--fail" && !value) {
            misbehaviour.fault = qg::ContentServer::Fault::Status500;
        } else if (name == "--garbage" && !value) {
            misbehaviour.fault = qg::ContentServer::Fault::Garbage;
        } else if (name == "--hang" && !value) {
            misbehaviour.fault = qg::ContentServer::Fault::Hang;
        } else if (name == "--wrong-key" && !value) {
            misbehaviour.fault = qg::ContentServer::Fault::WrongKey;
        } else if (name == "--only") {
            std::optional<std::string> path = takeValue();
            ok = path && path->starts_with("/");
            if (ok) only = *path;
        } else {
            ok = false;
        }
        if (!ok) {
            // After a separate value, i already stands on that value, so "--port abc" names abc
            // here.
            std::fprintf(stderr, "quenby-content-server: bad argument %s\n%s", args[i].c_str(), kUsage);
            return 2;
        }
        // Compares name, from which any "=value" has been cut. --only is left out, as a path alone
        // causes no fault.
        misbehave = misbehave || name == "--delay" || name == "--dribble" || name == "--fail" || name == "--garbage" ||
                    name == "--hang" || name == "--wrong-key";
    }

    // Every thread started from here on leaves these signals to the wait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // sigwait needs the signals blocked, or their default action would end the process without
    // Stop. New threads inherit the mask, hence this comes before the server is created. A signal
    // during start-up stays pending and ends the wait at once.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Otherwise a client that closes its connection during a reply could end the whole process;
    // with this the write fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);

    qg::ContentServer server(options);
    // The log lies in the data folder, which is asked of the server object, so the object has to
    // exist first.
    qg::Log::SetFile(server.DataDir() / "content-server.log");
    // Set before Start, so that the first request already meets the fault.
    if (misbehave) {
        if (only.empty()) server.SetMisbehaviour(misbehaviour);
        else server.SetMisbehaviour(only, misbehaviour);
    }
    if (!server.Start()) return 1;
    std::printf("quenby-content-server: %s (game API %s)\n", server.BaseUrl().c_str(), server.ApiUrl().c_str());
    // Into a pipe, stdout is fully buffered; without the flush a program that launched the server
    // would not see the address while it runs.
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    qg::Log::Info("content server: stopping on signal " + std::to_string(received));
    server.Stop();
    // Closed after Stop, so that messages logged while stopping still find the file open.
    qg::Log::CloseFile();
    return 0;
}
