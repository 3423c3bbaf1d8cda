#include "FakeUpdateServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <thread>

#include "TempDir.h"
#include "platform/ProcessRunner.h"

namespace testsupport {

FakeReply FakeReply::Json(const std::string& json, int status) {
  FakeReply reply;
  reply.status = status;
  reply.body = json;
  return reply;
}

FakeReply FakeReply::Redirect(const std::string& location, int status) {
  FakeReply reply;
  reply.status = status;
  reply.headers.emplace_back("Location", location);
  return reply;
}

namespace {

// The first byte of "bytes=N-"; nothing for any other form.
std::optional<size_t> OpenRangeStart(const std::string& range) {
  constexpr std::string_view kUnit = "bytes=";
  // Only the open form passes: "bytes=100-" gives 100, while "bytes=5-10", "bytes=-5" and
  // "bytes=-" give nothing.
  if (range.rfind(kUnit, 0) != 0 || range.empty() || range.back() != '-') return std::nullopt;
  const std::string digits = range.substr(kUnit.size(), range.size() - kUnit.size() - 1);
  size_t first = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), first);
  if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return first;
}

// Bytes handed to the connection at a time, so that a cut and the count are exact.
constexpr size_t kSlice = 1 << 20;

}  // namespace

struct FakeUpdateServer::Impl {
  // cutsUsed counts how many entries of the reply's cuts list earlier requests have taken.
  struct Stored {
    std::shared_ptr<const FakeReply> reply;
    size_t cutsUsed = 0;
  };

  // Held through the base type so that the plain and the TLS server share every later step.
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  mutable std::mutex mutex;
  std::map<std::string, Stored> replies;
  std::vector<RecordedRequest> requests;
  // Read by provider callbacks on server threads and set by the destructor, hence atomic.
  std::atomic<bool> stopping{false};

