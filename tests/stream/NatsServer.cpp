#include "NatsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace gn::test {

namespace {

using Clock = std::chrono::steady_clock;

// Whether something on 127.0.0.1:port accepts a connection and greets with INFO.
bool Greets(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    bool greeted = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        char text[4] = {};
        greeted = recv(fd, text, sizeof text, MSG_WAITALL) == 4 && std::string(text, 4) == "INFO";
    }
    close(fd);
    return greeted;
}

// Waits for the process, at most `limit`; true when it ended.
bool Reap(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (true) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

std::string NatsServerProgram() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/usr/sbin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / "nats-server";
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return "";
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gnstream-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    }
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) {
        std::filesystem::remove_all(path_, ignored);
    }
}

NatsServer::NatsServer(std::filesystem::path folder, std::string name, std::string extraConfig)
    : folder_(std::move(folder)), name_(std::move(name)), extraConfig_(std::move(extraConfig)) {
    std::filesystem::create_directories(folder_ / name_);
}

NatsServer::~NatsServer() {
    Stop();
}

void NatsServer::SetCluster(int clusterPort, const std::vector<int>& routePorts) {
    clusterPort_ = clusterPort;
    routePorts_ = routePorts;
}

std::string NatsServer::Url() const {
    return "nats://127.0.0.1:" + std::to_string(port_);
}

std::string NatsServer::Log() const {
    std::ifstream in(folder_ / name_ / "server.log");
    std::stringstream text;
    text << in.rdbuf();
    std::string log = text.str();
    return log.size() > 3000 ? log.substr(log.size() - 3000) : log;
}

void NatsServer::WriteConfig() const {
    const std::filesystem::path home = folder_ / name_;
    std::ofstream config(home / "server.conf");
    config << "server_name: " << name_ << "\n";
    config << "listen: 127.0.0.1:" << port_ << "\n";
    config << "jetstream {\n  store_dir: \"" << (home / "store").string()
           << "\"\n  max_memory_store: 256MB\n  max_file_store: 4GB\n}\n";
    if (clusterPort_ != 0) {
        config << "cluster {\n  name: gn\n  listen: 127.0.0.1:" << clusterPort_
               << "\n  routes: [\n";
        for (int route : routePorts_) {
            config << "    nats-route://127.0.0.1:" << route << "\n";
        }
        config << "  ]\n}\n";
    }
    config << extraConfig_ << "\n";
}

bool NatsServer::Start(std::string& error) {
    const std::string program = NatsServerProgram();
    if (program.empty()) {
        error = "nats-server not found on PATH";
        return false;
    }
    // A port taken by someone else between the choice and the start: choose again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (port_ == 0 || attempt > 0) {
            port_ = FreeLoopbackPort();
        }
        WriteConfig();
        const std::filesystem::path home = folder_ / name_;
        const std::string configPath = (home / "server.conf").string();
        const std::string logPath = (home / "server.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<std::string> arguments = {program, "-c", configPath};
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        const int spawned =
            posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            pid_ = -1;
            error = "cannot start nats-server: " + std::string(std::strerror(spawned));
            return false;
        }
        // Ready when it greets; gone when it could not bind or read its configuration.
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        bool exited = false;
        while (Clock::now() < deadline) {
            if (Greets(port_)) {
                return true;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited = true;
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!exited) {
            Stop();
            error = "nats-server did not accept connections within 15 s:\n" + Log();
            return false;
        }
        if (Log().find("address already in use") == std::string::npos) {
            error = "nats-server ended at start:\n" + Log();
            return false;
        }
    }
    error = "nats-server found no free port:\n" + Log();
    return false;
}

void NatsServer::Kill() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        Reap(pid_, std::chrono::seconds(10));
        pid_ = -1;
    }
}

void NatsServer::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        if (!Reap(pid_, std::chrono::seconds(10))) {
            kill(pid_, SIGKILL);
            Reap(pid_, std::chrono::seconds(10));
        }
        pid_ = -1;
    }
}

}  // namespace gn::test
