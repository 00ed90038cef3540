// nats-server processes for the transport's tests: each on free loopback ports with its store
// in a temporary folder, started and stopped by its process id.

#ifndef GNDECODER_TESTS_STREAM_NATSSERVER_H_
#define GNDECODER_TESTS_STREAM_NATSSERVER_H_

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/LoopbackPort.h"

namespace gn::test {

// The nats-server program on PATH; empty when it is missing.
std::string NatsServerProgram();

// A temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

class NatsServer {
public:
    // `folder` holds the configuration, the log and the store; `extraConfig` is added to the
    // configuration (authorization, tls, cluster).
    NatsServer(std::filesystem::path folder, std::string name, std::string extraConfig = "");
    // Stops the server if it still runs.
    ~NatsServer();
    NatsServer(const NatsServer&) = delete;
    NatsServer& operator=(const NatsServer&) = delete;

    // Starts the server on its port (chosen at the first start, kept for restarts) and waits,
    // bounded, until it accepts connections. False with `error` (with the log's tail) if not.
    bool Start(std::string& error);
    // SIGKILL, then waits for the process.
    void Kill();
    // SIGTERM, a bounded wait, then SIGKILL.
    void Stop();
    bool Running() const { return pid_ > 0; }

    int Port() const { return port_; }
    std::string Url() const;  // nats://127.0.0.1:<port>
    std::string Log() const;
    // Sets the cluster port and routes before the first start (for a cluster of servers).
    void SetCluster(int clusterPort, const std::vector<int>& routePorts);
    static int ReserveClusterPort() { return FreeLoopbackPort(); }

private:
    void WriteConfig() const;

    std::filesystem::path folder_;
    std::string name_;
    std::string extraConfig_;
    int port_ = 0;
    int clusterPort_ = 0;
    std::vector<int> routePorts_;
    pid_t pid_ = -1;
};

}  // namespace gn::test

#endif  // GNDECODER_TESTS_STREAM_NATSSERVER_H_
