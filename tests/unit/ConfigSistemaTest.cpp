/*
 * Tests config::SystemSettings, which reads and writes the Sistema section of the INI file and
 * treats the other sections as connection profiles. Properties are rows in string, integer,
 * boolean and currency tables; FindRow fetches them by name and they are passed to Get and Set.
 * Some rows store under a different key, some repair or default the file when read, some have no
 * setter, and one lives only in memory. Tests rewrite the file between reads and expect the new
 * content, so each call reflects the file as it is then.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempDir.h"
#include "config/SystemSettings.h"
#include "config/VendorConstants.h"
#include "platform/SystemPaths.h"

namespace {

using config::FindRow;
using config::kSistemaBooleans;
using config::kSistemaIntegers;
using config::kSistemaStrings;
using testsupport::ReadFile;
using testsupport::WriteFile;
using Strings = std::vector<std::string>;

class SistemaTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir.Path() + "Quorvel.ini"; }
  std::string Content() const { return ReadFile(Path()); }
  // A "Sistema" section holding one line, or none when line is empty.
  void WriteSistema(const std::string& line) {
    // The trailing Loja section lets the expected texts show where a repaired key goes: at the end
    // of Sistema, before Loja.
    WriteFile(Path(), "[Sistema]\r\n" + (line.empty() ? "" : line + "\r\n") + "[Loja]\r\n");
  }

  testsupport::TempDir dir;
  // Declared after dir so the temporary folder exists when the settings object is built on its
  // path.
  config::SystemSettings sistema{platform::FileSystem::Default(), dir.Path() + "Quorvel.ini"};
};

TEST_F(SistemaTest, ProfilesAreTheSectionsLessTheFirstSistema) {
  const struct {
    const char* file;
    Strings expected;
  } cases[] = {
      {"[Sistema]\n[Loja]\n[Matriz]\n", {"Loja", "Matriz"}},
      {"[Loja]\n[SISTEMA]\n[Matriz]\n", {"Loja", "Matriz"}},
      {"[Loja]\n[sistema]\n[Matriz]\n[Sistema]\n", {"Loja", "Matriz", "Sistema"}},
      {"[Sistema]\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    WriteFile(Path(), c.file);
    EXPECT_EQ(sistema.ConnectionNameList(), c.expected) << c.file;
  }
}

TEST_F(SistemaTest, FindConnectionIgnoresCaseAndNeverFindsSistema) {
  WriteFile(Path(), "[Sistema]\n[Loja]\n");
  // Profile names match without regard to case, but Sistema is never a profile, even when the file
  // has that section.
  EXPECT_TRUE(sistema.FindConnection("loja"));
  EXPECT_TRUE(sistema.FindConnection("LOJA"));
  EXPECT_FALSE(sistema.FindConnection("Sistema"));
  EXPECT_FALSE(sistema.FindConnection("Matriz"));
}

TEST_F(SistemaTest, RemoveConnectionErasesTheWholeSection) {
  WriteFile(Path(), "[Sistema]\r\n[Loja]\r\nServidor=a\r\nPorta=1\r\n[Matriz]\r\nServidor=b\r\n");
  // The name matches regardless of case, and the header goes together with every key below it up
  // to the next section.
  sistema.RemoveConnection("LOJA");
  EXPECT_EQ(Content(), "[Sistema]\r\n[Matriz]\r\nServidor=b\r\n");
  EXPECT_EQ(sistema.ConnectionNameList(), Strings{"Matriz"});
}

TEST_F(SistemaTest, EmptyServerIsRepairedInTheFile) {
  const std::string fallback(config::kApiBaseUrlDefault);
  const struct {
    const char* line;
    std::string expected;
    bool repaired;
  } cases[] = {
      {"Server=", fallback, true},
      {"", fallback, true},
      {"Server=\"\"", fallback, true},
      {"Server=https://outro.exemplo/api/", "https://outro.exemplo/api/", false},
  };
  for (const auto& c : cases) {
    WriteSistema(c.line);
    // Captured so the unrepaired case can show the file did not change at all.
    const std::string before = Content();
    EXPECT_EQ(sistema.ServerRegistro(), c.expected) << c.line;
    if (c.repaired) {
      EXPECT_EQ(Content(), "[Sistema]\r\nServer=" + fallback + "\r\n[Loja]\r\n") << c.line;
    } else {
      EXPECT_EQ(Content(), before) << c.line;
    }
  }
}

TEST_F(SistemaTest, LegacyWebHostIsReplacedOnlyWhenSpelledExactly) {
  const std::string fallback(config::kWebUrlDefault);
  const auto& serverHttp = FindRow(kSistemaStrings, "Server_HTTP");
  const struct {
    const char* stored;
    std::string expected;
    bool replaced;
  } cases[] = {
      {"velmora.ddns.net", fallback, true},
      {"servidor.velmora.com.br", fallback, true},
      {"VELMORA.DDNS.NET", "VELMORA.DDNS.NET", false},
      {"http://velmora.ddns.net", "http://velmora.ddns.net", false},
      {"https://web.exemplo", "https://web.exemplo", false},
  };
  for (const auto& c : cases) {
    WriteSistema(std::string("Server_HTTP=") + c.stored);
    EXPECT_EQ(sistema.Get(serverHttp), c.expected) << c.stored;
    const std::string stored = c.replaced ? fallback : c.stored;
    EXPECT_EQ(Content(), "[Sistema]\r\nServer_HTTP=" + stored + "\r\n[Loja]\r\n") << c.stored;
  }
  WriteSistema("");
  EXPECT_EQ(sistema.Get(serverHttp), fallback);
  // A missing Server_HTTP gets the default in the result but, unlike Server, is not written.
  EXPECT_EQ(Content(), "[Sistema]\r\n[Loja]\r\n");  // absent is only defaulted
}

TEST_F(SistemaTest, ImportaNFeIntegersAreTheStoredValueWhenPositiveElseMinusOne) {
  const auto& serie = FindRow(kSistemaIntegers, "ImportaNFeSerieNF");
  const struct {
    const char* line;
    int expected;
  } cases[] = {
      {"ImportaNFeSerieNF=0", -1}, {"ImportaNFeSerieNF=abc", -1}, {"ImportaNFeSerieNF=0x10", 16},
      {"ImportaNFeSerieNF=5", 5},  {"ImportaNFeSerieNF=-3", -1},  {"", -1},
  };
  for (const auto& c : cases) {
    WriteSistema(c.line);
    EXPECT_EQ(sistema.Get(serie), c.expected) << c.line;
  }
  // The property ImportaNFeTipoMov is stored under another key.
  WriteSistema("UltimoTipoMovImportacao=4");
  // Reads the UltimoTipoMovImportacao line just written, so this row's key differs from its name.
  EXPECT_EQ(sistema.Get(FindRow(kSistemaIntegers, "ImportaNFeTipoMov")), 4);
}

TEST_F(SistemaTest, NFSeExportCompactaIsTrueUnlessZero) {
  const auto& compacta = FindRow(kSistemaBooleans, "NFSeExportCompacta");
  const struct {
    const char* line;
    bool expected;
  } cases[] = {{"NFSeExportCompacta=2", true}, {"", true}, {"NFSeExportCompacta=0", false}};
  for (const auto& c : cases) {
    WriteSistema(c.line);
    EXPECT_EQ(sistema.Get(compacta), c.expected) << c.line;
  }
}

TEST_F(SistemaTest, AbsentConexaoRemotaIsWrittenAsZeroOnFirstRead) {
  const auto& remota = FindRow(kSistemaBooleans, "ConexaoRemota");
  WriteSistema("");
  // The first read of a missing ConexaoRemota writes 0 into the section. A present value is read
  // and left as it is.
  EXPECT_FALSE(sistema.Get(remota));
  EXPECT_EQ(Content(), "[Sistema]\r\nConexaoRemota=0\r\n[Loja]\r\n");
  WriteSistema("ConexaoRemota=1");
  EXPECT_TRUE(sistema.Get(remota));
  EXPECT_EQ(Content(), "[Sistema]\r\nConexaoRemota=1\r\n[Loja]\r\n");
}

TEST_F(SistemaTest, PathBackupDefaultsToTheBackupFolderBesideTheExecutable) {
  WriteSistema("");
  // The default is the executable's folder with backup/ appended; a stored value replaces it
  // whole.
  EXPECT_EQ(sistema.PathBackup(), platform::FolderOf(platform::ExecutablePath()) + "backup/");
  WriteSistema("PathBackup=/srv/copias/");
  EXPECT_EQ(sistema.PathBackup(), "/srv/copias/");
}

// Every row of the table, read from an empty section, gives its default.
TEST_F(SistemaTest, EveryPropertyReadsItsDefaultFromAnEmptySection) {
  const auto check = [&](const auto& rows, auto expectedOf) {
    for (const auto& row : rows) {
      // The section is rewritten before each row because some rows write their default when read.
      // Each row then starts from the same empty section.
      WriteSistema("");
      EXPECT_EQ(sistema.Get(row), expectedOf(row)) << row.Name;
    }
  };
  const std::string exeFolder = platform::FolderOf(platform::ExecutablePath());
  // Rows with the BelowExecutableFolder rule are expected as the executable's folder followed by
  // the default; other rows as the default alone.
  check(kSistemaStrings, [&](const config::StringProperty& row) {
    return (row.Rule == config::ReadRule::BelowExecutableFolder ? exeFolder : "") +
           std::string(row.Default);
  });
  check(kSistemaIntegers, [](const config::IntegerProperty& row) { return row.Default; });
  check(kSistemaBooleans, [](const config::BooleanProperty& row) { return row.Default; });
  check(config::kSistemaCurrencies,
        [](const config::CurrencyProperty& row) { return row.Default; });
}

TEST_F(SistemaTest, SettersWriteTheirOwnKey) {
  WriteSistema("");
  // PathExportQuestor is stored as PathExportarQuestor and ImportaNFeTipoMov as
  // UltimoTipoMovImportacao. Keys are appended at the end of Sistema in call order, and booleans
  // are written as 0 or 1.
  sistema.Set(FindRow(kSistemaStrings, "PathExportQuestor"), "/srv/questor/");
  sistema.Set(FindRow(kSistemaIntegers, "ImportaNFeTipoMov"), 7);
  sistema.Set(FindRow(kSistemaBooleans, "NFSeExportRemove"), false);
  // Currency{25000} is written as 2.5, so the stored integer is divided by 10000 when it becomes
  // text.
  sistema.Set(FindRow(config::kSistemaCurrencies, "EstoqueEtiquetaValorSugeridoValor"),
              config::Currency{25000});
  EXPECT_EQ(Content(),
            "[Sistema]\r\n"
            "PathExportarQuestor=/srv/questor/\r\n"
            "UltimoTipoMovImportacao=7\r\n"
            "NFSeExportRemove=0\r\n"
            "EstoqueEtiquetaValorSugeridoValor=2.5\r\n"
            "[Loja]\r\n");
}

TEST_F(SistemaTest, PropertiesWithoutSetterCannotBeWritten) {
  WriteSistema("");
  // A row without a setter throws logic_error and writes nothing, as the unchanged file shows.
  EXPECT_THROW(sistema.Set(FindRow(kSistemaStrings, "ServerRegistro"), "x"), std::logic_error);
  EXPECT_THROW(sistema.Set(FindRow(kSistemaBooleans, "Log"), true), std::logic_error);
  EXPECT_EQ(Content(), "[Sistema]\r\n[Loja]\r\n");
}

TEST_F(SistemaTest, TelaPedidoLivesInMemoryOnly) {
  const auto& tela = FindRow(kSistemaIntegers, "TelaPedido");
  WriteSistema("TelaPedido=9");
  // The stored 9 is ignored. Set keeps 5 only in this object: the file is unchanged, and a new
  // SystemSettings on the same file reads 0.
  EXPECT_EQ(sistema.Get(tela), 0);
  sistema.Set(tela, 5);
  EXPECT_EQ(sistema.Get(tela), 5);
  EXPECT_EQ(Content(), "[Sistema]\r\nTelaPedido=9\r\n[Loja]\r\n");
  EXPECT_EQ(config::SystemSettings(platform::FileSystem::Default(), Path()).Get(tela), 0);
}

}  // namespace
