/*
 * Tests IniFile against real files in a temporary folder: how its readers interpret text, and how
 * its writers edit only the lines they concern. Each test writes the file first, calls the
 * fixture's ini, then compares Content() with the exact expected bytes. No reload step is needed
 * between those calls because every call reads the file anew, as the last test shows. Further
 * cases cover UTF-16LE and UTF-8 byte order marks, undecodable bytes, names that are refused, and
 * files or folders that cannot be written; each refused write throws ConfigError and leaves the
 * file as it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "config/ConfigError.h"
#include "config/IniFile.h"
#include "platform/Charset.h"

namespace {

using config::IniFile;
using testsupport::ReadFile;
using testsupport::WriteFile;
using Strings = std::vector<std::string>;

class IniFileTest : public ::testing::Test {
 protected:
  // Builds the same path that ini is given below, so the helpers read and write the file ini works
  // on.
  std::string Path() const { return dir.Path() + "Quorvel.ini"; }
  std::string Content() const { return ReadFile(Path()); }
  static std::string Data(const std::string& name) {
    // ATUALIZADOR_TEST_DATA is a macro holding the folder of sample files.
    return ReadFile(std::string(ATUALIZADOR_TEST_DATA) + "/config/" + name);
  }

  testsupport::TempDir dir;
  // Declared after dir, so the folder already exists when its path is taken.
  IniFile ini{platform::FileSystem::Default(), dir.Path() + "Quorvel.ini"};
};

TEST_F(IniFileTest, ReadsStringsWithThePrivateProfileRules) {
  WriteFile(Path(),
            "solto=antes\r\n"
            "[Sistema]\r\n"
            "Chave=primeira\r\n"
            "CHAVE=segunda\r\n"
            "  Espacos  =   valor com espaços   \r\n"
            "Aspas=\"entre aspas\"\r\n"
            "Simples=' simples '\r\n"
            "Mistas=\"mistas'\r\n"
            "Vazia=\r\n"
            "; Comentario=nao\r\n"
            "sem igual\r\n"
            "[loja]\r\n"
            "Servidor=127.0.0.1\r\n"
            "[SISTEMA]\r\n"
            "Chave=duplicada\r\n"
            "SoNaSegunda=x\r\n");
  const struct {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"sistema", "chave", "primeira"},             // names without case, first key
      {"Sistema", "espacos", "valor com espaços"},  // trimmed
      {"Sistema", "Aspas", "entre aspas"},
      {"Sistema", "Simples", " simples "},    // quotes removed, blanks inside kept
      {"Sistema", "Mistas", "\"mistas'"},     // quotes that do not match stay
      {"Sistema", "Vazia", ""},               // present and empty: not the default
      {"Sistema", "; Comentario", "padrão"},  // a comment is no key
      {"Sistema", "sem igual", "padrão"},
      {"Sistema", "solto", "padrão"},  // lines before the first section
      {"LOJA", "SERVIDOR", "127.0.0.1"},
      {"Sistema", "SoNaSegunda", "padrão"},  // only the first same-named section counts
      {"Nenhuma", "Chave", "padrão"},
  };
  for (const auto& c : cases) {
    // Every miss returns the fallback given here, which lets a present but empty value be told
    // apart from an absent one.
    EXPECT_EQ(ini.ReadString(c.section, c.key, "padrão"), c.expected) << c.section << "/" << c.key;
  }
}

TEST_F(IniFileTest, CutsLongValuesTo2047Characters) {
  std::string longValue;
  for (int i = 0; i < 5000; ++i)
    longValue += "é";
  WriteFile(Path(), "[S]\nV=" + longValue + "\n");
  std::string expected;
  for (int i = 0; i < 2047; ++i)
    expected += "é";
  // The limit counts characters, not bytes: the 5000 two-byte characters come back as 2047 copies
  // of é, which is 4094 bytes in UTF-8.
  EXPECT_EQ(ini.ReadString("S", "V", ""), expected);
}

TEST_F(IniFileTest, ReadsIntegersInDecimalOrWithThe0xPrefix) {
  const struct {
    const char* stored;
    int expected;
  } cases[] = {
      {"12", 12}, {"-5", -5},     {"0x10", 16}, {"0X1f", 31},        {"0xFFFFFFFF", -1},
      {"0x", 99}, {"abc", 99},    {"", 99},     {"0x1G", 99},        {"12abc", 99},
      {"'7'", 7}, {"  42  ", 42}, {"010", 10},  {"0x100000000", 99},
  };
  for (const auto& c : cases) {
    WriteFile(Path(), std::string("[S]\r\nV=") + c.stored + "\r\n");
    // The whole text must parse. Trailing letters, a bare 0x, or a value past 32 bits give the
    // fallback 99, while 0xFFFFFFFF wraps to -1 and 010 is decimal 10, not octal. Quotes and
    // blanks are removed first, as in ReadString.
    EXPECT_EQ(ini.ReadInteger("S", "V", 99), c.expected) << c.stored;
  }
  EXPECT_EQ(ini.ReadInteger("S", "Ausente", 99), 99);
}

TEST_F(IniFileTest, ReadsBooleansAsIntegersThatAreTrueUnlessZero) {
  const struct {
    const char* stored;  // nullptr: the key is absent
    bool fallback;
    bool expected;
  } cases[] = {
      {"2", false, true},  {"1", false, true},    {"0", true, false},    {"-1", false, true},
      {"abc", true, true}, {"abc", false, false}, {nullptr, true, true}, {nullptr, false, false},
  };
  for (const auto& c : cases) {
    // A null stored text writes the section without the key, which tests the fallback path.
    WriteFile(Path(), c.stored ? std::string("[S]\r\nV=") + c.stored + "\r\n" : "[S]\r\n");
    // Any integer other than 0 is true; a text that is not an integer gives the fallback, as abc
    // shows under both fallbacks.
    EXPECT_EQ(ini.ReadBool("S", "V", c.fallback), c.expected)
        << (c.stored ? c.stored : "(ausente)") << " padrão " << c.fallback;
  }
}

TEST_F(IniFileTest, WritesIntegersInDecimalAndBooleansAsOneOrZero) {
  ini.WriteInteger("S", "Inteiro", -7);
  ini.WriteBool("S", "Sim", true);
  ini.WriteBool("S", "Nao", false);
  // Starting from no file, the keys appear in call order with CRLF endings.
  EXPECT_EQ(Content(), "[S]\r\nInteiro=-7\r\nSim=1\r\nNao=0\r\n");
}

TEST_F(IniFileTest, CurrencyComesBackWithItsFourDecimals) {
  // INT64_MIN and INT64_MAX check the round trip at both ends of the range.
  const std::int64_t cases[] = {0, 125000, -5, 1, 123456789, INT64_MIN, INT64_MAX};
  for (const std::int64_t scaled : cases) {
    ini.WriteCurrency("S", "Valor", config::Currency{scaled});
    // The fallback 42 matches no case, so a failed read would show.
    EXPECT_EQ(ini.ReadCurrency("S", "Valor", config::Currency{42}).Scaled, scaled);
  }
  ini.WriteCurrency("S", "Valor", config::Currency{125000});
  // The test runs in the C locale, whose decimal separator is the point.
  EXPECT_EQ(ini.ReadString("S", "Valor", ""), "12.5");
  ini.WriteString("S", "Valor", "doze");
  // A text that does not parse as currency gives back the fallback unchanged.
  EXPECT_EQ(ini.ReadCurrency("S", "Valor", config::Currency{42}).Scaled, 42);
}

TEST_F(IniFileTest, ListsSectionsInFileOrderWithDuplicates) {
  WriteFile(Path(), "x=1\n[Sistema]\n[Loja]\n  [ Matriz ]  \n[SISTEMA]\n[Loja]\n[sem fim\n");
  // Blanks around and inside the brackets are dropped, a header without ] is not a section, and
  // the key line before the first header is ignored.
  EXPECT_EQ(ini.ReadSections(), (Strings{"Sistema", "Loja", "Matriz", "SISTEMA", "Loja"}));
}

TEST_F(IniFileTest, KeepsTheLineEndingOfTheFile) {
  // Runs once for each line-ending style; the new key line takes the same ending as the rest of
  // the file.
  for (const std::string eol : {"\r\n", "\n"}) {
    WriteFile(Path(), "[A]" + eol + "x=1" + eol + "[B]" + eol + "y=2" + eol);
    EXPECT_EQ(ini.ReadString("B", "y", ""), "2");
    ini.WriteString("A", "z", "3");
    EXPECT_EQ(Content(), "[A]" + eol + "x=1" + eol + "z=3" + eol + "[B]" + eol + "y=2" + eol);
  }
}

TEST_F(IniFileTest, CreatesAMissingFileWithWindowsLineBreaks) {
  EXPECT_EQ(ini.ReadString("Sistema", "Server", "padrão"), "padrão");
  ini.WriteString("Sistema", "Server", "x");
  EXPECT_EQ(Content(), "[Sistema]\r\nServer=x\r\n");
}

TEST_F(IniFileTest, EditsTouchOnlyTheirOwnLines) {
  // The cases pin down the edit rules. An existing key line is rewritten as key=value, dropping
  // its blanks but keeping its original spelling. A new key goes after the last key line of its
  // section, ahead of comments and blank lines. A new section is set off from the previous one by
  // exactly one blank line. Each CR or LF inside a value becomes a blank, so a\r\n[B] is written
  // as a  [B]. A final line without a break gets one only when a new line follows it.
  const struct {
    const char* name;
    const char* before;
    std::function<void(IniFile&)> edit;
    const char* after;
  } cases[] = {
      {"existing key keeps its spelling", "[A]\r\n Chave = velho \r\n",
       [](IniFile& f) { f.WriteString("a", "CHAVE", "novo"); }, "[A]\r\nChave=novo\r\n"},
      {"new key after the last key of its section", "[A]\r\nx=1\r\n; nota\r\n\r\n[B]\r\ny=2\r\n",
       [](IniFile& f) { f.WriteString("A", "z", "3"); },
       "[A]\r\nx=1\r\nz=3\r\n; nota\r\n\r\n[B]\r\ny=2\r\n"},
      {"new key in a section without keys", "[A]\r\n; nota\r\n[B]\r\n",
       [](IniFile& f) { f.WriteString("A", "z", "3"); }, "[A]\r\nz=3\r\n; nota\r\n[B]\r\n"},
      {"new section after one blank line", "[A]\r\nx=1\r\n",
       [](IniFile& f) { f.WriteString("B", "y", "2"); }, "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
      {"new section after an existing blank line", "[A]\r\nx=1\r\n\r\n",
       [](IniFile& f) { f.WriteString("B", "y", "2"); }, "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
      {"first of two same-named sections", "[A]\r\nx=1\r\n[a]\r\nx=2\r\n",
       [](IniFile& f) { f.WriteString("A", "x", "9"); }, "[A]\r\nx=9\r\n[a]\r\nx=2\r\n"},
      {"line breaks in a value stay on its line", "[A]\r\n",
       [](IniFile& f) { f.WriteString("A", "x", "a\r\n[B]"); }, "[A]\r\nx=a  [B]\r\n"},
      {"erase section up to the next one", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n; nota\r\n[C]\r\n",
       [](IniFile& f) { f.EraseSection("b"); }, "[A]\r\nx=1\r\n\r\n[C]\r\n"},
      {"erase only the first same-named section", "[A]\r\nx=1\r\n[B]\r\n[a]\r\nx=2\r\n",
       [](IniFile& f) { f.EraseSection("A"); }, "[B]\r\n[a]\r\nx=2\r\n"},
      {"delete the first matching key", "[A]\r\nx=1\r\nX=2\r\ny=3\r\n",
       [](IniFile& f) { f.DeleteKey("a", "X"); }, "[A]\r\nX=2\r\ny=3\r\n"},
      {"delete an absent key", "[A]\r\nx=1", [](IniFile& f) { f.DeleteKey("A", "y"); },
       "[A]\r\nx=1"},
      {"lines keep their own line breaks", "[A]\nx=1\r\ny=2\n",
       [](IniFile& f) { f.WriteString("A", "y", "3"); }, "[A]\nx=1\r\ny=3\n"},
      {"a last line without a break gets one when lines follow it", "[A]\r\nx=1",
       [](IniFile& f) { f.WriteString("A", "z", "3"); }, "[A]\r\nx=1\r\nz=3\r\n"},
      {"a last line ending with a carriage return keeps it", "[A]\nx=1\r",
       [](IniFile& f) { f.WriteString("A", "z", "3"); }, "[A]\nx=1\r\r\nz=3\n"},
      {"a last line without a break stays so", "[A]\r\nx=1\r\n[B]\r\ny=2",
       [](IniFile& f) { f.WriteString("A", "x", "9"); }, "[A]\r\nx=9\r\n[B]\r\ny=2"},
  };
  // Each case rewrites the file from scratch, so one edit's result never feeds the next.
  for (const auto& c : cases) {
    WriteFile(Path(), c.before);
    c.edit(ini);
    EXPECT_EQ(Content(), c.after) << c.name;
  }
}

TEST_F(IniFileTest, CommentsStrayLinesAndDuplicateSectionsSurviveAWrite) {
  const std::string original = Data("compartilhado.ini");
  WriteFile(Path(), original);
  ini.WriteString("Loja", "Porta", "3306");
  std::string expected = original;
  // The expected text is the original with Porta=3306 inserted right after the Alias=shop line; 12
  // is that line's length including its CRLF.
  expected.insert(expected.find("Alias=shop\r\n") + 12, "Porta=3306\r\n");
  EXPECT_EQ(Content(), expected);
  EXPECT_EQ(ini.ReadString("Sistema", "Server", ""), "https://atualizacao.velmora.com.br/api/V1/");
}

TEST_F(IniFileTest, Utf16FileIsReadAndWrittenBackAsUtf16WithItsMark) {
  WriteFile(Path(), Data("utf16le-bom.ini"));
  EXPECT_EQ(ini.ReadString("loja", "Servidor", ""), "São Paulo");
  EXPECT_EQ(ini.ReadString("Sistema", "PathBackup", ""), "/srv/cópia/");
  ini.WriteString("Loja", "Alias", "ação");
  const std::string bytes = Content();
  // The written bytes begin with the UTF-16LE byte order mark FF FE, and the remainder converts
  // back to the expected UTF-8 text with CRLF endings.
  ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(
      platform::Convert(bytes.substr(2), "UTF-16LE", "UTF-8"),
      "[Sistema]\r\nPathBackup=/srv/cópia/\r\n[Loja]\r\nServidor=São Paulo\r\nAlias=ação\r\n");
}

TEST_F(IniFileTest, Utf8MarkIsKept) {
  WriteFile(Path(), "\xEF\xBB\xBF[A]\nx=ação\n");
  EXPECT_EQ(ini.ReadString("A", "x", ""), "ação");
  // The mark is not read as part of the first section name.
  EXPECT_EQ(ini.ReadSections(), Strings{"A"});
  ini.WriteString("A", "y", "é");
  // The write keeps both the mark and the file's LF endings.
  EXPECT_EQ(Content(), "\xEF\xBB\xBF[A]\nx=ação\ny=é\n");
}

// A character that does not decode reads as "?", spoils no other line, and a write elsewhere
// leaves its bytes alone.
TEST_F(IniFileTest, UndecodableBytesReadAsQuestionMarkAndSurviveOtherWrites) {
  const struct {
    const char* file;
    const char* key;
    const char* expected;
    std::string keptLine;  // the undecodable line, as bytes
  } cases[] = {
      {"ini-1", "k", "?x", std::string("k\0=\0\x00\xD8x\0\r\0\n\0", 12)},
      {"ini-2", "name", "Jos?", "name=Jos\xE9\r\n"},
  };
  for (const auto& c : cases) {
    const std::string original =
        ReadFile(std::string(ATUALIZADOR_TEST_DATA) + "/reproducers/" + c.file);
    WriteFile(Path(), original);
    // Only the bad character turns into ?; the rest of that value and the neighbouring keys a and
    // c read normally.
    EXPECT_EQ(ini.ReadString("s", c.key, ""), c.expected) << c.file;
    EXPECT_EQ(ini.ReadString("s", "a", ""), "b") << c.file;
    EXPECT_EQ(ini.ReadString("s", "c", ""), "d") << c.file;
    ini.WriteString("s", "c", "e");
    const std::string written = Content();
    EXPECT_NE(written.find(c.keptLine), std::string::npos) << c.file;
    // Changing c from d to e keeps the length, so equal sizes show that no other line was
    // rewritten or re-encoded.
    EXPECT_EQ(written.size(), original.size()) << c.file;
    EXPECT_EQ(ini.ReadString("s", "c", ""), "e") << c.file;
    EXPECT_EQ(ini.ReadString("s", "a", ""), "b") << c.file;
  }
}

TEST_F(IniFileTest, Utf16FileCutInsideAUnitStaysInStepWhenLinesFollow) {
  std::string original = Data("utf16le-bom.ini");
  // Drops the final UTF-16 CR LF and then appends a single byte, so the file ends in half a code
  // unit.
  if (original.ends_with(std::string("\r\0\n\0", 4))) original.resize(original.size() - 4);
  WriteFile(Path(), original + "Z");
  ini.WriteString("Novo", "k", "v");
  EXPECT_EQ(ini.ReadString("Novo", "k", ""), "v");
  // The stray byte reads as ? at the end of the last value, and the new section still parses, so
  // the lines after it stay aligned to two-byte units.
  EXPECT_EQ(ini.ReadString("loja", "Servidor", ""), "São Paulo?");
  EXPECT_EQ(ini.ReadSections(), (Strings{"Sistema", "Loja", "Novo"}));
}

TEST_F(IniFileTest, RefusesNamesThatCouldNotBeFoundAgain) {
  const std::string original = "[A]\r\nx=1\r\n";
  const struct {
    const char* section;
    const char* key;
  } cases[] = {
      {"A", "a=b"},  {"A", "[x]"}, {"A", ";x"},  {"A", "a\r\nb"}, {"A", " x"},
      {"A", "x\t"},  {"A", ""},    {"B=1", "x"}, {"[B]", "x"},    {"B;", "x"},
      {"B\nC", "x"}, {" B", "x"},  {"B ", "x"},  {"", "x"},
  };
  for (const auto& c : cases) {
    WriteFile(Path(), original);
    try {
      // Each name here would read back differently or not at all: it contains =, brackets, a
      // leading ; or a line break, has leading or trailing blanks or a tab, or is empty. The write
      // is refused before the file is touched.
      ini.WriteString(c.section, c.key, "2");
      ADD_FAILURE() << "wrote [" << c.section << "] " << c.key;
    } catch (const config::ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(Path()), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("inválido"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Content(), original);
  }
  // Blanks inside a name and other punctuation are fine.
  ini.WriteString("Loja 1", "Chave com ]", "2");
  // Lookup ignores case for names with inner blanks too.
  EXPECT_EQ(ini.ReadString("loja 1", "chave com ]", ""), "2");
}

TEST_F(IniFileTest, ReadOnlyFileRefusesEveryWriteAndStaysAsItWas) {
  const std::string original = "[A]\r\nx=1\r\n";
  const std::function<void(IniFile&)> writes[] = {
      [](IniFile& f) { f.WriteString("A", "x", "2"); },
      [](IniFile& f) { f.DeleteKey("A", "x"); },
      [](IniFile& f) { f.EraseSection("A"); },
  };
  for (const auto& write : writes) {
    WriteFile(Path(), original);
    // Mode 0444 leaves the file read-only; the loop sets 0644 again afterwards so that the next
    // iteration and the cleanup can write it.
    ASSERT_EQ(chmod(Path().c_str(), 0444), 0);
    try {
      write(ini);
      ADD_FAILURE() << "a read-only file was written";
    } catch (const config::ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(Path()), std::string::npos) << e.what();
    }
    EXPECT_EQ(Content(), original);
    ASSERT_EQ(chmod(Path().c_str(), 0644), 0);
  }
}

TEST_F(IniFileTest, MissingFolderReadsAsEmptyAndItsWritesFailNamingTheFile) {
  // Two folder levels that do not exist: reads treat the file as absent, and the failed write must
  // not create the folders.
  const std::string path = dir.Path() + "nao/existe/Quorvel.ini";
  IniFile missing(platform::FileSystem::Default(), path);
  EXPECT_EQ(missing.ReadString("Sistema", "Server", "padrão"), "padrão");
  EXPECT_TRUE(missing.ReadSections().empty());
  try {
    missing.WriteString("Sistema", "Server", "x");
    ADD_FAILURE() << "wrote into a missing folder";
  } catch (const config::ConfigError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  struct stat st {};
  // stat failing on the first folder shows that no folder was made.
  EXPECT_NE(stat((dir.Path() + "nao").c_str(), &st), 0);
}

TEST_F(IniFileTest, UnreadableFileReadsAsEmptyAndIsNotReplaced) {
  // A folder where the file should be cannot be read as a file.
  ASSERT_EQ(mkdir(Path().c_str(), 0755), 0);
  // A directory at the file's path reads like a missing file and returns the fallback 5.
  EXPECT_EQ(ini.ReadInteger("S", "V", 5), 5);
  EXPECT_THROW(ini.WriteInteger("S", "V", 1), config::ConfigError);
  struct stat st {};
  ASSERT_EQ(stat(Path().c_str(), &st), 0);
  // The directory is still there after the refused write and has not been replaced by a file.
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(IniFileTest, EveryCallSeesTheFileAsItIsNow) {
  // A second IniFile on the same path: ini sees its write at once, so neither object keeps its own
  // copy of the file.
  IniFile other(platform::FileSystem::Default(), Path());
  WriteFile(Path(), "[S]\r\nV=1\r\n");
  EXPECT_EQ(ini.ReadString("S", "V", ""), "1");
  WriteFile(Path(), "[S]\r\nV=2\r\n");  // the ERP program writes meanwhile
  EXPECT_EQ(ini.ReadString("S", "V", ""), "2");
  other.WriteString("S", "V", "3");
  EXPECT_EQ(ini.ReadString("S", "V", ""), "3");
  EXPECT_EQ(Content(), "[S]\r\nV=3\r\n");
}

}  // namespace
