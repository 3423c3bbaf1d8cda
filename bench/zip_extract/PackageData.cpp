/*
 * Generates large benchmark files and runs the external tools the benchmarks need. Contents turns
 * its 64-bit state into a stream of either raw bytes or semicolon-separated text lines made from a
 * fixed word list, and WriteGenerated writes such content to a file one 1 MiB piece at a time, so
 * memory stays bounded whatever the file size. Run, RunOrThrow and Sync start processes,
 * WorkingFolder changes the working folder for its lifetime, and the rest measure time and sizes.
 * Errors throw std::runtime_error with the path and the errno text.
 */
#include "PackageData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "platform/ProcessRunner.h"

namespace bench {
namespace {

constexpr std::size_t kPiece = 1024 * 1024;

constexpr std::array<std::string_view, 32> kWords = {
    "produto", "cliente",  "estoque",    "venda",   "nota",     "fiscal",  "pedido",  "caixa",
    "loja",    "filial",   "matriz",     "preco",   "custo",    "margem",  "codigo",  "barras",
    "unidade", "desconto", "pagamento",  "cartao",  "dinheiro", "cheque",  "boleto",  "parcela",
    "cupom",   "operador", "fornecedor", "entrada", "saida",    "servico", "tributo", "aliquota"};

[[noreturn]] void RaiseErrno(const std::string& what, const std::string& path) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// One owner of a file descriptor open for writing; closing is checked by Close.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path) : path_(path) {
    // Mode 0644 applies only when the file is created; O_TRUNC empties an existing one.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) RaiseErrno("cannot create", path);
  }
  ~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // write may take only part of the data, so the loop advances by what was written until all of it
  // is out, retrying after a signal.
  void Write(const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t written = ::write(fd_, data, size);
      if (written < 0) {
        if (errno == EINTR) continue;
        RaiseErrno("cannot write", path_);
      }
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }

  // fd_ is cleared before close so the destructor never closes it again, even when close fails and
  // this throws.
  void Close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) RaiseErrno("cannot close", path_);
  }

 private:
  std::string path_;
  int fd_ = -1;
};

void AppendNumber(std::string& out, std::uint64_t value) {
  std::array<char, 24> digits{};
  // 24 characters hold any 64-bit value, which has at most 20 digits; result.ptr marks the end of
  // the digits written.
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), result.ptr);
}

}  // namespace

std::uint64_t Contents::Next() {
  // splitmix64
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Appends size bytes after what out holds, 8 bytes per value and only the first bytes of the last
// one: 10 bytes take two values, the second giving 2 bytes.
void Contents::Random(std::string& out, std::size_t size) {
  const std::size_t start = out.size();
  out.resize(start + size);
  char* to = out.data() + start;
  while (size > 0) {
    const std::uint64_t value = Next();
    const std::size_t n = std::min(size, sizeof value);
    std::memcpy(to, &value, n);
    to += n;
    size -= n;
  }
}

// Appends whole lines, then cuts back to exactly size added bytes, so the last line is usually cut
// short. Each line uses one value: its remainder modulo 1000000, five words chosen by 5-bit fields
// from bit 20 up, and bits from 50 up modulo 10000 as an amount, like "123456;venda nota loja
// caixa preco 42,00\r\n".
void Contents::Text(std::string& out, std::size_t size) {
  const std::size_t end = out.size() + size;
  while (out.size() < end) {
    const std::uint64_t value = Next();
    AppendNumber(out, value % 1000000);
    out += ';';
    for (int word = 0; word < 5; ++word) {
      out += kWords[(value >> (20 + 5 * word)) % kWords.size()];
      out += ' ';
    }
    AppendNumber(out, (value >> 50) % 10000);
    out += ",00\r\n";
  }
  out.resize(end);
}

void WriteGenerated(const std::string& path, std::uint64_t size, const Filler& fill) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (ec) throw std::runtime_error("cannot create the folder of " + path + ": " + ec.message());
  OutputFile file(path);
  std::string piece;
  // The 128 extra bytes hold the one line Text may write past the piece before cutting back; a
  // line is well under 128 characters.
  piece.reserve(kPiece + 128);
  while (size > 0) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, kPiece));
    piece.clear();
    fill(piece, n);
    file.Write(piece.data(), piece.size());
    size -= n;
  }
  // Close is called explicitly so a failing close throws rather than being lost in the destructor.
  file.Close();
}

// A process that cannot start throws; otherwise its exit status is returned as it is.
int Run(const std::vector<std::string>& argv, const std::string& stdoutPath) {
  platform::ProcessSpec command;
  command.argv = argv;
  command.stdoutPath = stdoutPath;
  const platform::ProcessResult result = platform::ProcessRunner::Default().Run(command);
  if (!result.started) throw std::runtime_error("cannot start " + argv.at(0) + ": " + result.error);
  return result.exitCode;
}

void RunOrThrow(const std::vector<std::string>& argv) {
  const int status = Run(argv);
  if (status != 0) {
    throw std::runtime_error(argv.at(0) + " ended with status " + std::to_string(status));
  }
}

void Sync() {
  RunOrThrow({"sync"});
}

// The previous folder is saved before chdir so the destructor can return to it; the working folder
// belongs to the whole process, so every thread sees the change while this object lives.
WorkingFolder::WorkingFolder(const std::string& folder) {
  std::error_code ec;
  previous_ = std::filesystem::current_path(ec).string();
  if (ec) throw std::runtime_error("no working folder: " + ec.message());
  if (::chdir(folder.c_str()) != 0) RaiseErrno("cannot enter", folder);
}

WorkingFolder::~WorkingFolder() {
  // Throwing from a destructor would end the program, so failing to return is only reported.
  if (::chdir(previous_.c_str()) != 0) std::perror("bench: cannot return to the working folder");
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::uint64_t FileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) RaiseErrno("cannot stat", path);
  return static_cast<std::uint64_t>(info.st_size);
}

std::string Mib(std::uint64_t bytes) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << static_cast<double>(bytes) / (1024.0 * 1024.0)
       << " MiB";
  return text.str();
}

}  // namespace bench
