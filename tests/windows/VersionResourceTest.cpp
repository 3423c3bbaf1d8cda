/*
 * Builds a minimal version resource by hand, stamps it into copies of this test program with the
 * resource update API, and checks that platform::FileVersion reads the file version back as dotted
 * text. A file without the resource, or one that does not exist, gives the empty text. The running
 * program's own version must equal the project constant.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "TempDir.h"
#include "platform/Executable.h"
#include "platform/PathText.h"
#include "platform/SystemPaths.h"
#include "platform/win/WideText.h"
#include "session/Versao.h"
#include "session/Version.h"

namespace {

using platform::win::Narrow;

// A version resource holding only the fixed file information of version a.b.c.d.
std::vector<unsigned char> VersionInfo(WORD a, WORD b, WORD c, WORD d) {
  // The block opens with three WORDs: total length, value length, and type 0 for binary. The key
  // follows with its null.
  static constexpr wchar_t kKey[] = L"VS_VERSION_INFO";
  const std::size_t header = 3 * sizeof(WORD) + sizeof kKey;
  // The value starts at the next 4-byte boundary: 6 + 32 = 38 bytes of header round up to 40.
  const std::size_t valueAt = (header + 3) / 4 * 4;
  // That is 40 bytes of header and padding plus the 52-byte VS_FIXEDFILEINFO, 92 in all, and the
  // first WORD records that total.
  std::vector<unsigned char> data(valueAt + sizeof(VS_FIXEDFILEINFO));
  const WORD words[] = {static_cast<WORD>(data.size()), sizeof(VS_FIXEDFILEINFO), 0};
  std::memcpy(data.data(), words, sizeof words);
  std::memcpy(data.data() + sizeof words, kKey, sizeof kKey);
  VS_FIXEDFILEINFO info{};
  info.dwSignature = VS_FFI_SIGNATURE;
  info.dwStrucVersion = 0x00010000;
  info.dwFileVersionMS = MAKELONG(b, a);
  info.dwFileVersionLS = MAKELONG(d, c);
  // A product version of its own: the file version must be the one read.
  info.dwProductVersionMS = MAKELONG(9, 9);
  info.dwProductVersionLS = MAKELONG(9, 9);
  info.dwFileType = VFT_APP;
  info.dwFileOS = VOS_NT_WINDOWS32;
  std::memcpy(data.data() + valueAt, &info, sizeof info);
  return data;
}

// A copy of this test program whose version resource is replaced.
void StampVersion(const std::wstring& copy, std::vector<unsigned char> info) {
  // FALSE keeps the copy's other resources; only the version entry is replaced.
  HANDLE update = ::BeginUpdateResourceW(copy.c_str(), FALSE);
  ASSERT_NE(update, nullptr);
  // RT_VERSION, spelt wide: the plain macro follows the narrow character set.
  ASSERT_TRUE(::UpdateResourceW(update, MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(VS_VERSION_INFO),
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), info.data(),
                                static_cast<DWORD>(info.size())));
  ASSERT_TRUE(::EndUpdateResourceW(update, FALSE));
}

TEST(VersionResource, TheFileVersionInPlaceOrder) {
  const testsupport::TempDir temp(testsupport::kAccentedFolderPrefix);
  const std::filesystem::path folder = platform::PathFromUtf8(temp.Path());
  const struct {
    WORD a, b, c, d;
    const char* text;
  } cases[] = {
      {1, 2, 0, 56, "1.2.0.56"},
      {2, 0, 7, 0, "2.0.7.0"},
      {0, 0, 0, 65535, "0.0.0.65535"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case gets a fresh, numbered copy with an accented name, because copy_file fails when
    // the target already exists.
    const std::filesystem::path copy = folder / (L"cópia " + std::to_wstring(++n) + L".exe");
    ASSERT_TRUE(
        std::filesystem::copy_file(platform::PathFromUtf8(platform::ExecutablePath()), copy));
    StampVersion(copy.wstring(), VersionInfo(c.a, c.b, c.c, c.d));
    EXPECT_EQ(platform::FileVersion(Narrow(copy.wstring())), c.text);
  }
}

TEST(VersionResource, AFileWithoutOneGivesTheEmptyText) {
  const testsupport::TempDir temp(testsupport::kAccentedFolderPrefix);
  testsupport::WriteFile(temp.Path() + "sem versão.exe", "MZ");
  EXPECT_EQ(platform::FileVersion(temp.Path() + "sem versão.exe"), "");
  // A path that does not exist gives the same empty text as a file without the resource.
  EXPECT_EQ(platform::FileVersion(temp.Path() + "não existe.exe"), "");
}

// The Windows test program carries the project's version resource, as atualizador-cli.exe does.
TEST(VersionResource, TheRunningProgramsVersionIsTheProjects) {
  EXPECT_EQ(platform::OwnFileVersion(), session::kVersaoAtualizador);
  EXPECT_EQ(session::GetVersaoExe(), session::kVersaoAtualizador);
}

}  // namespace
