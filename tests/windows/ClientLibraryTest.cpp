// The database client library loaded at run time. Expects libmariadb.dll beside the test
// program; the connection cases need the MariaDB of ATUALIZADOR_TEST_DB_HOST/PORT.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BuiltBeside.h"
#include "db/ClientApi.h"
#include "db/Connection.h"
#include "platform/PathText.h"
#include "platform/SharedLibrary.h"
#include "platform/SystemPaths.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kClientFile = "libmariadb.dll";

fs::path SystemFolder() {
  std::vector<wchar_t> path(MAX_PATH);
  const UINT length = ::GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
  EXPECT_GT(length, 0u);
  return fs::path(std::wstring(path.data(), length));
}

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// A folder of its own, made the current folder for the test and removed after it.
class ClientLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    folder_ = fs::temp_directory_path() /
              ("atualizador-client-" + std::to_string(::GetCurrentProcessId()));
    fs::create_directories(folder_);
    fs::current_path(folder_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // A copy of the client library in the test's folder, under another name.
  fs::path CopyOfClient(const std::string& name) {
    const fs::path copy = folder_ / name;
    fs::copy_file(platform::PathFromUtf8(testsupport::BuiltBeside(kClientFile)), copy,
                  fs::copy_options::overwrite_existing);
    return copy;
  }

  fs::path previous_;
  fs::path folder_;
};

TEST_F(ClientLibraryTest, LoadsFromAFullPathAndCallsThroughTheTable) {
  const fs::path copy = CopyOfClient("client-copy.dll");
  std::string error;
  const auto api = db::OpenClientLibrary(Utf8(copy), error);
  ASSERT_TRUE(api) << error;
  EXPECT_TRUE(error.empty());
  MYSQL* mysql = api->mysql_init(nullptr);
  ASSERT_NE(mysql, nullptr);
  EXPECT_EQ(api->mysql_errno(mysql), 0u);
  api->mysql_close(mysql);
}

// The default and a relative name are the files beside the program; a library of the same
// name in the current folder, or one only on the system's search path, is never taken.
TEST_F(ClientLibraryTest, RelativeNamesAreLookedUpBesideTheProgramOnly) {
  std::string error;
  EXPECT_TRUE(db::OpenClientLibrary("", error)) << error;
  EXPECT_TRUE(db::OpenClientLibrary(kClientFile, error)) << error;

  CopyOfClient("only-in-current-folder.dll");
  ASSERT_TRUE(fs::exists("only-in-current-folder.dll"));
  const std::string beside = platform::FolderOf(platform::ExecutablePath());
  struct Case {
    const char* name;
  };
  for (const Case& c : {Case{"only-in-current-folder.dll"}, Case{"version.dll"}}) {
    SCOPED_TRACE(c.name);
    error.clear();
    EXPECT_FALSE(db::OpenClientLibrary(c.name, error));
    EXPECT_NE(error.find(beside + c.name), std::string::npos) << error;
  }
}

