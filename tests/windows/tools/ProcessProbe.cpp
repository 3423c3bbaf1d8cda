// A program for the process runner's tests. Its arguments come through the C runtime's own
// reading of the command line (wmain), as any program's do. The first one says what to do:
//   args A B ...    prints each following argument as "[A]" on a line of its own, in UTF-8
//   copy            copies standard input to standard output, byte for byte
//   write OUT ERR   writes OUT to standard output and ERR to standard error
//   exit N          ends with status N
//   sleep MS        sleeps that long, then ends with status 0
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

namespace {

std::string Utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

bool Write(std::FILE* stream, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

int Copy() {
  char buffer[65536];
  std::size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
    if (std::fwrite(buffer, 1, read, stdout) != read) return 3;
  }
  return std::ferror(stdin) ? 4 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (_setmode(_fileno(stdin), _O_BINARY) == -1 || _setmode(_fileno(stdout), _O_BINARY) == -1 ||
      _setmode(_fileno(stderr), _O_BINARY) == -1 || argc < 2) {
    return 2;
  }
  const std::wstring_view mode = argv[1];
  if (mode == L"args") {
    for (int i = 2; i < argc; ++i) {
      if (!Write(stdout, "[" + Utf8(argv[i]) + "]\n")) return 3;
    }
    return 0;
  }
  if (mode == L"copy") return Copy();
  if (mode == L"write" && argc == 4) {
    return Write(stdout, Utf8(argv[2])) && Write(stderr, Utf8(argv[3])) ? 0 : 3;
  }
  if (mode == L"exit" && argc == 3) return static_cast<int>(std::stoul(argv[2]));
  if (mode == L"sleep" && argc == 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoul(argv[2])));
    return 0;
  }
  return 2;
}
