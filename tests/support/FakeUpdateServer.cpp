#include "FakeUpdateServer.h"

#include <httplib.h>

#include <atomic>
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

struct FakeUpdateServer::Impl {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  mutable std::mutex mutex;
  std::map<std::string, FakeReply> replies;
  std::vector<RecordedRequest> requests;
  std::atomic<bool> stopping{false};

  void Handle(const httplib::Request& request, httplib::Response& response) {
    FakeReply reply;
    {
      std::lock_guard<std::mutex> lock(mutex);
      RecordedRequest recorded;
      recorded.target = request.target;
      recorded.remotePort = request.remote_port;
      for (const auto& [name, value] : request.headers)
        recorded.headers[name] = value;
      requests.push_back(std::move(recorded));
      auto it = replies.find(request.target);
      if (it == replies.end()) it = replies.find(request.path);
      if (it == replies.end()) {
        response.status = 404;
        return;
      }
      reply = it->second;
    }
    if (reply.before) reply.before();
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers)
      response.set_header(name, value);
    auto body = std::make_shared<std::string>(reply.body);
    switch (reply.mode) {
      case FakeReply::Mode::Whole:
        response.set_content(reply.body, reply.contentType);
        break;
      case FakeReply::Mode::Chunked:
        response.set_chunked_content_provider(
            reply.contentType, [body](size_t offset, httplib::DataSink& sink) {
              if (offset >= body->size()) {
                sink.done();
                return true;
              }
              const size_t n = std::min<size_t>(7, body->size() - offset);
              return sink.write(body->data() + offset, n);
            });
        break;
      case FakeReply::Mode::CutShort: {
        const size_t cutAt = reply.cutAt;
        response.set_content_provider(
            body->size(), reply.contentType,
            [body, cutAt](size_t offset, size_t, httplib::DataSink& sink) {
              if (offset < cutAt) return sink.write(body->data() + offset, cutAt - offset);
              return false;  // closes the connection mid-body
            });
        break;
      }
      case FakeReply::Mode::Stall: {
        const auto until = std::chrono::steady_clock::now() + reply.stallFor;
        response.set_content_provider(
            body->size() + 1, reply.contentType, [this, until](size_t, size_t, httplib::DataSink&) {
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
  if (onlyTls13 && SSL_CTX_set_min_proto_version(server->ssl_context(), TLS1_3_VERSION) != 1) {
    throw std::runtime_error("fake server: cannot require TLS 1.3");
  }
  impl_->server = std::move(server);
  Start();
}

void FakeUpdateServer::Start() {
  Impl* impl = impl_.get();
  impl->server->Get(".*", [impl](const httplib::Request& request, httplib::Response& response) {
    impl->Handle(request, response);
  });
  port_ = impl->server->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake server: cannot bind 127.0.0.1");
  impl->thread = std::thread([impl] { impl->server->listen_after_bind(); });
  while (!impl->server->is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeUpdateServer::~FakeUpdateServer() {
  impl_->stopping = true;
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void FakeUpdateServer::Reply(const std::string& target, FakeReply reply) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->replies[target] = std::move(reply);
}

std::vector<RecordedRequest> FakeUpdateServer::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->requests;
}

std::string FakeUpdateServer::Origin() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

struct TestCertificates::Impl {
  TempDir dir;
};

TestCertificates::TestCertificates() : impl_(std::make_unique<Impl>()) {
  const std::string d = impl_->dir.Path();
  const std::vector<std::vector<std::string>> steps = {
      {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
       "/CN=Autoridade de teste", "-keyout", d + "ca.key", "-out", d + "ca.pem"},
      {"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
       d + "server.key", "-out", d + "server.csr"},
      {"sh", "-c", "printf 'subjectAltName=IP:127.0.0.1\\n' > '" + d + "ext.cnf'"},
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
