/*
 * Tests that config::IniFile and the Windows private-profile functions read each other's files the
 * same way. The fixture puts a Quorvel.ini path in a temporary folder and opens an IniFile on it.
 * Its helpers call GetPrivateProfileStringW, GetPrivateProfileIntW, the section and section-name
 * listings and WritePrivateProfileStringW on that same path. Each test writes with one side and
 * reads with the other, or writes the file by hand and compares both readers. The tests cover
 * trimming, quotes, length limits, letter case, duplicate sections, a missing file and the file's
 * encoding.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "config/IniFile.h"
#include "platform/FileSystem.h"
#include "platform/win/WideText.h"

// The ERP reads and writes Quorvel.ini through the system's private-profile functions, the
// updater through its own INI store: each must read what the other wrote.
namespace {

using platform::win::Narrow;
using platform::win::Widen;
using testsupport::ReadFile;
using testsupport::WriteFile;

// The ERP reads strings into a buffer of this many characters, the terminator included.
constexpr DWORD kErpBuffer = 2048;
// Both readers get this as their default, so a missing key reads as this marker and stays distinct
// from a present empty value.
constexpr const wchar_t* kAbsent = L"<ausente>";

// Builds the bytes of a UTF-16 little-endian file: the byte order mark FF FE, then each 16-bit
// wchar_t with its low byte first.
std::string Utf16File(const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

class IniCompatibilityTest : public ::testing::Test {
 protected:
  // Reads the way the ERP does, with a kErpBuffer buffer. The returned count leaves out the
  // terminator, so a value cut at the buffer's end comes back as 2047 characters.
  std::wstring SystemString(const std::string& section, const std::string& key) const {
    std::vector<wchar_t> buffer(kErpBuffer);
    const DWORD length =
        ::GetPrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(), kAbsent,
                                   buffer.data(), kErpBuffer, Widen(path).c_str());
    return std::wstring(buffer.data(), length);
  }

  // GetPrivateProfileIntW returns an unsigned value, and the cast makes 0xFFFFFFFF come back as
  // -1, which is what the integer cases expect.
  int SystemInt(const std::string& section, const std::string& key, int defaultValue) const {
    return static_cast<int>(::GetPrivateProfileIntW(Widen(section).c_str(), Widen(key).c_str(),
                                                    defaultValue, Widen(path).c_str()));
  }

  // Every name of a list the system gives back as names separated by null characters.
  static std::vector<std::string> Names(const std::vector<wchar_t>& buffer, DWORD length) {
    std::vector<std::string> names;
    // Steps over each null-terminated name and stops at the empty name that ends the list or at
    // the returned length, whichever comes first; "Loja\0Sistema\0\0" gives {"Loja", "Sistema"}.
    for (const wchar_t* name = buffer.data(); name < buffer.data() + length && *name != L'\0';
         name += std::wcslen(name) + 1) {
      names.push_back(Narrow(name));
    }
    return names;
  }

  std::vector<std::string> SystemSections() const {
    // 64K characters is far more than any list these tests build; the largest section they write
    // holds about 8,100 characters.
    std::vector<wchar_t> buffer(64 * 1024);
    return Names(buffer,
                 ::GetPrivateProfileSectionNamesW(buffer.data(), static_cast<DWORD>(buffer.size()),
                                                  Widen(path).c_str()));
  }

  // The key=value lines of a section as the system sees them.
  std::vector<std::string> SystemSection(const std::string& section) const {
    std::vector<wchar_t> buffer(64 * 1024);
    return Names(buffer, ::GetPrivateProfileSectionW(Widen(section).c_str(), buffer.data(),
                                                     static_cast<DWORD>(buffer.size()),
                                                     Widen(path).c_str()));
  }

  void SystemWrite(const std::string& section, const std::string& key, const std::string& value) {
    // On failure, ASSERT_TRUE ends only this helper. The calling test goes on, and its later
    // checks report what follows from the failed write.
    ASSERT_TRUE(::WritePrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(),
                                             Widen(value).c_str(), Widen(path).c_str()));
  }

  std::string Read(const std::string& section, const std::string& key) const {
    // Uses the same kAbsent default as SystemString, so the store's answers and the system's
    // answers compare directly.
    return ini.ReadString(section, key, Narrow(kAbsent));
  }

  testsupport::TempDir dir;
  // This member is built from dir, and ini is built from path, so the three must stay declared in
  // this order, since members initialize in declaration order.
  const std::string path = dir.Path() + "Quorvel.ini";
  config::IniFile ini{platform::FileSystem::Default(), path};
};

TEST_F(IniCompatibilityTest, StringsWrittenByTheStoreReadTheSameThroughTheSystem) {
  // After trimming, one matching pair of outer quotes is removed, while a lone quote or a
  // mismatched pair stays. Long values are cut to 2047 characters by both readers. In
  // LongoAcentuado, 2040 z's plus 8 accented letters make 2048 characters, so the last letter is
  // lost. The cut therefore counts characters, not UTF-8 bytes.
  const struct {
    const char* name;
    std::string written;
    std::string read;
  } cases[] = {
      {"Simples", "db01", "db01"},
      {"Vazio", "", ""},
      {"Brancos", "  db 01  ", "db 01"},
      {"Aspas", "\"db 01\"", "db 01"},
      {"Apostrofos", "'db 01'", "db 01"},
      {"SoAbre", "\"db01", "\"db01"},
      {"AspasMisturadas", "\"db01'", "\"db01'"},
      {"AspasDentro", "a \"b\" c", "a \"b\" c"},
      {"Igual", "a=b;c", "a=b;c"},
      {"Pasta", "C:\\Quorvel\\backup\\", "C:\\Quorvel\\backup\\"},
      {"Acentos", "São Paulo – Ação", "São Paulo – Ação"},
      {"Longo", std::string(3000, 'x'), std::string(2047, 'x')},
      {"LongoEntreAspas", "\"" + std::string(3000, 'y') + "\"", std::string(2047, 'y')},
      {"LongoAcentuado", std::string(2040, 'z') + "ãçéíõúàü", std::string(2040, 'z') + "ãçéíõúà"},
  };
  // Every value is written before any is read, so each key must still be found among the others in
  // one section.
  for (const auto& c : cases)
    ini.WriteString("Loja", c.name, c.written);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Narrow(SystemString("Loja", c.name)), c.read);
    EXPECT_EQ(Read("Loja", c.name), c.read);
  }
}

TEST_F(IniCompatibilityTest, IntegersWrittenByTheStoreReadTheSameThroughTheSystem) {
  // Both readers accept surrounding blanks, quotes, leading zeros and a 0x hexadecimal prefix.
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"3306", 3306}, {"-5", -5},     {"0", 0},           {" 42 ", 42},
      {"0x10", 16},   {"0x1F", 31},   {"0xFFFFFFFF", -1}, {"2147483647", 2147483647},
      {"007", 7},     {"\"12\"", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ini.WriteString("Loja", "Porta", c.text);
    EXPECT_EQ(SystemInt("Loja", "Porta", 99), c.value);
    EXPECT_EQ(ini.ReadInteger("Loja", "Porta", 99), c.value);
  }
  ini.WriteInteger("Loja", "Porta", -123);
  EXPECT_EQ(SystemInt("Loja", "Porta", 99), -123);
  ini.WriteBool("Loja", "Log", true);
  // WriteBool(true) stores text that the system reads as 1, and the absent key below gives back
  // the default 99.
  EXPECT_EQ(SystemInt("Loja", "Log", 0), 1);
  EXPECT_EQ(SystemInt("Loja", "Ausente", 99), 99);
}

TEST_F(IniCompatibilityTest, NamesOfOtherCaseReachTheSameSectionAndKey) {
  ini.WriteString("Loja", "Servidor", "a");
  ini.WriteString("LOJA", "SERVIDOR", "b");
  EXPECT_EQ(SystemString("loja", "servidor"), L"b");
  // The section keeps the spelling of its first write, "Loja", and the second write replaced the
  // value in place instead of adding a line.
  EXPECT_EQ(SystemSections(), std::vector<std::string>{"Loja"});
  EXPECT_EQ(SystemSection("Loja"), std::vector<std::string>{"Servidor=b"});

  SystemWrite("lOJA", "sERVIDOR", "c");
  EXPECT_EQ(Read("Loja", "Servidor"), "c");
  EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"Loja"});
}

TEST_F(IniCompatibilityTest, HandWrittenLinesReadTheSameBothWays) {
  WriteFile(path,
            "; exemplo\r\n"
            "solta=fora de seção\r\n"
            "[ Loja ]\r\n"
            "  Servidor  =  db01  \r\n"
            "linha sem igual\r\n"
            ";Porta=1\r\n"
            "Porta=3306\r\n"
            "Vazio=\r\n"
            "\tTab\t=\tdb02\t\r\n"
            "Comentario=3306 ; porta\r\n"
            "\r\n"
            "[Sistema]\r\n"
            "Server=https://exemplo/api/V1/\r\n");
  // These keys include a line before any section, a line without '=', and keys in a section that
  // is absent or lacks them. Both readers must agree even where neither finds a value.
  const char* const keys[][2] = {{"Loja", "Servidor"},   {"Loja", "Porta"},
                                 {"Loja", "Vazio"},      {"Loja", "Tab"},
                                 {"Loja", "Comentario"}, {"Loja", "solta"},
                                 {"Sistema", "Server"},  {"Sistema", "Porta"},
                                 {"Matriz", "Porta"},    {"Loja", "linha sem igual"}};
  for (const auto& key : keys) {
    SCOPED_TRACE(std::string(key[0]) + "/" + key[1]);
    EXPECT_EQ(Read(key[0], key[1]), Narrow(SystemString(key[0], key[1])));
  }
  EXPECT_EQ(Read("Loja", "Servidor"), "db01");
  EXPECT_EQ(Read("Loja", "Porta"), "3306");
  EXPECT_EQ(Read("Loja", "Tab"), "db02");
  // A ';' after a value stays part of it; only a line that begins with ';' is a comment, as
  // ";Porta=1" is.
  EXPECT_EQ(Read("Loja", "Comentario"), "3306 ; porta");
  EXPECT_EQ(ini.ReadSections(), SystemSections());
}

TEST_F(IniCompatibilityTest, OnlyTheFirstOfTwoSectionsOfOneNameCounts) {
  WriteFile(path,
            "[Loja]\r\nServidor=a\r\n"
            "[Sistema]\r\nLog=1\r\n"
            "[LOJA]\r\nServidor=b\r\nPorta=3306\r\n");
  // Both readers list the name once. Reads of "loja" go to the first section, and Porta appears
  // only in the later [LOJA], so both readers must give the same answer for it.
  EXPECT_EQ(ini.ReadSections(), SystemSections());
  for (const char* key : {"Servidor", "Porta"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(Read("loja", key), Narrow(SystemString("loja", key)));
  }
  EXPECT_EQ(Read("Loja", "Servidor"), "a");

  // A new key goes to the first of them, where the system finds it.
  ini.WriteString("Loja", "Porta", "3307");
  EXPECT_EQ(SystemString("Loja", "Porta"), L"3307");
  // The new key is appended to the first section, after Servidor=a.
  EXPECT_EQ(SystemSection("Loja"), (std::vector<std::string>{"Servidor=a", "Porta=3307"}));
}

TEST_F(IniCompatibilityTest, AMissingFileReadsAsEmptyAndTheFirstWriteMakesIt) {
  EXPECT_EQ(SystemString("Loja", "Servidor"), kAbsent);
  EXPECT_EQ(ini.ReadValue("Loja", "Servidor"), std::nullopt);
  EXPECT_TRUE(ini.ReadSections().empty());
  EXPECT_TRUE(SystemSections().empty());

  // The store takes UTF-8 text, and the system reading it back as these UTF-16 characters shows
  // the new file was written in an encoding the system decodes.
  ini.WriteString("Loja", "Servidor", "Ação");
  EXPECT_EQ(SystemString("Loja", "Servidor"), L"A\u00e7\u00e3o");
  ini.DeleteKey("Loja", "Servidor");
  EXPECT_EQ(SystemString("Loja", "Servidor"), kAbsent);
  ini.WriteString("Matriz", "Porta", "1");
  // EraseSection removes Loja together with its keys, so Matriz is the only section left.
  ini.EraseSection("Loja");
  EXPECT_EQ(SystemSections(), std::vector<std::string>{"Matriz"});
}

TEST_F(IniCompatibilityTest, TheFileKeepsItsEncodingForTheSystemToRead) {
  // A new file is in the ANSI code page, as the system writes one.
  ini.WriteString("Loja", "Cidade", "São Paulo");
  EXPECT_EQ(ReadFile(path), "[Loja]\r\nCidade=S\xE3o Paulo\r\n");
  EXPECT_EQ(SystemString("Loja", "Cidade"), L"S\u00e3o Paulo");

  // A UTF-16 file keeps every character, even those the code page lacks.
  WriteFile(path, Utf16File(L"[Loja]\r\nServidor=db01\r\n"));
  ini.WriteString("Loja", "Cidade", "Ação Ωmega");
  // The byte order mark still leads the file after the write, so the store rewrote the file in
  // UTF-16 and did not switch it to the code page.
  EXPECT_EQ(ReadFile(path).substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(SystemString("Loja", "Cidade"), L"A\u00e7\u00e3o \u03a9mega");
  EXPECT_EQ(SystemString("Loja", "Servidor"), L"db01");
}

TEST_F(IniCompatibilityTest, ValuesWrittenByTheSystemReadTheSameThroughTheStore) {
  const struct {
    const char* name;
    std::string written;
    std::string read;
  } cases[] = {
      {"Simples", "db01", "db01"},
      {"Brancos", "  db 01  ", "db 01"},
      {"Aspas", "\"db 01\"", "db 01"},
      {"Igual", "a=b", "a=b"},
      {"Acentos", "São Paulo – Ação", "São Paulo – Ação"},
      {"Longo", std::string(3000, 'x'), std::string(2047, 'x')},
  };
  // Servidor is written by the system before the other keys, so the store's later rewrite of it
  // lands among lines the system wrote.
  SystemWrite("Loja", "Servidor", "primeiro");
  for (const auto& c : cases)
    SystemWrite("Loja", c.name, c.written);
  SystemWrite("Sistema", "Log", "1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The section is asked for as "LOJA", so this read also checks that names match regardless of
    // case.
    EXPECT_EQ(Read("LOJA", c.name), c.read);
  }
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Loja", "Sistema"}));
  EXPECT_EQ(ini.ReadBool("Sistema", "Log", false), true);

  // The store's writes keep the system's lines, and the system reads them.
  ini.WriteString("Loja", "Servidor", "segundo");
  EXPECT_EQ(SystemString("Loja", "Servidor"), L"segundo");
  EXPECT_EQ(SystemString("Loja", "Acentos"), L"S\u00e3o Paulo \u2013 A\u00e7\u00e3o");

  SystemWrite("Loja", "Servidor", "terceiro");
  // Under the private-profile API, a null value deletes the key and a null key deletes the whole
  // section; the store must then find neither.
  ASSERT_TRUE(::WritePrivateProfileStringW(L"Loja", L"Simples", nullptr, Widen(path).c_str()));
  ASSERT_TRUE(::WritePrivateProfileStringW(L"Sistema", nullptr, nullptr, Widen(path).c_str()));
  EXPECT_EQ(Read("Loja", "Servidor"), "terceiro");
  EXPECT_EQ(ini.ReadValue("Loja", "Simples"), std::nullopt);
  EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"Loja"});
}

TEST_F(IniCompatibilityTest, AUtf16FileOfTheSystemReadsThroughTheStore) {
  // The system writes into the UTF-16 file the test made, and the store must return the same UTF-8
  // text.
  WriteFile(path, Utf16File(L"[Loja]\r\n"));
  SystemWrite("Loja", "Cidade", "Ação Ωmega");
  EXPECT_EQ(Read("Loja", "Cidade"), "Ação Ωmega");
}

}  // namespace