TEST_F(ClientLibraryTest, MissingLibraryOrFunctionIsReportedWithItsName) {
  std::string error;
  const std::string missing = Utf8(folder_ / "no-such-client.dll");
  EXPECT_FALSE(db::OpenClientLibrary(missing, error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;

  // A real library, but no database client: the first function it lacks is named.
  const std::string system = Utf8(SystemFolder() / "version.dll");
  error.clear();
  EXPECT_FALSE(db::OpenClientLibrary(system, error));
  EXPECT_NE(error.find(system), std::string::npos) << error;
  EXPECT_NE(error.find("mysql_init"), std::string::npos) << error;
}

TEST_F(ClientLibraryTest, SharedLibraryFindsOnlyExportedFunctions) {
  std::error_code error;
  const auto kernel = platform::SharedLibrary::Load(Utf8(SystemFolder() / "kernel32.dll"), error);
  ASSERT_TRUE(kernel) << error.message();
  EXPECT_NE(kernel->Find("GetTickCount64"), nullptr);
  EXPECT_EQ(kernel->Find("mysql_init"), nullptr);

  EXPECT_FALSE(platform::SharedLibrary::Load(Utf8(folder_ / "no-such.dll"), error));
  EXPECT_TRUE(error);
}

// The connection fails, without crashing, when its library cannot be used.
TEST_F(ClientLibraryTest, ConnectionWithoutItsLibraryFails) {
  db::ConnectionSettings settings;
  settings.host = "127.0.0.1";
  settings.clientLibrary = "no-such-client.dll";
  db::Connection connection;
  EXPECT_FALSE(connection.Connect(settings));
  EXPECT_FALSE(connection.Connected());
  EXPECT_NE(connection.LastError().find("no-such-client.dll"), std::string::npos)
      << connection.LastError();
  db::ResultSet rows;
  EXPECT_FALSE(connection.Query("SELECT 1", rows));
  EXPECT_FALSE(connection.Ping());
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The private server of scripts/mariadb, as root, through the default library.
class ClientLibraryServerTest : public ClientLibraryTest {
 protected:
  void SetUp() override {
    // First: TearDown runs after a skip too, and goes back to the folder this set up.
    ClientLibraryTest::SetUp();
    const std::string host = Variable("ATUALIZADOR_TEST_DB_HOST");
    const std::string port = Variable("ATUALIZADOR_TEST_DB_PORT");
    if (host.empty() && port.empty())
      GTEST_SKIP() << "no ATUALIZADOR_TEST_DB_HOST/PORT: start scripts/mariadb and source its env";
    settings_.host = host.empty() ? "127.0.0.1" : host;
    settings_.port = port.empty() ? 0 : static_cast<unsigned>(std::stoul(port));
    settings_.user = "root";
    const std::string password = Variable("ATUALIZADOR_DB_PASSWORD");
    settings_.password = password.empty() ? "Qv#Velmora2019" : password;
    settings_.characterSet = "utf8";
  }

  db::ConnectionSettings settings_;
};

TEST_F(ClientLibraryServerTest, QueriesAndBoundValuesGoThroughTheLoadedLibrary) {
  db::Connection connection;
  ASSERT_TRUE(connection.Connect(settings_)) << connection.LastError();
  EXPECT_NE(connection.ThreadId(), 0u);
  EXPECT_TRUE(connection.Ping()) << connection.LastError();

  db::ResultSet rows;
  ASSERT_TRUE(connection.Query("SELECT 6 * 7 AS answer, NULL AS nothing", rows))
      << connection.LastError();
  ASSERT_EQ(rows.Rows().size(), 1u);
  EXPECT_EQ(rows.Value(0, "answer"), "42");
  EXPECT_EQ(rows.Value(0, "nothing"), std::nullopt);

  // Every byte value, NULs included, and longer than a value read in one go.
  std::string binary;
  for (int round = 0; round < 3; ++round) {
    for (int byte = 0; byte < 256; ++byte)
      binary.push_back(static_cast<char>(byte));
  }
  ASSERT_TRUE(connection.Query("SELECT ? AS bytes, ? AS number, LENGTH(?) AS size",
                               {db::Value(binary), db::Value(std::int64_t{-5}), db::Value(binary)},
                               rows))
      << connection.LastError();
  ASSERT_EQ(rows.Rows().size(), 1u);
  EXPECT_EQ(rows.Value(0, "bytes"), binary);
  EXPECT_EQ(rows.Value(0, "number"), "-5");
  EXPECT_EQ(rows.Value(0, "size"), std::to_string(binary.size()));

  // A refused statement is reported by the loaded library, and the connection stays usable.
  EXPECT_FALSE(connection.Execute("SELECT * FROM no_such_database.no_such_table"));
  EXPECT_FALSE(connection.LastError().empty());
  EXPECT_FALSE(connection.ConnectionLost());
  EXPECT_TRUE(connection.Query("SELECT 1", rows)) << connection.LastError();
}

// Connections in turn load and unload the library; two at a time share it.
TEST_F(ClientLibraryServerTest, ConnectionsComeAndGoWithTheLibrary) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    db::Connection first;
    ASSERT_TRUE(first.Connect(settings_)) << first.LastError();
    {
      db::Connection second;
      ASSERT_TRUE(second.Connect(settings_)) << second.LastError();
      EXPECT_NE(second.ThreadId(), first.ThreadId());
    }
    db::ResultSet rows;
    EXPECT_TRUE(first.Query("SELECT 1", rows)) << first.LastError();
    EXPECT_TRUE(first.Reconnect()) << first.LastError();
    EXPECT_TRUE(first.Query("SELECT 1", rows)) << first.LastError();
  }
}

// A thread that used the library ends after the library went: nothing of the client is left
// to run at its exit, and the next connection loads the library afresh.
TEST_F(ClientLibraryServerTest, AThreadOutlivesTheLibraryItUsed) {
  std::string error;
  bool queried = false;
  std::thread worker([this, &error, &queried] {
    {
      db::Connection connection;
      db::ResultSet rows;
      queried = connection.Connect(settings_) && connection.Query("SELECT 1", rows);
      error = connection.LastError();
    }
    // The library went with the connection; the thread ends after it.
  });
  worker.join();
  EXPECT_TRUE(queried) << error;
  db::Connection connection;
  EXPECT_TRUE(connection.Connect(settings_)) << connection.LastError();
}

}  // namespace
