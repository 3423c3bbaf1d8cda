/*
 * Tests the Windows implementation of platform::FileSystem through its default instance, with
 * UTF-8 paths throughout. The fixture makes a unique folder under TEMP in SetUp and keeps it with
 * a trailing "/" so tests can append names. TearDown removes that "/" and deletes the tree depth
 * first, resetting each file's mode before removing it. Write, Read and Names go through the same
 * interface that is under test, so each round trip checks both directions. The tests cover
 * accented and differently cased names, both separators, replacing renames, busy and read-only
 * files, locks, unique names, positioned reads and the error code each failure must give.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/SystemPaths.h"
#include "platform/win/WideText.h"

namespace {

using platform::FileSystem;

// A fresh folder in the temporary folder, removed with everything in it.
class WinFileSystemTest : public ::testing::Test {
 protected:
  // An error_code that converts to false means success, hence ASSERT_FALSE on the calls that
  // return one.
  void SetUp() override {
    const std::string temp = platform::WithTrailingSeparator(platform::Environment("TEMP"));
    ASSERT_FALSE(files_.CreateUniqueFolder(temp + "wfs-", folder_));
    folder_ += "/";
  }
  void TearDown() override {
    // There is nothing to remove when no folder was made. The trailing "/" is cut so the tree is
    // walked from the folder's own name.
    if (!folder_.empty()) RemoveTree(folder_.substr(0, folder_.size() - 1));
  }

  void RemoveTree(const std::string& path) {
    std::error_code error;
    // Errors are ignored; cleanup removes what it can.
    for (const platform::FolderEntry& entry : files_.ListFolder(path, error)) {
      const std::string inner = path + "/" + entry.name;
      if (entry.directory) {
        RemoveTree(inner);
      } else {
        // The mode is reset to 0644 first, because a file left read-only by a failing test would
        // refuse removal with permission_denied.
        static_cast<void>(files_.SetMode(inner, 0644));
        static_cast<void>(files_.Remove(inner));
      }
    }
    // The folder itself goes last, once it is empty, since Remove takes only empty folders.
    static_cast<void>(files_.Remove(path));
  }

  void Write(const std::string& path, const std::string& content) {
    std::error_code error;
    // The file is created when missing and written at its end, so two Write calls on one path keep
    // both contents.
    const auto file = files_.OpenForAppend(path, 0644, error);
    ASSERT_TRUE(file) << error.message();
    ASSERT_FALSE(file->Append(content));
    ASSERT_FALSE(file->Close());
  }

  std::string Read(const std::string& path) {
    std::error_code error;
    // An unreadable file yields marker text that holds the error, so a failed comparison shows
    // why.
    return platform::ReadWholeFile(files_, path, error)
        .value_or("<unreadable: " + error.message() + ">");
  }

  std::vector<std::string> Names(const std::string& path) {
    std::error_code error;
    std::vector<std::string> names;
    for (const platform::FolderEntry& entry : files_.ListFolder(path, error))
      names.push_back(entry.name);
    EXPECT_FALSE(error) << error.message();
    // Sorted so the comparisons do not depend on listing order.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Refers to the default instance; no file system is constructed for each test.
  FileSystem& files_ = FileSystem::Default();
  // After SetUp this holds the test folder with a trailing "/".
  std::string folder_;
};

TEST_F(WinFileSystemTest, AccentedNamesRoundTrip) {
  const std::string folderName = "Configuração";
  const std::string fileName = "Relatório de versão ñ ü €.txt";
  // Creating ".../sub" also creates the accented folder above it.
  ASSERT_FALSE(files_.CreateFolders(folder_ + folderName + "/sub"));
  const std::string path = folder_ + folderName + "/" + fileName;
  Write(path, "conteúdo");

  EXPECT_EQ(Names(folder_), std::vector<std::string>{folderName});
  EXPECT_EQ(Names(folder_ + folderName), (std::vector<std::string>{fileName, "sub"}));
  EXPECT_TRUE(files_.Stat(path).regular);
  EXPECT_EQ(Read(path), "conteúdo");
  // A rename out of the accented folder to a new accented name.
  EXPECT_FALSE(files_.Rename(path, folder_ + "Ação.txt"));
  EXPECT_EQ(Read(folder_ + "Ação.txt"), "conteúdo");
}

// A name names the file the system opens under it: "LIBEAY32.DLL" is "libeay32.dll".
TEST_F(WinFileSystemTest, SameFileNameAsTheFileSystemOpensIt) {
  Write(folder_ + "libeay32.dll", "tls");
  Write(folder_ + "ação.dll", "x");
  // Each pair is checked both ways and against the file system. Trailing dots and spaces are
  // dropped and case is ignored, accented capitals included, but a letter without its accent is a
  // different name.
  const struct {
    const char* name;
    const char* existing;
    bool same;
  } cases[] = {
      {"libeay32.dll", "libeay32.dll", true},  {"LIBEAY32.DLL", "libeay32.dll", true},
      {"LibEay32.Dll", "libeay32.dll", true},  {"libeay32.dll.", "libeay32.dll", true},
      {"libeay32.dll ", "libeay32.dll", true}, {"AÇÃO.DLL", "ação.dll", true},
      {"libeay32.dl", "libeay32.dll", false},  {"libeay32.dll2", "libeay32.dll", false},
      {"ssleay32.dll", "libeay32.dll", false}, {"acao.dll", "ação.dll", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::SameFileName(c.name, c.existing), c.same) << c.name;
    EXPECT_EQ(platform::SameFileName(c.existing, c.name), c.same) << c.name;
    // The file system agrees.
    EXPECT_EQ(files_.Stat(folder_ + c.name).exists, c.same) << c.name;
  }
}

TEST_F(WinFileSystemTest, BothSeparatorsAreAccepted) {
  // Mixed separators with a trailing one, all created in a single call.
  const std::string nested = folder_ + "a\\b/c\\";
  ASSERT_FALSE(files_.CreateFolders(nested));
  EXPECT_TRUE(files_.Stat(folder_ + "a/b/c").directory);
  Write(nested + "f.txt", "x");
  EXPECT_EQ(Read(folder_ + "a/b/c/f.txt"), "x");
  EXPECT_EQ(Names(folder_ + "a\\b\\c"), std::vector<std::string>{"f.txt"});
  // A folder that exists, by either spelling, is no error.
  EXPECT_FALSE(files_.CreateFolders(folder_ + "a/b"));
  // CreateFolder likewise accepts a folder that already exists.
  EXPECT_FALSE(files_.CreateFolder(folder_ + "a\\b", 0755));
}

TEST_F(WinFileSystemTest, RenameReplacesAnExistingTarget) {
  Write(folder_ + "novo", "new");
  Write(folder_ + "alvo", "old");
  ASSERT_FALSE(files_.Rename(folder_ + "novo", folder_ + "alvo"));
  EXPECT_EQ(Read(folder_ + "alvo"), "new");
  EXPECT_FALSE(files_.Stat(folder_ + "novo").exists);
}

TEST_F(WinFileSystemTest, RenameReplacesATargetThatIsOpenForReading) {
  Write(folder_ + "novo", "new content");
  Write(folder_ + "alvo", "old content");
  std::error_code error;
  auto reader = files_.OpenForRead(folder_ + "alvo", error);
  ASSERT_TRUE(reader) << error.message();

  // Where an open target can be replaced, the rename succeeds. Otherwise it must report busy and
  // leave both files intact, and after the reader closes a retry must succeed before the test
  // skips.
  if (const std::error_code error = files_.Rename(folder_ + "novo", folder_ + "alvo")) {
    // Windows before 10, and Wine, keep a target that is open elsewhere, as busy; nothing is
    // lost.
    EXPECT_EQ(error, std::errc::device_or_resource_busy) << error.message();
    EXPECT_EQ(Read(folder_ + "alvo"), "old content");
    EXPECT_EQ(Read(folder_ + "novo"), "new content");
    reader.reset();
    EXPECT_FALSE(files_.Rename(folder_ + "novo", folder_ + "alvo"));
    EXPECT_EQ(Read(folder_ + "alvo"), "new content");
    GTEST_SKIP() << "this system replaces no file that another handle holds open";
  }
  EXPECT_EQ(Read(folder_ + "alvo"), "new content");
  // The reader keeps the file it opened.
  std::string old(reader->Size(), '\0');
  // The reader still reports 11 bytes, the length of "old content", and reads them.
  EXPECT_FALSE(reader->ReadAt(0, old.data(), old.size()));
  EXPECT_EQ(old, "old content");
}

// As a running program holds its file: without delete or write sharing.
TEST_F(WinFileSystemTest, FileHeldByAnotherProgramIsBusyNotForbidden) {
  const std::string path = folder_ + "Quorvel.exe";
  Write(path, "old");
  Write(folder_ + "novo", "new");
  const platform::win::OwnedHandle holder(
      ::CreateFileW(platform::win::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(holder.Valid());

  // CanWrite still answers yes, since only the open handle stands in the way. Rename and removal
  // report busy, not permission_denied.
  EXPECT_TRUE(files_.CanWrite(path));
  EXPECT_EQ(files_.Rename(folder_ + "novo", path), std::errc::device_or_resource_busy);
  EXPECT_EQ(files_.Remove(path), std::errc::device_or_resource_busy);
  EXPECT_EQ(Read(path), "old");
}

TEST_F(WinFileSystemTest, LockHeldByAnotherHandleWouldBlock) {
  const std::string path = folder_ + "atualizador.lock";
  std::error_code error;
  // The lock file is created and held; Replace writes the holder's text into it.
  auto holder = files_.TryLockForWriting(path, 0644, error);
  ASSERT_TRUE(holder) << error.message();
  ASSERT_FALSE(holder->Replace("processo 42"));

  // A second lock, whether for writing or not, fails at once with operation_would_block instead of
  // waiting.
  EXPECT_FALSE(files_.TryLockForWriting(path, 0644, error));
  EXPECT_EQ(error, std::errc::operation_would_block) << error.message();
  EXPECT_FALSE(files_.TryLock(path, error));
  EXPECT_EQ(error, std::errc::operation_would_block) << error.message();
  // Others still read who holds it.
  EXPECT_EQ(Read(path), "processo 42");

  // Releasing the holder frees the lock for the next taker.
  holder.reset();
  EXPECT_TRUE(files_.TryLock(path, error)) << error.message();
}

TEST_F(WinFileSystemTest, LockedFileStaysWritableThroughAnotherHandle) {
  // A log is appended through one handle and locked through another.
  const std::string path = folder_ + "log.txt";
  std::error_code error;
  // The file is opened for appending before the lock is taken, through a separate handle.
  const auto log = files_.OpenForAppend(path, 0666, error);
  ASSERT_TRUE(log) << error.message();
  const auto lock = files_.TryLock(path, error);
  ASSERT_TRUE(lock) << error.message();
  EXPECT_FALSE(log->Append("linha\n"));
  EXPECT_FALSE(log->Close());
  EXPECT_EQ(Read(path), "linha\n");
}

TEST_F(WinFileSystemTest, ReplaceOfLockedFileDropsTheFormerContent) {
  const std::string path = folder_ + "lock";
  std::error_code error;
  const auto holder = files_.TryLockForWriting(path, 0644, error);
  ASSERT_TRUE(holder) << error.message();
  // The second content is shorter, so Replace must truncate: only "short" remains, with no tail of
  // the first.
  ASSERT_FALSE(holder->Replace("a much longer first content"));
  ASSERT_FALSE(holder->Replace("short"));
  EXPECT_EQ(Read(path), "short");
}

TEST_F(WinFileSystemTest, ListFolderGivesFoldersAndFilesWithoutDots) {
  ASSERT_FALSE(files_.CreateFolder(folder_ + "pasta", 0755));
  Write(folder_ + "arquivo.txt", "x");
  std::error_code error;
  // After sorting by name, entries[0] is the file and entries[1] the folder.
  std::vector<platform::FolderEntry> entries = files_.ListFolder(folder_, error);
  ASSERT_FALSE(error) << error.message();
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "arquivo.txt");
  EXPECT_TRUE(entries[0].regular);
  // A plain file is neither a folder nor a link, and the folder below is not regular.
  EXPECT_FALSE(entries[0].directory || entries[0].link);
  EXPECT_EQ(entries[1].name, "pasta");
  EXPECT_TRUE(entries[1].directory);
  EXPECT_FALSE(entries[1].regular || entries[1].link);

  // An empty folder lists nothing with no error. A missing one also lists nothing but sets
  // no_such_file_or_directory, so the error tells the two apart.
  EXPECT_TRUE(files_.ListFolder(folder_ + "pasta", error).empty());
  EXPECT_FALSE(error) << error.message();
  EXPECT_TRUE(files_.ListFolder(folder_ + "falta", error).empty());
  EXPECT_EQ(error, std::errc::no_such_file_or_directory) << error.message();
}

TEST_F(WinFileSystemTest, FreeSpaceOfTheTemporaryFolder) {
  std::error_code error;
  // The result is empty on failure, with error set.
  const std::optional<std::uint64_t> free = files_.FreeSpace(folder_, error);
  ASSERT_TRUE(free) << error.message();
  EXPECT_GT(*free, 0u);
  // A missing folder gives no value and sets the error.
  EXPECT_FALSE(files_.FreeSpace(folder_ + "falta/", error));
  EXPECT_TRUE(error);
}

TEST_F(WinFileSystemTest, ReadOnlyFileCannotBeWrittenNorRemoved) {
  const std::string path = folder_ + "somente-leitura.txt";
  Write(path, "x");
  EXPECT_TRUE(files_.CanWrite(path));
  // Mode 0444 clears every write bit, so Stat must show none of 0222.
  ASSERT_FALSE(files_.SetMode(path, 0444));
  EXPECT_EQ(files_.Stat(path).mode & 0222u, 0u);
  EXPECT_FALSE(files_.CanWrite(path));
  // Removing a read-only file is permission_denied, unlike the busy error for a file that another
  // handle holds.
  EXPECT_EQ(files_.Remove(path), std::errc::permission_denied);
  EXPECT_TRUE(files_.Stat(path).exists);

  ASSERT_FALSE(files_.SetMode(path, 0644));
  EXPECT_NE(files_.Stat(path).mode & 0200u, 0u);
  EXPECT_TRUE(files_.CanWrite(path));
  EXPECT_FALSE(files_.Remove(path));
  EXPECT_FALSE(files_.Stat(path).exists);
}

TEST_F(WinFileSystemTest, WrittenFileTakesModeAndTimeBeforeClosing) {
  std::string path;
  std::error_code error;
  // A new file is made from the prefix, and its full name is returned in path.
  const auto file = files_.CreateUnique(folder_ + "alvo.atualizador-", path, error);
  ASSERT_TRUE(file) << error.message();
  ASSERT_FALSE(file->Append("dados"));
  // The mode and time are set through the still-open handle, and both must survive the close.
  // 1700000000 is the time in seconds as time_t.
  ASSERT_FALSE(file->SetMode(0444));
  const std::time_t time = 1700000000;
  ASSERT_FALSE(file->SetTime(time));
  ASSERT_FALSE(file->Sync());
  ASSERT_FALSE(file->Close());

  const platform::FileInfo info = files_.Stat(path);
  EXPECT_EQ(info.modified, time);
  EXPECT_EQ(info.mode & 0222u, 0u);
  // Five bytes, the length of "dados".
  EXPECT_EQ(info.size, 5u);
  EXPECT_EQ(Read(path), "dados");
}

TEST_F(WinFileSystemTest, UniqueNamesTakeSixLettersOrDigitsAfterThePrefix) {
  const std::string prefix = folder_ + "alvo.atualizador-";
  std::string first;
  std::string second;
  std::string folder;
  std::error_code error;
  ASSERT_TRUE(files_.CreateUnique(prefix, first, error)) << error.message();
  ASSERT_TRUE(files_.CreateUnique(prefix, second, error)) << error.message();
  ASSERT_FALSE(files_.CreateUniqueFolder(prefix, folder));
  EXPECT_NE(first, second);
  // Each name is the prefix plus exactly six lowercase letters or digits, for example the prefix
  // followed by "a3k9z0".
  for (const std::string& name : {first, second, folder}) {
    ASSERT_EQ(name.size(), prefix.size() + 6) << name;
    EXPECT_EQ(name.substr(0, prefix.size()), prefix);
    EXPECT_TRUE(
        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                    [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }))
        << name;
  }
  EXPECT_TRUE(files_.Stat(first).regular);
  EXPECT_TRUE(files_.Stat(folder).directory);
}

TEST_F(WinFileSystemTest, AppendsGoToTheEnd) {
  const std::string path = folder_ + "log.txt";
  Write(path, "um\n");
  Write(path, "dois\n");
  EXPECT_EQ(Read(path), "um\ndois\n");
}

// A missing file, or a missing folder on the way to it, is no_such_file_or_directory for each
// operation, while Stat, CanWrite and CanExecute simply answer false.
TEST_F(WinFileSystemTest, MissingPathsAreNoSuchFile) {
  const std::string missing = folder_ + "falta.txt";
  std::error_code error;
  EXPECT_FALSE(files_.OpenForRead(missing, error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory) << error.message();
  EXPECT_FALSE(files_.OpenForRead(folder_ + "falta/dentro.txt", error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory) << error.message();
  EXPECT_EQ(files_.Remove(missing), std::errc::no_such_file_or_directory);
  EXPECT_EQ(files_.Rename(missing, folder_ + "outro"), std::errc::no_such_file_or_directory);
  EXPECT_EQ(files_.SetMode(missing, 0644), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(files_.Stat(missing).exists);
  EXPECT_FALSE(files_.CanWrite(missing));
  EXPECT_FALSE(files_.CanExecute(missing));
}

// Opening a folder for reading gives is_a_directory, not a generic access error.
TEST_F(WinFileSystemTest, FolderIsNotOpenedAsAFile) {
  std::error_code error;
  EXPECT_FALSE(files_.OpenForRead(folder_, error));
  EXPECT_EQ(error, std::errc::is_a_directory) << error.message();
}

TEST_F(WinFileSystemTest, PositionedReadsStayInsideTheFile) {
  const std::string path = folder_ + "dez";
  Write(path, "0123456789");
  std::error_code error;
  const auto file = files_.OpenForRead(path, error);
  ASSERT_TRUE(file) << error.message();
  ASSERT_EQ(file->Size(), 10u);
  std::string bytes(3, '\0');
  // Offsets 7 to 9 are the last three bytes of the ten.
  ASSERT_FALSE(file->ReadAt(7, bytes.data(), bytes.size()));
  EXPECT_EQ(bytes, "789");
  // A read that runs past the end, or starts there, is an error.
  std::string more(4, '\0');
  // Four bytes from offset 7 would need offset 10, past the end of the 10-byte file, and a read
  // starting at 10 has nothing to read.
  EXPECT_EQ(file->ReadAt(7, more.data(), more.size()), std::errc::io_error);
  EXPECT_EQ(file->ReadAt(10, more.data(), 1), std::errc::io_error);
}

// cheia holds vazia, so removing cheia first fails with directory_not_empty. Once vazia is gone,
// cheia is removed.
TEST_F(WinFileSystemTest, RemoveTakesFilesAndEmptyFoldersOnly) {
  ASSERT_FALSE(files_.CreateFolders(folder_ + "cheia/vazia"));
  EXPECT_EQ(files_.Remove(folder_ + "cheia"), std::errc::directory_not_empty);
  EXPECT_FALSE(files_.Remove(folder_ + "cheia/vazia"));
  EXPECT_FALSE(files_.Remove(folder_ + "cheia"));
  EXPECT_FALSE(files_.Stat(folder_ + "cheia").exists);
}

// Executability follows the extension, with case ignored (".BAT"), for .exe, .bat and .cmd. A
// folder named pasta.exe does not make the file inside it executable, and the execute bit 0100 in
// Stat's mode agrees with CanExecute.
TEST_F(WinFileSystemTest, ProgramsAreExecutableByTheirExtension) {
  struct Case {
    const char* name;
    bool executable;
  };
  for (const Case& c :
       {Case{"programa.exe", true}, Case{"script.BAT", true}, Case{"comando.cmd", true},
        Case{"texto.txt", false}, Case{"sem-extensao", false}, Case{"pasta.exe/nada", false}}) {
    const std::string path = folder_ + c.name;
    // Makes the folder for the nested case; for the others the folder already exists, which is no
    // error.
    ASSERT_FALSE(files_.CreateFolders(platform::FolderOf(path)));
    Write(path, "x");
    EXPECT_EQ(files_.CanExecute(path), c.executable) << c.name;
    EXPECT_EQ((files_.Stat(path).mode & 0100u) != 0, c.executable) << c.name;
  }
  // Folders count as executable and writable.
  EXPECT_TRUE(files_.CanExecute(folder_));
  EXPECT_TRUE(files_.CanWrite(folder_));
}

TEST_F(WinFileSystemTest, SyncsOfAFolderAndItsFileSystemSucceed) {
  Write(folder_ + "f", "x");
  EXPECT_FALSE(files_.SyncFolder(folder_));
  EXPECT_FALSE(files_.SyncFileSystemOf(folder_));
  // Syncing a missing folder gives no_such_file_or_directory.
  EXPECT_EQ(files_.SyncFolder(folder_ + "falta"), std::errc::no_such_file_or_directory);
}

}  // namespace
