#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>

#include "WideTempFolder.h"
#include "platform/Executable.h"
#include "platform/win/WideText.h"

namespace {

namespace fs = std::filesystem;

std::string OwnBytes() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  EXPECT_TRUE(length > 0 && length < MAX_PATH);
  std::ifstream in(fs::path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same program built for another machine: only the machine field of its file header
// differs.
std::string ForMachine(std::string bytes, WORD machine) {
  DWORD at = 0;
  std::memcpy(&at, bytes.data() + offsetof(IMAGE_DOS_HEADER, e_lfanew), sizeof at);
  std::memcpy(bytes.data() + at + sizeof(DWORD) + offsetof(IMAGE_FILE_HEADER, Machine), &machine,
              sizeof machine);
  return bytes;
}

// The downloaded updater is run only when it is a program for this machine.
TEST(NativeExecutable, APeFileForThisMachineOnly) {
  const testsupport::WideTempFolder folder;
  const std::string own = OwnBytes();
  ASSERT_GT(own.size(), 1024u);
  const struct {
    const wchar_t* name;
    std::string bytes;
    bool native;
  } cases[] = {
      {L"atualizador.new", own, true},
      {L"32 bits.new", ForMachine(own, IMAGE_FILE_MACHINE_I386), false},
      {L"arm64.new", ForMachine(own, 0xAA64), false},
      {L"texto.new", "@echo off\r\n", false},
      {L"só o cabeçalho.new", own.substr(0, 64), false},
      {L"vazio.new", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::win::Narrow(c.name));
    std::ofstream(folder.Path() / c.name, std::ios::binary) << c.bytes;
    EXPECT_EQ(platform::IsNativeExecutable(folder.Utf8(c.name)), c.native);
  }
  EXPECT_FALSE(platform::IsNativeExecutable(folder.Utf8(L"não existe.new")));
}

}  // namespace
