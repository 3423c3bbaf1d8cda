/*
 * Tests logging::Logs, which keeps two logs in the installation's "logs" folder. The diagnostic
 * log opens, appends one stamped and prefixed line, and closes for every call, and it picks its
 * daily file from the clock at each line. The update log keeps its file open and exclusively
 * locked, buffers lines until FechaLogAtualizacao or the end of the object, and stays in the file
 * of the day its first line was written. Errors from either log name the path involved, and after
 * a failed line the next one tries to open the file again. Helpers here switch the locale, hold a
 * foreign flock and probe for one.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "FakeClock.h"
#include "TempDir.h"
#include "log/Logs.h"

namespace {

namespace fs = std::filesystem;
using logging::LogType;
using testsupport::ReadFile;
using testsupport::WriteFile;

// The message of the error that `call` raises; fails the test when it raises none.
std::string ErrorOf(const std::function<void()>& call) {
  // Only std::runtime_error and its subclasses are caught; any other exception leaves the test as
  // an uncaught error.
  try {
    call();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  ADD_FAILURE() << "no error raised";
  return {};
}

// Switches the C locale for one test and puts the previous one back.
class LocaleGuard {
 public:
  // The previous locale name is copied into a string because the pointer setlocale returns may be
  // overwritten by the next setlocale call.
  LocaleGuard() : previous_(std::setlocale(LC_ALL, nullptr)) {}
  ~LocaleGuard() { std::setlocale(LC_ALL, previous_.c_str()); }
  LocaleGuard(const LocaleGuard&) = delete;
  LocaleGuard& operator=(const LocaleGuard&) = delete;

  // The first of the names that the system knows; false when it knows none.
  bool Use(const std::vector<const char*>& names) {
    for (const char* name : names) {
      // setlocale returns null for a name the system lacks and leaves the current locale
      // unchanged, so the next name can be tried.
      if (std::setlocale(LC_ALL, name) != nullptr) return true;
    }
    return false;
  }

 private:
  std::string previous_;
};

// Another program holding a file open for writing.
class ForeignLock {
 public:
  // O_CREAT makes the file exist even when the code under test has not yet created it, so the lock
  // is already held before Logs first opens the file.
  explicit ForeignLock(const std::string& path)
      : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ < 0 || flock(fd_, LOCK_EX | LOCK_NB) != 0) ADD_FAILURE() << "cannot lock " << path;
  }
  // Closing the descriptor releases the flock, which is what lets the retry in the test that uses
  // it succeed.
  ~ForeignLock() {
    if (fd_ >= 0) {
      EXPECT_EQ(close(fd_), 0);
    }
  }
  ForeignLock(const ForeignLock&) = delete;
  ForeignLock& operator=(const ForeignLock&) = delete;

 private:
  int fd_;
};

// A non-blocking shared flock fails only while another descriptor holds an exclusive lock. When it
// succeeds, the close releases it again at once. A missing file fails the test instead of counting
// as unlocked.
bool LockedByOthers(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return false;
  }
  const bool locked = flock(fd, LOCK_SH | LOCK_NB) != 0;
  EXPECT_EQ(close(fd), 0);
  return locked;
}

// Each case starts with the installation folder in a fresh temporary folder, both logs off and
// closed, the C locale, and the clock stopped at 11 Dec 2023 09:05:07.042 local time.
class LogFixture : public ::testing::Test {
 protected:
  // The C locale is set first, because the update log's date text depends on the locale.
  void SetUp() override {
    ASSERT_TRUE(locale_.Use({"C"}));
    // The last argument is milliseconds, so this instant shows as "09:05:07:042" in the diagnostic
    // stamp.
    clock_.SetLocal(2023, 12, 11, 9, 5, 7, 42);
    log_.SetPastaBase(dir_.Path(), "Atualizador");
    log_.SetClock(&clock_);
  }

  std::string LogFolder() const { return dir_.Path() + "logs/"; }

  LocaleGuard locale_;
  testsupport::TempDir dir_;
  testsupport::FakeClock clock_;
  logging::Logs log_;
};

// Bytes with a known control name become that name in brackets, and every other byte outside 32 to
// 126 becomes its decimal value. For example, 0xE9 gives [233] and DEL gives [127].
TEST(LogTraduzControles, WritesBytesOutside32To126AsTags) {
  const struct {
    std::string_view input;
    const char* expected;
  } cases[] = {
      {"A\r\nB", "A[CR][LF]B"},
      {"\xe9", "[233]"},
      {"\x11", "[WAK]"},
      {std::string_view("\0", 1), "[NUL]"},
      {"\x7f", "[127]"},
      {"\xff", "[255]"},
      {"\x01\x02\x03\x05\x06\x08\x09\x0c", "[SOH][STX][ETX][ENQ][ACK][BS][TAB][FF]"},
      {"\x15\x1b\x1c\x1d", "[NAK][ESC][FS][GS]"},
      {"\x04\x07\x0b\x0e\x12\x16\x1e\x1f", "[4][7][11][14][18][22][30][31]"},
      {"Info: ~ 09", "Info: ~ 09"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(logging::TraduzControles(c.input), c.expected);
  }
}

TEST(LogTraduzControles, PassesEveryPrintableByteThrough) {
  for (char c = 32; c <= 126; ++c) {
    EXPECT_EQ(logging::TraduzControles(std::string(1, c)), std::string(1, c));
  }
}

class LogDiagnostico : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    log_.SetLogAtivo(true);
  }
  std::string Today() const { return LogFolder() + "Atualizador_20231211.txt"; }
};

TEST_F(LogDiagnostico, AppendsAStampedLineWithThePrefixOfItsType) {
  const struct {
    LogType type;
    const char* prefix;
  } cases[] = {
      {LogType::Info, "Info: "},
      {LogType::Error, "Erro: "},
      {LogType::Tef, "TEF : "},
  };
  std::string expected;
  for (const auto& c : cases) {
    log_.Log("texto", c.type, false);
    // The diagnostic stamp is day/month/two-digit year with milliseconds, the prefix is fixed per
    // type, and each line ends in CRLF.
    expected += "[11/12/23 09:05:07:042] " + std::string(c.prefix) + "texto\r\n";
    // Closed after every line: the file is complete at once.
    EXPECT_EQ(ReadFile(Today()), expected);
  }
}

TEST_F(LogDiagnostico, NomeArquivoNamesTheFileAfterTheProgramAndTodayCreatingTheFolders) {
  const struct {
    const char* program;
    int year, month, day;
    const char* file;
  } cases[] = {
      {"atualizador-cli", 2023, 12, 11, "atualizador-cli_20231211.txt"},
      {"Atualizador.exe", 2024, 1, 5, "Atualizador_20240105.txt"},
  };
  const std::string base = dir_.Path() + "instalacao/quorvel/";
  for (const auto& c : cases) {
    clock_.SetLocal(c.year, c.month, c.day, 12, 0, 0);
    // A trailing ".exe" on the program name is dropped from the file name, so "Atualizador.exe" on
    // 5 Jan 2024 gives "Atualizador_20240105.txt".
    log_.SetPastaBase(base, c.program);
    EXPECT_EQ(log_.NomeArquivo(), base + "logs/" + c.file);
    EXPECT_TRUE(fs::is_directory(base + "logs"));
  }
}

// The date is read at every line: 23:59:59.999 goes to the 11th's file and 00:00:00.001 one
// millisecond later goes to the 12th's.
TEST_F(LogDiagnostico, TakesTheDateAtEveryLineSoMidnightStartsANewFile) {
  clock_.SetLocal(2023, 12, 11, 23, 59, 59, 999);
  log_.Log("antes", LogType::Info, false);
  clock_.SetLocal(2023, 12, 12, 0, 0, 0, 1);
  log_.Log("depois", LogType::Info, false);
  EXPECT_EQ(ReadFile(Today()), "[11/12/23 23:59:59:999] Info: antes\r\n");
  EXPECT_EQ(ReadFile(LogFolder() + "Atualizador_20231212.txt"),
            "[12/12/23 00:00:00:001] Info: depois\r\n");
}

TEST_F(LogDiagnostico, WritesNothingWhenSwitchedOffOrGivenNoText) {
  log_.SetLogAtivo(false);
  log_.Log("texto", LogType::Info, false);
  log_.RegistrarLog("TApiQuorvel", "texto", LogType::Error, false);
  log_.SetLogAtivo(true);
  log_.Log("", LogType::Info, false);
  log_.RegistrarLog("TApiQuorvel", "", LogType::Error, false);
  // The folder's absence shows that neither a switched-off log nor empty text touches the disk at
  // all.
  EXPECT_FALSE(fs::exists(LogFolder()));
}

TEST_F(LogDiagnostico, TranslatesControlCharactersOnlyWhenAsked) {
  log_.Log("A\r\nB", LogType::Info, true);
  log_.Log("C\tD", LogType::Info, false);
  EXPECT_EQ(ReadFile(Today()),
            "[11/12/23 09:05:07:042] Info: A[CR][LF]B\r\n"
            "[11/12/23 09:05:07:042] Info: C\tD\r\n");
}

// Neither origin nor text is trimmed: " ConnectionD" and " sem trim " give " ConnectionD:  sem
// trim " with both blanks kept.
TEST_F(LogDiagnostico, RegistrarLogPutsColonAfterTheOriginOnlyWhenThereIsOne) {
  const struct {
    const char* origem;
    const char* texto;
    const char* written;
  } cases[] = {
      {"TApiQuorvel", "Falha na requisição", "TApiQuorvel: Falha na requisição"},
      {"", "sem origem", "sem origem"},
      {" ConnectionD", " sem trim ", " ConnectionD:  sem trim "},
  };
  std::string expected;
  for (const auto& c : cases) {
    log_.RegistrarLog(c.origem, c.texto, LogType::Error, false);
    expected += "[11/12/23 09:05:07:042] Erro: " + std::string(c.written) + "\r\n";
  }
  EXPECT_EQ(ReadFile(Today()), expected);
}

TEST_F(LogDiagnostico, RaisesWithThePathWhenTheLogFolderCannotBeMade) {
  // A plain file named "logs" makes folder creation fail; the raised message must contain that
  // path.
  WriteFile(dir_.Path() + "logs", "a file where the folder should be");
  const std::string error = ErrorOf([&] { log_.Log("texto", LogType::Info, false); });
  EXPECT_NE(error.find(dir_.Path() + "logs"), std::string::npos) << error;
}

class LogAtualizacao : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    log_.SetLogAtualizacaoAtivo(true);
  }
  // The update log uses month/day/year in the C locale and whole seconds, so the same instant that
  // the diagnostic log stamps "11/12/23 09:05:07:042" appears here as "12/11/23 09:05:07".
  std::string Today() const { return LogFolder() + "logatu_20231211.txt"; }
  // The line of the fixture's instant in the C locale.
  static std::string Line(const std::string& texto) {
    return "12/11/23 09:05:07: " + texto + "\r\n";
  }

  // `failing` raises naming `path`; once `unblock` ran, the next line opens the file again.
  void ExpectFailureThenRetry(const std::string& failing, const std::string& path,
                              const std::function<void()>& unblock) {
    // The failing line is lost, and the file then holds only "segunda", which shows the failed
    // open left nothing half written behind.
    const std::string error = ErrorOf([&] { log_.RegistrarLogAtualizacao(failing); });
    EXPECT_NE(error.find(path), std::string::npos) << error;
    unblock();
    log_.RegistrarLogAtualizacao("segunda");
    log_.FechaLogAtualizacao();
    EXPECT_EQ(ReadFile(Today()), Line("segunda"));
  }
};

TEST_F(LogAtualizacao, WritesEachLineTrimmedAfterTheTimeAndSkipsBlankOnes) {
  const struct {
    const char* input;
    const char* written;  // null: nothing
  } cases[] = {
      {"* Salvando LOG *", "* Salvando LOG *"},
      {"  Conectando\t ", "Conectando"},
      {"Concluído\r\n", "Concluído"},
      {"", nullptr},
      {" \t\r\n ", nullptr},
      // An inner line break stays: the next line goes on without a time.
      {" Erro ao executar:\r\nTabela inexistente\r\n", "Erro ao executar:\r\nTabela inexistente"},
  };
  std::string expected;
  // Both entry points are run over the same cases through member pointers, so the file must hold
  // every written line twice, in order.
  for (auto write : {&logging::Logs::RegistrarLogAtualizacao, &logging::Logs::LogAtualizacao}) {
    for (const auto& c : cases) {
      (log_.*write)(c.input);
      if (c.written) expected += Line(c.written);
    }
  }
  log_.FechaLogAtualizacao();
  EXPECT_EQ(ReadFile(Today()), expected);
}

TEST_F(LogAtualizacao, KeepsTheWholeRunInTheFileOfTheDayItStarted) {
  clock_.SetLocal(2023, 12, 11, 23, 59, 30);
  log_.RegistrarLogAtualizacao("antes");
  clock_.SetLocal(2023, 12, 12, 0, 0, 30);
  log_.RegistrarLogAtualizacao("depois");
  log_.FechaLogAtualizacao();
  // The second line is written on the 12th but goes into the file of the 11th, where the run
  // started.
  EXPECT_EQ(ReadFile(Today()), "12/11/23 23:59:30: antes\r\n12/12/23 00:00:30: depois\r\n");
  EXPECT_FALSE(fs::exists(LogFolder() + "logatu_20231212.txt"));
}

TEST_F(LogAtualizacao, WithoutTheSwitchCreatesNoLogFolder) {
  log_.SetLogAtualizacaoAtivo(false);
  log_.RegistrarLogAtualizacao("texto");
  log_.FechaLogAtualizacao();
  EXPECT_FALSE(fs::exists(LogFolder()));
}

TEST_F(LogAtualizacao, AppendsToAnExistingFileOfTheDay) {
  ASSERT_TRUE(fs::create_directory(LogFolder()));
  // An existing file of the day is appended to, not replaced.
  WriteFile(Today(), "linha anterior\r\n");
  log_.RegistrarLogAtualizacao("nova");
  log_.FechaLogAtualizacao();
  EXPECT_EQ(ReadFile(Today()), "linha anterior\r\n" + Line("nova"));
}

TEST_F(LogAtualizacao, HoldsTheFileLockedWithTheLinesBufferedUntilClosed) {
  log_.RegistrarLogAtualizacao("* Salvando LOG *");
  // Nothing reaches the file before closing, yet the file already exists and is held under an
  // exclusive lock.
  EXPECT_EQ(ReadFile(Today()), "");
  EXPECT_TRUE(LockedByOthers(Today()));
  log_.FechaLogAtualizacao();
  EXPECT_EQ(ReadFile(Today()), Line("* Salvando LOG *"));
  EXPECT_FALSE(LockedByOthers(Today()));
}

TEST_F(LogAtualizacao, TheEndOfTheSessionFlushesTheOpenFile) {
  {
    // A separate Logs is used so that its destruction, not FechaLogAtualizacao, is what flushes
    // the buffered line.
    logging::Logs session;
    session.SetPastaBase(dir_.Path(), "Atualizador");
    session.SetClock(&clock_);
    session.SetLogAtualizacaoAtivo(true);
    session.RegistrarLogAtualizacao("última linha");
    EXPECT_EQ(ReadFile(Today()), "");
  }
  EXPECT_EQ(ReadFile(Today()), Line("última linha"));
}

TEST_F(LogAtualizacao, LogFolderTakenByAFileRaisesAndTheNextLineTriesAgain) {
  const std::string logs = dir_.Path() + "logs";
  WriteFile(logs, "a file where the folder should be");
  // Removing the blocking file lets the next line create the folder.
  ExpectFailureThenRetry("perdida", logs, [&] { ASSERT_TRUE(fs::remove(logs)); });
}

TEST_F(LogAtualizacao, FileHeldByAnotherProgramRaisesAndTheNextLineTriesAgain) {
  ASSERT_TRUE(fs::create_directory(LogFolder()));
  // The lock lives in an optional so that reset() can release it in the middle of the test.
  std::optional<ForeignLock> other(std::in_place, Today());
  ExpectFailureThenRetry("perdida", Today(), [&] { other.reset(); });
}

class LogAtualizacaoDiscoCheio : public LogAtualizacao {
 protected:
  void SetUp() override {
    LogAtualizacao::SetUp();
    // Writes to /dev/full fail with "no space left", so pointing the day's file at it makes every
    // flush of buffered lines fail.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to fail writes with";
    ASSERT_TRUE(fs::create_directory(LogFolder()));
    fs::create_symlink("/dev/full", Today());
  }
};

TEST_F(LogAtualizacaoDiscoCheio, ALineLargerThanTheBufferRaisesAndTheNextLineTriesAgain) {
  // Per the test's name, a 200-byte line does not fit the buffer, so the failure shows on the line
  // itself rather than at closing; removing the link lets the retry write a real file.
  ExpectFailureThenRetry(std::string(200, 'x'), Today(), [&] { ASSERT_TRUE(fs::remove(Today())); });
}

TEST_F(LogAtualizacaoDiscoCheio, ClosingRaisesWhenTheBufferedLinesCannotBeWritten) {
  log_.RegistrarLogAtualizacao("curta");
  const std::string error = ErrorOf([&] { log_.FechaLogAtualizacao(); });
  EXPECT_NE(error.find(Today()), std::string::npos) << error;
  // After a failed close the file counts as closed, so a second close is a no-op and does not
  // raise.
  log_.FechaLogAtualizacao();  // already closed: nothing left to fail
}

// The update-log text is checked only at its tail, because the date before it depends on the
// locale.
struct CharsetCase {
  const char* name;  // names the case too
  std::vector<const char*> locales;
  const char* updateTail;   // how "Ação € ok" ends the update-log line
  const char* diagnostico;  // "ç" in the diagnostic log, translated then not
};

void PrintTo(const CharsetCase& c, std::ostream* out) {
  *out << c.name;
}

class LogCharset : public LogFixture, public ::testing::WithParamInterface<CharsetCase> {};

TEST_P(LogCharset, BothLogsAreWrittenInTheLocaleCharacterSet) {
  // Each case tries its locale names in order and is skipped, not failed, when the system has none
  // of them.
  if (!locale_.Use(GetParam().locales)) GTEST_SKIP() << "no " << GetParam().name << " locale";
  log_.SetLogAtualizacaoAtivo(true);
  log_.SetLogAtivo(true);
  log_.RegistrarLogAtualizacao("Ação € ok");
  // The first diagnostic line translates controls and the second does not. In UTF-8, "ç" is the
  // bytes 195 167 and becomes [195][167] when translated; in Latin-1 it is the single byte 231.
  // Untranslated text is written as raw bytes in the locale's character set.
  log_.RegistrarLog("", "ç", LogType::Info, true);
  log_.RegistrarLog("", "ç", LogType::Info, false);
  log_.FechaLogAtualizacao();

  const std::string update = ReadFile(LogFolder() + "logatu_20231211.txt");
  const std::string tail = GetParam().updateTail;
  // The size check comes first so that substr never starts before the beginning of a short file.
  ASSERT_GE(update.size(), tail.size());
  EXPECT_EQ(update.substr(update.size() - tail.size()), tail);
  EXPECT_EQ(ReadFile(LogFolder() + "Atualizador_20231211.txt"), GetParam().diagnostico);
}

INSTANTIATE_TEST_SUITE_P(
    LogLocales, LogCharset,
    ::testing::Values(CharsetCase{"Utf8",
                                  {"C.UTF-8", "C.utf8", "en_US.UTF-8"},
                                  ": Ação € ok\r\n",
                                  "[11/12/23 09:05:07:042] Info: [195][167]\r\n"
                                  "[11/12/23 09:05:07:042] Info: ç\r\n"},
                      // Latin-1 has no euro sign: it becomes "?".
                      CharsetCase{"Latin1",
                                  {"pt_BR.ISO-8859-1", "pt_BR.iso88591", "en_US.ISO-8859-1",
                                   "en_US.iso88591"},
                                  ": A\xe7\xe3o ? ok\r\n",
                                  "[11/12/23 09:05:07:042] Info: [231]\r\n"
                                  "[11/12/23 09:05:07:042] Info: \xe7\r\n"}),
    [](const ::testing::TestParamInfo<CharsetCase>& info) { return std::string(info.param.name); });

}  // namespace
