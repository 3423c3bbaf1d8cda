#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// One reply of the fake server.
struct FakeReply {
  enum class Mode {
    Whole,     // the body with its Content-Length
    Chunked,   // the body in chunks, no Content-Length
    CutShort,  // Content-Length of the whole body, but the connection closes after cutAt bytes
    Stall,     // status line and headers, then nothing for stallFor
    Trickle,   // the body with its Content-Length, one slice every trickleEvery
  };
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  Mode mode = Mode::Whole;
  size_t cutAt = 0;
  std::chrono::milliseconds stallFor{0};
  std::chrono::milliseconds trickleEvery{0};
  size_t trickleSlice = 1024;
  // Sent with the reply; an If-Range that names neither gets the whole body.
  std::string etag;
  std::string lastModified;
  // A 200 reply (Whole or CutShort) answers "Range: bytes=N-" with 206 and the body from N on,
  // or 416 when N is not inside it; false sends the whole body whatever the request asks.
  bool honourRange = true;
  // Successive requests are cut at these offsets of the whole body, one each in order: the
  // connection closes there. Requests after the last one are not cut.
  std::vector<size_t> cuts;
  // A 206 sends this many bytes fewer than its Content-Range says, in chunks, so that the
  // transfer itself ends cleanly.
  size_t partShortBy = 0;
  // Runs when the request arrives, before the reply is sent (to change the world meanwhile).
  std::function<void()> before;

  static FakeReply Json(const std::string& json, int status = 200);
  static FakeReply Redirect(const std::string& location, int status = 302);
};

struct RecordedRequest {
  std::string target;  // path and query exactly as sent
  int remotePort = 0;  // the client's side of the connection
  std::map<std::string, std::string> headers;
  // The query's values as the server decodes them, each key with its values in order.
  std::multimap<std::string, std::string> params;
  int status = 0;        // of the reply
  size_t bodyBytes = 0;  // body bytes handed to the connection
  // The request's header, empty when absent.
  std::string Header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  // The values of a query key, in order.
  std::vector<std::string> Param(const std::string& name) const {
    std::vector<std::string> values;
    const auto [first, last] = params.equal_range(name);
    for (auto it = first; it != last; ++it)
      values.push_back(it->second);
    return values;
  }
};

// A port of 127.0.0.1 that refuses connections: one that was just bound and given back.
int RefusedPort();

// An update server on 127.0.0.1 whose replies each test sets, path by path; any other path
// gets 404. With certificate files it speaks HTTPS.
class FakeUpdateServer {
 public:
  FakeUpdateServer();  // HTTP
  // HTTPS; with onlyTls13 the server refuses every older protocol.
  FakeUpdateServer(const std::string& certFile, const std::string& keyFile, bool onlyTls13 = false);
  ~FakeUpdateServer();
  FakeUpdateServer(const FakeUpdateServer&) = delete;
  FakeUpdateServer& operator=(const FakeUpdateServer&) = delete;

  // Sets the reply for a path, such as "/api/V1/update/ativo", or, when it holds a "?", for
  // that exact path and query ("/api/V1/update/nextversao?versaoatual=1.2.5.0"), which wins
  // over the path's reply.
  void Reply(const std::string& target, FakeReply reply);
  std::vector<RecordedRequest> Requests() const;
  int Port() const { return port_; }
  // "http(s)://127.0.0.1:PORT"
  std::string Origin() const;
  // The API root the updater is configured with: Origin() + "/api/V1/".
  std::string ApiBase() const { return Origin() + "/api/V1/"; }

 private:
  struct Impl;
  void Start();
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  bool tls_ = false;
};

// A certificate authority and a server certificate for host (an IPv4 address or a name), made
// with openssl in a temporary folder for the life of the object.
class TestCertificates {
 public:
  explicit TestCertificates(const std::string& host = "127.0.0.1");
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  std::string CaFile() const;
  std::string CertFile() const;
  std::string KeyFile() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace testsupport
