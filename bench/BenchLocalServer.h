#pragma once
// The local game server for a benchmark program: one per program, on a free port, with its
// media generated once into a temporary folder that is removed at exit.
#include "content-server/ContentServer.h"
#include "platform/device/AppSettings.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace benchsupport {

class LocalServer {
public:
    // `program` names the benchmark (the app settings' program name and the folder's prefix).
    static LocalServer& Get(const char* program) {
        static LocalServer server(program);
        return server;
    }
    qg::ContentServer* server() { return server_ && server_->IsRunning() ? server_.get() : nullptr; }

    ~LocalServer() {
        server_.reset();
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

private:
    explicit LocalServer(const char* program) {
        const char* argv[] = {program};
        qg::AppSettings::Load(1, argv);  // the server reads the request key and the resources
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string("qg-") + program + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) return;
        dir_ = pattern;
        qg::ContentServer::Options options;
        options.port = 0;
        options.dataDir = dir_;
        server_ = std::make_unique<qg::ContentServer>(options);
        if (!server_->Start()) server_.reset();
    }

    std::filesystem::path dir_;
    std::unique_ptr<qg::ContentServer> server_;
};

} // namespace benchsupport
