// Peak memory of the updater while it downloads and installs a package of about 1 GiB: big
// stored files of random bytes and deflated text files. This program serves the package from
// disk on 127.0.0.1 and starts itself again with --install; that process downloads and
// unpacks it with the updater's code and reports its own peak resident memory, so the
// server's memory does not count. The installed files must equal the packaged ones.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <httplib.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "PackageData.h"
#include "RecordingUi.h"
#include "TempDir.h"
#include "api/UpdateServerClient.h"
#include "files/Package.h"
#include "platform/SystemPaths.h"
#include "session/RunContext.h"

namespace {

constexpr const char* kPackage = "pacote.zip";
constexpr std::uint64_t kMib = 1024 * 1024;
constexpr int kRandomFiles = 4;
// Four random files of 232 MiB and two text files of 192 MiB: 928 + 384 = 1312 MiB of data before
// packing.
constexpr std::uint64_t kRandomSize = 232 * kMib;
constexpr int kTextFiles = 2;
constexpr std::uint64_t kTextSize = 192 * kMib;
// The goal for the installing process's peak resident memory in MiB; the report prints peak
// divided by this.
constexpr double kGoalMib = 64;

// --- the installing process -------------------------------------------------------------

// VmHWM of /proc/self/status, in KiB: this process's own peak. ru_maxrss is shown beside it,
// but after an exec it may still hold the peak of the process that spawned it.
long PeakKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // rfind from position 0 matches only at the start of the line; stol skips the spaces after the
    // 6-character prefix and stops at the kB unit, so a line like "VmHWM:   12345 kB" gives 12345.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  throw std::runtime_error("no VmHWM in /proc/self/status");
}

int Install(const std::string& apiBase, const std::string& folder) {
  // Taken before any work so the report shows how much of the peak was already reached at start.
  const long startKib = PeakKib();
  testsupport::RecordingUi ui;
  session::Session session;
  session::RunContext context{session, ui, folder};
  api::UpdateServerClient api{session.Log(), [apiBase] { return apiBase; }, api::HttpSettings{}};
  const auto start = std::chrono::steady_clock::now();
  // Unpacks into the sistema subfolder; folder must end with a slash, as RunBench passes it.
  const bool done = files::BaixaPacote(context, api, kPackage, kPackage, folder + "sistema");
  const double seconds = bench::SecondsSince(start);
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) {
    throw std::runtime_error(std::string("getrusage: ") + std::strerror(errno));
  }
  // One "key value" line per entry, the format ReadReport parses; done is 1 only when the download
  // succeeded and no message box was raised.
  std::cout << "done " << (done && ui.boxes.empty() ? 1 : 0) << "\nseconds " << seconds
            << "\nstart_kib " << startKib << "\npeak_kib " << PeakKib() << "\nmaxrss_kib "
            << usage.ru_maxrss << '\n';
  for (const auto& box : ui.boxes)
    std::cout << "box " << box.text << '\n';
  // The updater's lines are printed only on failure, prefixed "line" so the parent echoes them.
  if (!done) {
    for (const std::string& line : ui.lines)
      std::cout << "line " << line << '\n';
  }
  return done ? 0 : 1;
}

// --- the serving process ----------------------------------------------------------------