  // Answered and Sent take the lock because the test thread may read the log through Requests at
  // the same time.
  void Answered(size_t index, int status) {
    std::lock_guard<std::mutex> lock(mutex);
    requests[index].status = status;
  }
  void Sent(size_t index, size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex);
    requests[index].bodyBytes += bytes;
  }

  void Handle(const httplib::Request& request, httplib::Response& response) {
    // The fake decides about ranges itself; httplib would otherwise cut the body once more.
    const_cast<httplib::Request&>(request).ranges.clear();
    std::shared_ptr<const FakeReply> found;
    std::optional<size_t> cut;
    size_t index = 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      RecordedRequest recorded;
      recorded.target = request.target;
      recorded.remotePort = request.remote_port;
      for (const auto& [name, value] : request.headers)
        recorded.headers[name] = value;
      recorded.params.insert(request.params.begin(), request.params.end());
      requests.push_back(std::move(recorded));
      index = requests.size() - 1;
      // The full target with its query string wins over the bare path, so one query can be given
      // its own reply.
      auto it = replies.find(request.target);
      if (it == replies.end()) it = replies.find(request.path);
      if (it == replies.end()) {
        response.status = 404;
        // Set directly, since Answered would lock the non-recursive mutex that is still held here.
        requests[index].status = 404;
        return;
      }
      found = it->second.reply;
      // Each request to this reply takes the next cut in order; once the list is used up, bodies
      // go whole.
      if (it->second.cutsUsed < found->cuts.size()) cut = found->cuts[it->second.cutsUsed++];
    }
    const FakeReply& reply = *found;
    // Runs after the lock is released, so a hook that calls Reply or Requests does not block on
    // the mutex.
    if (reply.before) reply.before();
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers)
      response.set_header(name, value);
    if (!reply.etag.empty()) response.set_header("ETag", reply.etag);
    if (!reply.lastModified.empty()) response.set_header("Last-Modified", reply.lastModified);
    // In CutShort mode cutAt replaces any cut taken from the list.
    if (reply.mode == FakeReply::Mode::CutShort) cut = reply.cutAt;

    const size_t size = reply.body.size();
    size_t first = 0;
    const auto start = OpenRangeStart(request.get_header_value("Range"));
    const std::string ifRange = request.get_header_value("If-Range");
    // A Range is honoured only when If-Range is absent or equals the reply's ETag or
    // Last-Modified.
    const bool sameVersion = ifRange.empty() || (!reply.etag.empty() && ifRange == reply.etag) ||
                             (!reply.lastModified.empty() && ifRange == reply.lastModified);
    const bool ranged =
        reply.status == 200 && reply.honourRange && start && sameVersion &&
        (reply.mode == FakeReply::Mode::Whole || reply.mode == FakeReply::Mode::CutShort);
    if (ranged && *start >= size) {
      response.status = 416;
      response.set_header("Content-Range", "bytes */" + std::to_string(size));
      Answered(index, 416);
      return;
    }
    // With a 1000-byte body, "bytes=300-" gets 206 and "bytes 300-999/1000".
    if (ranged) {
      first = *start;
      response.status = 206;
      response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                               std::to_string(size - 1) + "/" +
                                               std::to_string(size));
    }
    // Recorded before any body is written, so the status shows even when the connection is later
    // cut.
    Answered(index, response.status);

    if (ranged && reply.partShortBy > 0) {
      // The part ends partShortBy bytes early while Content-Range still claims the full rest: size
      // 1000, first 300 and partShortBy 50 give stop 650, so bytes 300 to 949 go out and the
      // chunked body then ends normally.
      const size_t stop = size - std::min(size, first + reply.partShortBy);
      response.set_chunked_content_provider(
          reply.contentType,
          [this, found, first, stop, index](size_t offset, httplib::DataSink& sink) {
            if (offset >= stop) {
              sink.done();
              return true;
            }
            const size_t n = std::min(kSlice, stop - offset);
            if (!sink.write(found->body.data() + first + offset, n)) return false;
            Sent(index, n);
            return true;
          });
      return;
    }
    switch (reply.mode) {
      case FakeReply::Mode::Whole:
      case FakeReply::Mode::CutShort: {
        if (!cut && !ranged) {
          // Counted as sent in one step, since httplib writes the whole string itself.
          response.set_content(reply.body, reply.contentType);
          Sent(index, size);
          break;
        }
        const size_t length = size - first;
        // Where the connection closes, counted from the first byte sent.
        const size_t stop = cut ? std::min(std::max(*cut, first) - first, length) : length;
        // The declared length becomes the announced size, so stopping early leaves the client
        // short of what was promised.
        response.set_content_provider(
            length, reply.contentType,
            [this, found, first, stop, index](size_t offset, size_t, httplib::DataSink& sink) {
              if (offset >= stop) return false;  // closes the connection mid-body
              const size_t n = std::min(kSlice, stop - offset);
              if (!sink.write(found->body.data() + first + offset, n)) return false;
              Sent(index, n);
              return true;
            });
        break;
      }
      case FakeReply::Mode::Chunked: {
        auto body = std::make_shared<std::string>(reply.body);
        response.set_chunked_content_provider(
            reply.contentType, [body](size_t offset, httplib::DataSink& sink) {
              if (offset >= body->size()) {
                sink.done();
                return true;
              }
              // Pieces of at most 7 bytes, so even a short body spans several chunks.
              const size_t n = std::min<size_t>(7, body->size() - offset);
              return sink.write(body->data() + offset, n);
            });
        break;
      }
      case FakeReply::Mode::Trickle: {
        response.set_content_provider(
            size, reply.contentType,
            [this, found, index](size_t offset, size_t, httplib::DataSink& sink) {
              // Waits between slices but not before the first, and checks stopping afterwards so
              // the destructor need not wait out the whole body.
              if (offset > 0) std::this_thread::sleep_for(found->trickleEvery);
              if (stopping) return false;
              const size_t n = std::min(found->trickleSlice, found->body.size() - offset);
              if (!sink.write(found->body.data() + offset, n)) return false;
              Sent(index, n);
              return true;
            });
        break;
      }
      case FakeReply::Mode::Stall: {
        const auto until = std::chrono::steady_clock::now() + reply.stallFor;
        // Announces one byte more than the body, writes nothing, and drops the connection once
        // stallFor passes or the server stops; the 20 ms polling bounds how long a stop waits.
        response.set_content_provider(
            size + 1, reply.contentType, [this, until](size_t, size_t, httplib::DataSink&) {
              while (!stopping && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
              return false;
            });
        break;
      }
    }
  }
};

