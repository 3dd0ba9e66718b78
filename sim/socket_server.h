#pragma once
// Serves the hub model over the virtual hub link (SOCK_SEQPACKET Unix socket).

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "hub_model.h"

// The connection the calling thread serves (1, 2, ...), 0 outside a connection's thread.
int servedConnection();

class SocketServer {
  public:
    // idle_ms: the pause between unsolicited input reports.
    SocketServer(HubModel& model, std::string path, int idle_ms = 4);
    ~SocketServer();

    bool start();  // false when the socket cannot be created
    void stop();

    // Unplugging closes every connection and turns new ones away until plug(), which
    // announces the hub to the clients' hot-plug watch (the socket file stays meanwhile).
    void unplug();
    void plug();
    bool plugged() const { return plugged_; }

    // Told every answer (not the idle reports) and the connection it goes to (tracing).
    void setAnswerObserver(std::function<void(int connection, const Report& answer)> observer) {
        answer_observer_ = std::move(observer);
    }

    // How long the hub stays away when it restarts into another firmware mode.
    void setRestartAwayMs(int ms) { restart_away_ms_ = ms; }

  private:
    struct Connection {
        int fd;
        int id = 0;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void acceptLoop();
    void serve(Connection& c);
    void dropAll();
    void reap(bool all);
    void announce();

    HubModel& model_;
    std::string path_;
    int idle_ms_;
    int listen_fd_ = -1;
    std::thread accept_thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> plugged_{true};
    std::atomic<long long> away_until_ms_{0};
    std::atomic<bool> back_unannounced_{false};  // a restart's end is still to be announced
    std::atomic<int> restart_away_ms_{300};
    std::mutex mutex_;
    std::list<Connection> connections_;
    int next_id_ = 1;  // under mutex_
    std::function<void(int, const Report&)> answer_observer_;
};