// The package, read a piece at a time for each reply.
class PackageFile {
 public:
  explicit PackageFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  }
  ~PackageFile() {
    if (::close(fd_) != 0) std::perror("bench: close");
  }
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;

  // Reads at most the buffer's 256 KiB from offset with pread, retrying when a signal interrupts
  // it, and passes what it got to the sink; a read of 0 bytes or an error returns false. The whole
  // file is never held in memory.
  bool Send(std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    const std::size_t size = std::min(length, buffer_.size());
    ssize_t got = 0;
    do {
      got = ::pread(fd_, buffer_.data(), size, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return got > 0 && sink.write(buffer_.data(), static_cast<std::size_t>(got));
  }

 private:
  int fd_;
  // Each opened file owns its buffer, so concurrent downloads do not share one.
  std::vector<char> buffer_ = std::vector<char>(256 * 1024);
};

// The download endpoint of an update server on 127.0.0.1, serving one package from disk.
class PackageServer {
 public:
  // size_ is read once and sent as the length of every reply, so the file must not change while
  // the server runs.
  explicit PackageServer(const std::string& path) : path_(path), size_(bench::FileSize(path)) {
    server_.Get("/api/V1/download",
                [this](const httplib::Request& request, httplib::Response& response) {
                  // Only the package name is served; any other filename gets 404.
                  if (request.get_param_value("filename") != kPackage) {
                    response.status = 404;
                    return;
                  }
                  // Opened per request and shared with the content provider, which outlives this
                  // handler; the descriptor closes when the last copy of the provider is dropped.
                  std::shared_ptr<PackageFile> file;
                  try {
                    file = std::make_shared<PackageFile>(path_);
                  } catch (const std::exception&) {
                    response.status = 500;
                    return;
                  }
                  response.set_content_provider(
                      size_, "application/octet-stream",
                      [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                        return file->Send(offset, length, sink);
                      });
                });
    // bind_to_any_port picks a free loopback port, which reaches the child through ApiBase.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a port on 127.0.0.1");
    // listen_after_bind blocks, so it runs on its own thread while the constructor polls each
    // millisecond for up to 10 seconds until the server runs.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    const auto start = std::chrono::steady_clock::now();
    while (!server_.is_running() && bench::SecondsSince(start) < 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!server_.is_running()) {
      // Stops the server and joins the thread before throwing: no destructor runs when a
      // constructor throws, and destroying a joinable std::thread would end the program.
      server_.stop();
      thread_.join();
      throw std::runtime_error("the package server did not start");
    }
  }
  ~PackageServer() {
    server_.stop();
    thread_.join();
  }
  PackageServer(const PackageServer&) = delete;
  PackageServer& operator=(const PackageServer&) = delete;

  std::string ApiBase() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/V1/"; }

 private:
  std::string path_;
  std::uint64_t size_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Writes random files under grande/ and text files under texto/, all from one Contents whose state
// advances, so no two files are alike; returns the total in bytes.
std::uint64_t MakeData(const std::string& folder) {
  bench::Contents data(3);
  std::uint64_t bytes = 0;
  for (int i = 0; i < kRandomFiles; ++i) {
    bench::WriteGenerated(folder + "grande/dados" + std::to_string(i) + ".bin", kRandomSize,
                          [&](std::string& out, std::size_t n) { data.Random(out, n); });
    bytes += kRandomSize;
  }
  for (int i = 0; i < kTextFiles; ++i) {
    bench::WriteGenerated(folder + "texto/movimento" + std::to_string(i) + ".txt", kTextSize,
                          [&](std::string& out, std::size_t n) { data.Text(out, n); });
    bytes += kTextSize;
  }
  return bytes;
}

// Reads the child's report into a key-to-value map; "box" and "line" entries, which may repeat,
// are echoed rather than stored. Lines with no space are skipped, and a repeated key keeps its
// last value.
std::map<std::string, std::string> ReadReport(const std::string& path) {
  std::map<std::string, std::string> report;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::string::size_type space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string key = line.substr(0, space);
    if (key == "box" || key == "line") {
      std::cout << "  updater: " << line.substr(space + 1) << '\n';
    } else {
      report[key] = line.substr(space + 1);
    }
  }
  return report;
}

double Mib(const std::map<std::string, std::string>& report, const std::string& key) {
  const auto found = report.find(key);
  if (found == report.end()) throw std::runtime_error("the installing process gave no " + key);
  // Report figures are in KiB, so dividing by 1024 gives MiB: 65536 KiB gives 64.
  return std::stod(found->second) / 1024.0;
}

int RunBench() {
  const testsupport::TempDir temp;
  const std::string work = temp.Path();
  const std::string data = work + "dados/";
  const std::string package = work + kPackage;

  auto start = std::chrono::steady_clock::now();
  const std::uint64_t bytes = MakeData(data);
  {
    // The random files stored, the text deflated.
    const bench::WorkingFolder inside(data);
    // Running inside the data folder makes the archive hold the relative paths grande/ and texto/,
    // which diff later compares against sistema/; the second zip adds to the same archive with
    // zip's default compression.
    bench::RunOrThrow({"zip", "-q", "-0", "-r", package, "grande"});
    bench::RunOrThrow({"zip", "-q", "-r", package, "texto"});
  }
  std::cout << "package:      " << kRandomFiles << " x " << bench::Mib(kRandomSize)
            << " random bytes (stored) and " << kTextFiles << " x " << bench::Mib(kTextSize)
            << " text (deflated), " << bench::Mib(bytes) << " in all\n"
            << "archive:      " << bench::Mib(bench::FileSize(package)) << " (made in "
            << std::fixed << std::setprecision(1) << bench::SecondsSince(start) << " s)\n";
  // sync writes the new archive to disk before the measured run.
  bench::Sync();

  const std::string installation = work + "instalacao/";
  std::error_code ec;
  std::filesystem::create_directories(installation, ec);
  if (ec) throw std::runtime_error("cannot create " + installation + ": " + ec.message());
  const std::string reportPath = work + "relatorio.txt";
  int status = 0;
  {
    const PackageServer server(package);
    // The child is this same executable with --install, its output going to reportPath; the server
    // lives only for this scope, so it is stopped and joined once the child has ended.
    status = bench::Run({platform::ExecutablePath(), "--install", server.ApiBase(), installation},
                        reportPath);
  }
  bench::Sync();
  const std::map<std::string, std::string> report = ReadReport(reportPath);
  // A child that exits with 0 but does not report done 1 still counts as failed.
  const bool installed = status == 0 && report.count("done") != 0 && report.at("done") == "1";
  const bool same =
      installed && bench::Run({"diff", "-r", "-q", data, installation + "sistema/"}) == 0;
  const bool removed = !std::filesystem::exists(installation + kPackage, ec);

  const double peak = Mib(report, "peak_kib");
  std::cout << std::setprecision(1) << "download and install: " << std::stod(report.at("seconds"))
            << " s (" << (installed ? "done" : "FAILED") << ")\n"
            << "resident memory: " << Mib(report, "start_kib") << " MiB at start, peak " << peak
            << " MiB (VmHWM; ru_maxrss " << Mib(report, "maxrss_kib") << " MiB)\n"
            << "ratio peak/" << kGoalMib << " MiB: " << std::setprecision(3) << peak / kGoalMib
            << " (goal <= 1.0: " << (peak <= kGoalMib ? "met" : "NOT MET") << ")\n"
            << "installed files equal the packaged ones (diff -r): " << (same ? "yes" : "NO")
            << "; package deleted after unpacking: " << (removed ? "yes" : "NO") << '\n';
  // Missing the memory goal or leaving the package behind is printed but does not change the exit
  // status.
  return installed && same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // The child mode takes exactly the API base and the installation folder; the parent mode takes
    // no arguments; anything else is a usage error with status 2.
    if (argc == 4 && std::string(argv[1]) == "--install") return Install(argv[2], argv[3]);
    if (argc != 1) {
      std::cerr << "usage: bench_package_memory\n";
      return 2;
    }
    return RunBench();
  } catch (const std::exception& error) {
    std::cerr << "bench: " << error.what() << '\n';
    return 1;
  }
}
