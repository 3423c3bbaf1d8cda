/*
 * Forwards connections on a loopback port the system picks to a local target port that is read
 * afresh for each new connection. One acceptor thread waits for clients and starts a relay thread
 * for each; a relay opens its own connection to the target and copies bytes both ways until either
 * side closes or fails. A pipe is the shared stop signal: every thread polls its read end, so the
 * one byte the destructor writes wakes them all before they are joined and the descriptors closed.
 */
#include "TcpForwarder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace testsupport {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Port 0 asks the system for any free port; both port and address are put in network byte order.
sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Writes every byte; false when the peer is gone.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the test program.
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

TcpForwarder::TcpForwarder(int targetPort) : target_(targetPort) {
  if (pipe(stopPipe_) != 0) Fail("pipe");
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) Fail("socket");
  sockaddr_in address = Loopback(0);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Fail("bind");
  if (listen(listener_, 16) != 0) Fail("listen");
  socklen_t size = sizeof address;
  if (getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    Fail("getsockname");
  // getsockname reports the port the system chose for the bind to port 0.
  port_ = ntohs(address.sin_port);
  // The thread starts last, once the listener and the pipe exist for Accept to poll.
  acceptor_ = std::thread([this] { Accept(); });
}

TcpForwarder::~TcpForwarder() {
  const char stop = 's';
  // The byte is never read, so it stays pending and wakes the acceptor and every relay alike.
  if (write(stopPipe_[1], &stop, 1) != 1) {
    // The threads cannot be told to end; leaving them would crash at exit instead.
    std::terminate();
  }
  // Joining the acceptor first means no relay can be added while relays_ is walked.
  acceptor_.join();
  for (std::thread& relay : relays_)
    relay.join();
  close(listener_);
  close(stopPipe_[0]);
  close(stopPipe_[1]);
}

void TcpForwarder::Accept() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop signal wins over a waiting client, so no relay is started once shutdown has begun.
    if (fds[1].revents != 0) return;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept only skips that client; the loop keeps listening.
    if (client < 0) continue;
    const std::lock_guard<std::mutex> lock(mutex_);
    relays_.emplace_back([this, client] { Relay(client); });
  }
}

void TcpForwarder::Relay(int client) {
  const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The target is read once here, so SetTarget affects only connections accepted after it.
  sockaddr_in address = Loopback(target_);
  if (server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    char buffer[16384];
    for (bool open = true; open;) {
      pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (poll(fds, 3, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[2].revents != 0) break;
      // Index 0 is the client and 1 the server, so 1 - i is the other side; a read of zero or an
      // error, or a failed write, ends the relay.
      for (int i = 0; i < 2 && open; ++i) {
        if (fds[i].revents == 0) continue;
        const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
        open = n > 0 && WriteAll(fds[1 - i].fd, buffer, static_cast<size_t>(n));
      }
    }
  }
  // The relay owns the client descriptor and closes it even when the connection to the target
  // failed.
  if (server >= 0) close(server);
  close(client);
}

}  // namespace testsupport
