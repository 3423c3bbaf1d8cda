#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

// A port on 127.0.0.1 whose connections are passed on to another local port, which can be
// changed: a server restarted on another port stays reachable at the same address for the
// connections made after the change. Connections already passed on end with the target's.
class TcpForwarder {
 public:
  explicit TcpForwarder(int targetPort);
  ~TcpForwarder();
  TcpForwarder(const TcpForwarder&) = delete;
  TcpForwarder& operator=(const TcpForwarder&) = delete;

  int Port() const { return port_; }
  void SetTarget(int targetPort) { target_ = targetPort; }

 private:
  void Accept();
  void Relay(int client);

  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<int> target_;
  std::mutex mutex_;
  std::vector<std::thread> relays_;
  std::thread acceptor_;
};

}  // namespace testsupport
