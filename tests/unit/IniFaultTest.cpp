/*
 * Tests that configuration writes made over a failing file layer throw config::ConfigError and
 * leave both the file and its folder as they were. Each run turns on one fault from kFaults in a
 * FaultyFileSystem, then hands that layer to an IniFile, a Session or a UserSettingsStore.
 * ExpectRefused lists the folder, runs the write, checks that the error text names the expected
 * thing, and compares the file bytes and the folder listing afterwards. The refused counter shows
 * that the faulty layer was actually asked and not bypassed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FaultyFileSystem.h"
#include "RecordingUi.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "config/Config.h"
#include "config/ConfigError.h"
#include "config/IniFile.h"
#include "config/UserSettingsStore.h"
#include "session/Session.h"

namespace {

using testsupport::FaultyFileSystem;
using testsupport::ReadFile;
using testsupport::WriteFile;
using Strings = std::vector<std::string>;

// Sorting makes two listings compare equal whatever order the directory yields, so any file a
// failed write left behind changes the result.
Strings Entries(const std::string& folder) {
  Strings names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A fault of the file layer; path is the file being written.
struct Fault {
  const char* name;
  // Sets the fault on the given layer; only the read-only faults use the path.
  std::function<void(FaultyFileSystem&, const std::string& path)> apply;
};

// What can go wrong under a settings file that is replaced whole.
const Fault kFaults[] = {
    {"disk full", [](FaultyFileSystem& f, const std::string&) { f.spaceLeft = 5; }},
    {"flush fails", [](FaultyFileSystem& f, const std::string&) { f.failSync = true; }},
    {"rename fails", [](FaultyFileSystem& f, const std::string&) { f.failRename = true; }},
    {"read-only file", [](FaultyFileSystem& f, const std::string& path) { f.readOnly = {path}; }},
    {"read-only folder",
     [](FaultyFileSystem& f, const std::string& path) {
       // Marks the folder that holds the file read-only, rather than the file itself.
       f.readOnly = {std::filesystem::path(path).parent_path().string()};
     }},
};

// The write raises ConfigError naming the file; the file and its folder are as before.
void ExpectRefused(const std::function<void()>& write, const std::string& mentioned,
                   const std::string& file, const std::string& before) {
  // Taken before the write, so that an entry added or removed by it is caught and not only a
  // change to the file's bytes.
  const Strings entries = Entries(std::filesystem::path(file).parent_path().string());
  try {
    write();
    // Reached only if write() returned without throwing.
    ADD_FAILURE() << "the write went through";
  } catch (const config::ConfigError& e) {
    EXPECT_NE(std::string(e.what()).find(mentioned), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(Entries(std::filesystem::path(file).parent_path().string()), entries);
}

TEST(IniFault, AFailedWriteOfTheConfigurationFileLeavesItAsItWas) {
  const std::string before = "[Sistema]\r\nServer=http://antigo\r\n[Loja]\r\nServidor=a\r\n";
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    testsupport::TempDir dir;
    const std::string path = dir.Path() + "Quorvel.ini";
    WriteFile(path, before);
    FaultyFileSystem files;
    fault.apply(files, path);
    config::IniFile ini(files, path);
    // The 200-character value does not fit in the 5 bytes of space that the disk-full fault
    // leaves, so that case fails for lack of space.
    ExpectRefused([&] { ini.WriteString("Loja", "Servidor", std::string(200, 'x')); }, path, path,
                  before);
    // The first write was refused, so this one starts from the same bytes as before.
    ExpectRefused([&] { ini.EraseSection("Loja"); }, path, path, before);
  }
}

TEST(IniFault, ANewFileInAReadOnlyFolderIsNotMade) {
  testsupport::TempDir dir;
  FaultyFileSystem files;
  // With the folder read-only and no file yet, the write has nothing to replace and must not
  // create the file.
  files.readOnly = {dir.Path()};
  config::IniFile ini(files, dir.Path() + "Quorvel.ini");
  EXPECT_THROW(ini.WriteString("Sistema", "Server", "x"), config::ConfigError);
  EXPECT_GT(files.refused, 0);
  EXPECT_EQ(Entries(dir.Path()), Strings{});
}

// The session's file layer reaches the configuration's accessors.
TEST(IniFault, TheSessionsFilesCarryTheConfigurationsWrites) {
  testsupport::TempDir install;
  testsupport::TempDir home;
  // XDG_CONFIG_HOME points at a fresh temporary folder while the test runs.
  const testsupport::ScopedEnv xdg("XDG_CONFIG_HOME", home.Path());
  const std::string path = install.Path() + "Quorvel.ini";
  const std::string before = "[Sistema]\r\nServer=\r\n[Loja]\r\nServidor=a\r\n";
  WriteFile(path, before);
  FaultyFileSystem files;
  session::Session session(files);
  testsupport::RecordingUi ui;
  ASSERT_TRUE(session.InitConfig(install.Path(), false, ui));
  // The fault is turned on only after InitConfig succeeded, so setup is not refused and only the
  // later write meets it.
  files.failRename = true;
  ExpectRefused([&] { session.Config()->Sistema().RemoveConnection("Loja"); }, path, path, before);
  EXPECT_GT(files.refused, 0);
}

TEST(SettingsStoreFault, AFailedWriteOfAValueLeavesTheOldValues) {
#ifdef _WIN32
  GTEST_SKIP() << "the settings store is the registry on Windows (UserRegistryTest)";
#endif
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    testsupport::TempDir home;
    const std::string root = home.Path() + "Velmora/Quorvel";
    // Written through the real file system, so a values file exists for the faulty store to
    // replace.
    config::UserSettingsStore(platform::FileSystem::Default(), root)
        .WriteValue("Conexao", "ConexaoSelecionada", "Loja");
    // The file the store rewrites for the Conexao key; its current bytes are the baseline.
    const std::string values = root + "/Conexao/.values";
    const std::string before = ReadFile(values);
    FaultyFileSystem files;
    fault.apply(files, values);
    config::UserSettingsStore store(files, root);
    // The key is spelled in a different case here, and the error is expected to name the value,
    // not the path.
    ExpectRefused([&] { store.WriteValue("conexao", "ConexaoSelecionada", "Matriz"); },
                  "ConexaoSelecionada", values, before);
    // A read through the same faulty store still returns the old value.
    EXPECT_EQ(store.ReadValue("Conexao", "ConexaoSelecionada"), "Loja");
  }
}

TEST(SettingsStoreFault, AKeyInAReadOnlyFolderIsNotMade) {
#ifdef _WIN32
  GTEST_SKIP() << "the settings store is the registry on Windows (UserRegistryTest)";
#endif
  testsupport::TempDir home;
  const std::string root = home.Path() + "Velmora/Quorvel";
  // An empty key name leaves the root folder in place, so the read-only fault has an existing
  // folder to apply to.
  config::UserSettingsStore(platform::FileSystem::Default(), root).CreateKey("");
  FaultyFileSystem files;
  files.readOnly = {root};
  config::UserSettingsStore store(files, root);
  EXPECT_THROW(store.WriteValue("Usuario0001\\Pesquisa", "Column", "codigo"), config::ConfigError);
  EXPECT_GT(files.refused, 0);
  // No sub-folder for the nested key was left under the root.
  EXPECT_EQ(Entries(root), Strings{});
}

}  // namespace
