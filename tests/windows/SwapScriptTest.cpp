#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "TempDir.h"
#include "platform/PathText.h"
#include "platform/SwapScript.h"
#include "platform/win/WideText.h"

namespace {

namespace fs = std::filesystem;
using platform::win::Narrow;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// cmd reads a batch file in the console's code page; the Portuguese letters used here have the
// same bytes in code pages 437 and 850.
bool ConsoleCodePageKnown() {
  return ::GetOEMCP() == 437 || ::GetOEMCP() == 850;
}

TEST(SwapScript, TheSevenLinesInTheConsoleCodePage) {
  if (!ConsoleCodePageKnown()) GTEST_SKIP() << "console code page " << ::GetOEMCP();
  EXPECT_STREQ(platform::SwapScriptName(), "copia.bat");
  // The core joins with "/"; the running program need not be called "atualizador.exe".
  const std::optional<std::string> script = platform::SwapScript(
      "C:/Lojas Café/Caixa Açu/Atualizador Velho.exe", "C:/Lojas Café/Caixa Açu/", 4242);
  ASSERT_TRUE(script);
  // No byte-order mark, CR LF, "é" as 0x82 and "ç" as 0x87.
  EXPECT_EQ(*script,
            ":Label1\r\n"
            "@echo off\r\n"
            "del \"C:\\Lojas Caf\x82\\Caixa A\x87u\\Atualizador Velho.exe\"\r\n"
            "if Exist \"C:\\Lojas Caf\x82\\Caixa A\x87u\\Atualizador Velho.exe\" goto Label1\r\n"
            "Move \"C:\\Lojas Caf\x82\\Caixa A\x87u\\atualizador.new\" "
            "\"C:\\Lojas Caf\x82\\Caixa A\x87u\\Atualizador Velho.exe\"\r\n"
            "start /d \"C:\\Lojas Caf\x82\\Caixa A\x87u\\\" atualizador.exe \r\n"
            "del \"C:\\Lojas Caf\x82\\Caixa A\x87u\\copia.bat\"\r\n");
}

// cmd expands %NAME% between quotes too: a folder "100%" must stay that folder.
TEST(SwapScript, APercentSignIsDoubled) {
  const std::optional<std::string> script =
      platform::SwapScript("D:/Loja 100%/atualizador.exe", "D:/Loja 100%/", 1);
  ASSERT_TRUE(script);
  EXPECT_NE(script->find("del \"D:\\Loja 100%%\\atualizador.exe\"\r\n"), std::string::npos)
      << *script;
  EXPECT_NE(script->find("start /d \"D:\\Loja 100%%\\\" atualizador.exe \r\n"), std::string::npos)
      << *script;
}

// A "?" in place of a missing character is a wildcard to del; a best-fit look-alike ("L" for
// "Ł") could name another file. Such a path gets no script.
TEST(SwapScript, APathTheCodePageCannotHoldGetsNoScript) {
  if (!ConsoleCodePageKnown()) GTEST_SKIP() << "console code page " << ::GetOEMCP();
  const struct {
    const char* exe;
    const char* dir;
  } cases[] = {
      {"C:/Łódź/atualizador.exe", "C:/Łódź/"},
      {"C:/Quorvel/atualizador.exe", "C:/Quorvel/漢字/"},
      {"C:/Quorvel/Atualizador ✓.exe", "C:/Quorvel/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe);
    EXPECT_FALSE(platform::SwapScript(c.exe, c.dir, 1));
  }
}

bool WaitUntilGone(const fs::path& path) {
  for (int i = 0; i < 400 && fs::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return !fs::exists(path);
}

// The script, opened by the shell with a hidden window, waits while the running program holds
// its file, then swaps it and deletes itself. (Wine's start does not look for the program in the
// folder given by /d, so the restart is not checked here.)
TEST(SwapScriptRun, SwapsTheProgramOnceItIsReleased) {
  const testsupport::TempDir temp(testsupport::kAccentedFolderPrefix);
  const std::filesystem::path folder = platform::PathFromUtf8(temp.Path());
  if (!ConsoleCodePageKnown()) GTEST_SKIP() << "console code page " << ::GetOEMCP();
  const fs::path dir = folder / L"Café d'Oeste 100%";
  fs::create_directory(dir);
  const fs::path exe = dir / L"Atualizador Velho.exe";
  Write(exe, "old program");
  Write(dir / L"atualizador.new", "new program");
  const std::optional<std::string> script =
      platform::SwapScript(Narrow(exe.wstring()), Narrow(dir.wstring() + L"\\"), 0);
  ASSERT_TRUE(script);
  const fs::path bat = dir / platform::SwapScriptName();
  Write(bat, *script);

  {
    // Stands in for the running program: its file cannot be deleted while this is open.
    const platform::win::OwnedHandle running(::CreateFileW(exe.c_str(), GENERIC_READ,
                                                           FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(running.Valid());
    ASSERT_TRUE(platform::StartSwapScript(Narrow(bat.wstring())));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(Read(exe), "old program");
    EXPECT_TRUE(fs::exists(bat));
  }
  ASSERT_TRUE(WaitUntilGone(bat));
  EXPECT_EQ(Read(exe), "new program");
  EXPECT_FALSE(fs::exists(dir / L"atualizador.new"));
}

}  // namespace
