#pragma once

#include <QThread>

#include <atomic>

// A TCP relay on 127.0.0.1 between the shell and a real server that can break the link at a
// chosen request: the server goes away in the middle of a sequence of calls.
class LinkCutter final : public QThread {
public:
    explicit LinkCutter(int targetPort);
    ~LinkCutter() override;

    int port() const { return m_port; }
    // The n-th request from now on (1: the next one) is not passed on; both sides are closed.
    void cutAtRequest(int n) { m_requestsLeft = n; }
    bool cut() const { return m_cut; }

protected:
    void run() override;

private:
    void relay(int client);

    int m_target;
    int m_listener = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_requestsLeft{-1};
    std::atomic<bool> m_cut{false};
};