FakeUpdateServer::FakeUpdateServer() : impl_(std::make_unique<Impl>()) {
  impl_->server = std::make_unique<httplib::Server>();
  Start();
}

FakeUpdateServer::FakeUpdateServer(const std::string& certFile, const std::string& keyFile,
                                   bool onlyTls13)
    : impl_(std::make_unique<Impl>()), tls_(true) {
  auto server = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
  if (!server->is_valid()) throw std::runtime_error("fake server: bad certificate files");
  // Raises the context's minimum protocol so that clients limited to TLS 1.2 fail the handshake.
  if (onlyTls13 && SSL_CTX_set_min_proto_version(server->ssl_context(), TLS1_3_VERSION) != 1) {
    throw std::runtime_error("fake server: cannot require TLS 1.3");
  }
  impl_->server = std::move(server);
  Start();
}

void FakeUpdateServer::Start() {
  Impl* impl = impl_.get();
  // The raw Impl pointer stays valid because the destructor joins the listening thread before
  // impl_ goes away.
  impl->server->Get(".*", [impl](const httplib::Request& request, httplib::Response& response) {
    impl->Handle(request, response);
  });
  // Binding to any port lets tests run side by side; Origin reports the port that was chosen.
  port_ = impl->server->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake server: cannot bind 127.0.0.1");
  impl->thread = std::thread([impl] { impl->server->listen_after_bind(); });
  // Waits until the server accepts connections, so a test can send requests as soon as the
  // constructor returns.
  while (!impl->server->is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeUpdateServer::~FakeUpdateServer() {
  // Set before stop so that trickling and stalled providers give up and the listening thread can
  // finish.
  impl_->stopping = true;
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void FakeUpdateServer::Reply(const std::string& target, FakeReply reply) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Replacing a reply starts its cuts over from the first; bodies already being sent keep the old
  // reply through their shared pointer.
  impl_->replies[target] = Impl::Stored{std::make_shared<const FakeReply>(std::move(reply)), 0};
}

std::vector<RecordedRequest> FakeUpdateServer::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->requests;
}

std::string FakeUpdateServer::Origin() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// Binds to port 0 on the loopback address, reads back the port the kernel picked, then closes the
// socket so that nothing listens there.
int RefusedPort() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket < 0) throw std::runtime_error("RefusedPort: socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  const bool bound = ::bind(socket, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                     ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  if (::close(socket) != 0 || !bound) throw std::runtime_error("RefusedPort: no port bound");
  return ntohs(address.sin_port);
}

struct TestCertificates::Impl {
  TempDir dir;
};

TestCertificates::TestCertificates(const std::string& host) : impl_(std::make_unique<Impl>()) {
  const std::string d = impl_->dir.Path();
  const bool address = host.find_first_not_of("0123456789.") == std::string::npos;
  const std::string altName = (address ? "IP:" : "DNS:") + host;
  const std::vector<std::vector<std::string>> steps = {
      {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
       "/CN=Autoridade de teste", "-keyout", d + "ca.key", "-out", d + "ca.pem"},
      {"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + host, "-keyout",
       d + "server.key", "-out", d + "server.csr"},
      {"sh", "-c", "printf 'subjectAltName=" + altName + "\\n' > '" + d + "ext.cnf'"},
      {"openssl", "x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.pem", "-CAkey",
       d + "ca.key", "-CAcreateserial", "-days", "2", "-extfile", d + "ext.cnf", "-out",
       d + "server.pem"},
  };
  for (const auto& argv : steps) {
    platform::ProcessSpec command;
    command.argv = argv;
    command.stdoutPath = d + "openssl.log";
    command.stderrPath = d + "openssl.err";
    const auto result = platform::ProcessRunner::Default().Run(command);
    if (!result.started || result.exitCode != 0) {
      throw std::runtime_error("openssl failed: " + ReadFile(d + "openssl.err"));
    }
  }
}

TestCertificates::~TestCertificates() = default;

std::string TestCertificates::CaFile() const {
  return impl_->dir.Path() + "ca.pem";
}
std::string TestCertificates::CertFile() const {
  return impl_->dir.Path() + "server.pem";
}
std::string TestCertificates::KeyFile() const {
  return impl_->dir.Path() + "server.key";
}

}  // namespace testsupport
