/*
 * Tests platform::ProcessRunner on Windows by running process_probe.exe, built beside the tests,
 * in the modes args, exit, write, copy and sleep. The fixture makes a folder for each test under
 * the temporary directory, named from the process id and the test name, and removes it afterwards.
 * File gives the UTF-8 paths in that folder that ProcessSpec takes. Each test fills a ProcessSpec
 * and checks the ProcessResult's started, exitCode, stopped, timedOut and error, or the answer
 * from StartDetached. ScopedVariable changes PATH for the bare-name test and restores it when it
 * goes out of scope.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BuiltBeside.h"
#include "platform/PathText.h"
#include "platform/ProcessRunner.h"

namespace {

namespace fs = std::filesystem;

std::string Probe() {
  return testsupport::BuiltBeside("process_probe.exe");
}

// Serves as the PATH entry and the working folder in the bare-name test.
fs::path ProbeFolder() {
  return platform::PathFromUtf8(testsupport::BuiltBeside(""));
}

// More than any pipe buffer holds, with every byte value, so the feeding must go on while the
// program reads.
std::string Bytes() {
  std::string bytes;
  for (int i = 0; i < 3 * 1024 * 1024; ++i)
    bytes.push_back(static_cast<char>(i * 7 % 256));
  return bytes;
}

class ProcessRunnerTest : public ::testing::Test {
 protected:
  ProcessRunnerTest() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test name keep test processes running at the same time, and the tests
    // within one process, out of each other's folders.
    folder_ = fs::temp_directory_path() /
              (L"atualizador-processos-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
               fs::path(test->name()).wstring());
    fs::create_directories(folder_);
  }
  ~ProcessRunnerTest() override {
    // The error_code overload of remove_all reports failure here instead of throwing from the
    // destructor.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // A file of the test's folder, as the core names it (UTF-8).
  std::string File(const std::wstring& name) const {
    return platform::Utf8FromPath(folder_ / name);
  }

  static std::string Read(const std::string& file) {
    // Building the path from a u8string converts the UTF-8 name to UTF-16 instead of going through
    // the ANSI code page. A file that can't be opened reads as empty.
    std::ifstream in(fs::path(std::u8string(file.begin(), file.end())), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Write(const std::string& file, const std::string& content) {
    std::ofstream out(fs::path(std::u8string(file.begin(), file.end())), std::ios::binary);
    out << content;
  }

  static platform::ProcessResult Run(const platform::ProcessSpec& command) {
    return platform::ProcessRunner::Default().Run(command);
  }

  fs::path folder_;
};

TEST_F(ProcessRunnerTest, EveryArgumentArrivesUnchanged) {
  // Each case is the program's arguments after "args"; the probe prints each one in brackets,
  // so a split, a merge or a lost quote shows.
  const std::vector<std::vector<std::string>> cases = {
      {"simples"},
      {"com espaço", "dois  espaços"},
      {""},
      {"", "meio", ""},
      {"a\"b", "\"", "\"\""},
      {"barra\\", "duas barras\\\\", "\\"},
      {"\\\"", "a\\\\\"b", "\\\\\\\"c d"},
      {"C:\\Pasta com espaço\\", "C:\\x\\y.dll"},
      {"tab\taqui", "linha\nnova", "vt\vfim"},
      {"ação", "Organização Ç", "日本"},
      {"&|<>^%PATH%!", "a & calc.exe", "\" & calc.exe & \""},
      {"/s", "-x", "--opcao=valor com espaço"}};
  // Every case writes to the same saida file, so each one depends on the runner truncating it,
  // which the output test checks separately.
  for (const auto& arguments : cases) {
    platform::ProcessSpec command;
    command.argv = {Probe(), "args"};
    command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
    command.stdoutPath = File(L"saida");
    const platform::ProcessResult result = Run(command);
    std::string expected;
    for (const std::string& argument : arguments)
      expected += "[" + argument + "]\n";
    EXPECT_TRUE(result.started) << result.error;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(Read(File(L"saida")), expected);
  }
}

TEST_F(ProcessRunnerTest, ArgumentsThatCannotTravelUnchangedKeepTheProgramFromStarting) {
  // An embedded null, text that is not UTF-8, and a quote in the program's name can't be passed on
  // as written, so the runner must refuse to start the program instead of passing something else.
  const std::vector<std::vector<std::string>> cases = {
      {Probe(), "args", std::string("com\0nulo", 8)},
      {Probe(), "args", "latin1 \xe7\xe3o"},
      {"pro\"grama.exe", "args"},
  };
  for (const auto& argv : cases) {
    platform::ProcessSpec command;
    command.argv = argv;
    const platform::ProcessResult result = Run(command);
    EXPECT_FALSE(result.started) << argv.back();
    EXPECT_FALSE(result.error.empty()) << argv.back();
  }
}

TEST_F(ProcessRunnerTest, ReportsTheExitCode) {
  // Windows keeps the whole 32-bit status: nothing is cut to 8 bits.
  for (const int code : {0, 1, 42, 255, 256, 65537}) {
    platform::ProcessSpec command;
    command.argv = {Probe(), "exit", std::to_string(code)};
    const platform::ProcessResult result = Run(command);
    EXPECT_TRUE(result.started) << result.error;
    EXPECT_EQ(result.exitCode, code);
    EXPECT_FALSE(result.stopped || result.timedOut);
  }
}

TEST_F(ProcessRunnerTest, OutputAndErrorGoToFilesThatAreCreatedOrTruncated) {
  platform::ProcessSpec command;
  command.argv = {Probe(), "write", "saída\r\n", "erro"};
  command.stdoutPath = File(L"saída ç.txt");
  command.stderrPath = File(L"erros.txt");
  // The error file already holds longer text, so reading back only "erro" shows it was truncated
  // and not overwritten in place.
  Write(*command.stderrPath, "um texto anterior mais longo");
  const platform::ProcessResult result = Run(command);
  EXPECT_TRUE(result.started) << result.error;
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(Read(*command.stdoutPath), "saída\r\n");
  EXPECT_EQ(Read(*command.stderrPath), "erro");
}

TEST_F(ProcessRunnerTest, InputComesFromBytesOrFromAFile) {
  const std::string bytes = Bytes();
  Write(File(L"entrada"), bytes);
  platform::ProcessSpec fromBytes;
  fromBytes.stdinBytes = bytes;
  platform::ProcessSpec fromFile;
  fromFile.stdinPath = File(L"entrada");
  for (platform::ProcessSpec* command : {&fromBytes, &fromFile}) {
    command->argv = {Probe(), "copy"};
    command->stdoutPath = File(L"saida");
    const platform::ProcessResult result = Run(*command);
    EXPECT_TRUE(result.started) << result.error;
    EXPECT_EQ(result.exitCode, 0);
    // The same check runs for both specs. It uses EXPECT_TRUE with == so that a mismatch does not
    // print 3 MB of bytes.
    EXPECT_TRUE(Read(File(L"saida")) == bytes);
  }
}

TEST_F(ProcessRunnerTest, WithoutRedirectionTheInputIsEmpty) {
  // Nothing of this process's own input reaches the program, and it is not left waiting.
  platform::ProcessSpec command;
  command.argv = {Probe(), "copy"};
  command.stdoutPath = File(L"saida");
  // saida is filled with text beforehand, so an empty read shows the probe ran and wrote nothing,
  // not that the file was left as it was.
  Write(File(L"saida"), "antes");
  const platform::ProcessResult result = Run(command);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(Read(File(L"saida")), "");
}

TEST_F(ProcessRunnerTest, AProgramThatReadsNothingEndsTheFeeding) {
  platform::ProcessSpec command;
  command.argv = {Probe(), "exit", "4"};
  command.stdinBytes = Bytes();
  // No wait for ever on a full pipe: the run ends with the program's own status.
  EXPECT_EQ(Run(command).exitCode, 4);
}

TEST_F(ProcessRunnerTest, AMissingInputFileKeepsTheProgramFromStarting) {
  platform::ProcessSpec command;
  command.argv = {Probe(), "copy"};
  command.stdinPath = File(L"nao-existe");
  const platform::ProcessResult result = Run(command);
  EXPECT_FALSE(result.started);
  EXPECT_FALSE(result.error.empty());
}

TEST_F(ProcessRunnerTest, AStopOrTheTimeLimitEndsAProgramThatWouldRunOn) {
  const struct {
    const char* what;
    bool stop;
    bool limit;
  } cases[] = {{"stop", true, false}, {"time limit", false, true}};
  for (const auto& c : cases) {
    platform::ProcessSpec command;
    // The sleep runs far past either ending, so only the stop or the 200 ms limit can end the run.
    // exitCode -1 marks a program the runner ended itself.
    command.argv = {Probe(), "sleep", "300000"};
    int asked = 0;
    // Answers true from the third question on: the program is running by then.
    if (c.stop) command.stopRequested = [&asked] { return ++asked > 2; };
    if (c.limit) command.timeLimit = std::chrono::milliseconds(200);
    const platform::ProcessResult result = Run(command);
    EXPECT_TRUE(result.started) << c.what;
    EXPECT_EQ(result.stopped, c.stop) << c.what;
    EXPECT_EQ(result.timedOut, c.limit) << c.what;
    EXPECT_EQ(result.exitCode, -1) << c.what;
  }
}

TEST_F(ProcessRunnerTest, AProgramThatEndsInTimeIsNotEnded) {
  platform::ProcessSpec command;
  command.argv = {Probe(), "exit", "7"};
  // A five-minute limit and a stop callback that answers false must leave stopped and timedOut
  // unset and the program's own code in place.
  command.stopRequested = [] { return false; };
  command.timeLimit = std::chrono::minutes(5);
  const platform::ProcessResult result = Run(command);
  EXPECT_EQ(result.exitCode, 7);
  EXPECT_FALSE(result.stopped || result.timedOut);
}

TEST_F(ProcessRunnerTest, NoOtherInheritableHandleOfThisProcessReachesTheProgram) {
  // An inheritable pipe of this process, as another library might hold one: a program that
  // inherited its writing end would keep the pipe open after this process closes its own.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  ASSERT_TRUE(::CreatePipe(&read, &write, &inheritable, 0));
  platform::ProcessSpec command;
  command.argv = {Probe(), "sleep", "300000"};
  DWORD peekError = ERROR_SUCCESS;
  // Asked while the program runs: the pipe is looked at then, and the program stopped.
  command.stopRequested = [&] {
    if (write != nullptr) {
      EXPECT_TRUE(::CloseHandle(write));
      write = nullptr;
      DWORD available = 0;
      if (!::PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr))
        peekError = ::GetLastError();
    }
    return true;
  };
  const platform::ProcessResult result = Run(command);
  EXPECT_TRUE(::CloseHandle(read));
  EXPECT_TRUE(result.stopped) << result.error;
  // PeekNamedPipe fails with ERROR_BROKEN_PIPE only once no writing end is open. Seen while the
  // probe still ran, this shows the probe did not inherit the handle.
  EXPECT_EQ(peekError, static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

TEST_F(ProcessRunnerTest, AMissingProgramIsReportedAsNotStarted) {
  const std::vector<std::vector<std::string>> cases = {
      {File(L"nao-existe.exe")}, {"programa-que-nao-existe-em-lugar-algum"}, {}};
  for (const auto& argv : cases) {
    platform::ProcessSpec command;
    command.argv = argv;
    const platform::ProcessResult result = Run(command);
    EXPECT_FALSE(result.started);
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_FALSE(result.error.empty());
  }
}

// Sets an environment variable for the length of a test.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
    // 32768 characters covers the largest value Windows allows for a variable. When the length is
    // zero, previous_ stays empty, and the destructor then removes the variable by passing null.
    std::wstring previous(32768, L'\0');
    const DWORD length =
        ::GetEnvironmentVariableW(name, previous.data(), static_cast<DWORD>(previous.size()));
    if (length > 0) previous_ = previous.substr(0, length);
    EXPECT_TRUE(::SetEnvironmentVariableW(name, value.c_str()));
  }
  ~ScopedVariable() {
    EXPECT_TRUE(::SetEnvironmentVariableW(name_, previous_ ? previous_->c_str() : nullptr));
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Points at the caller's string, which must outlive this object; the tests pass string literals.
  const wchar_t* name_;
  std::optional<std::wstring> previous_;
};

TEST_F(ProcessRunnerTest, ABareNameIsLookedForOnPathOnly) {
  platform::ProcessSpec command;
  command.argv = {"process_probe", "exit", "9"};
  {
    // ".exe" is added to a name without extension.
    const ScopedVariable path(L"PATH", folder_.wstring() + L";" + ProbeFolder().wstring());
    const platform::ProcessResult result = Run(command);
    EXPECT_TRUE(result.started) << result.error;
    EXPECT_EQ(result.exitCode, 9);
  }
  // Not from the current folder, where anyone able to write could have put a program.
  const fs::path current = fs::current_path();
  // The working folder holds the probe but PATH does not, so a start here would mean the current
  // folder had been searched. The folder is restored right after the run.
  fs::current_path(ProbeFolder());
  const ScopedVariable path(L"PATH", folder_.wstring());
  const platform::ProcessResult result = Run(command);
  fs::current_path(current);
  EXPECT_FALSE(result.started);
}

TEST_F(ProcessRunnerTest, ADetachedProgramRunsOnItsOwn) {
  platform::ProcessSpec command;
  command.argv = {Probe(), "write", "fora", ""};
  command.stdoutPath = File(L"destacado");
  ASSERT_TRUE(platform::ProcessRunner::Default().StartDetached(command));
  // Nothing waits for it: its output shows up once it has run.
  for (int i = 0; i < 600 && Read(File(L"destacado")) != "fora"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Read(File(L"destacado")), "fora");
}

TEST_F(ProcessRunnerTest, ADetachedProgramIsNotStartedWithBytesOrWithoutItsFile) {
  platform::ProcessSpec bytes;
  bytes.argv = {Probe(), "copy"};
  bytes.stdinBytes = "x";
  platform::ProcessSpec missing;
  missing.argv = {File(L"nao-existe.exe")};
  // StartDetached refuses a spec that carries input bytes, and also a program file that does not
  // exist.
  for (const platform::ProcessSpec* command : {&bytes, &missing})
    EXPECT_FALSE(platform::ProcessRunner::Default().StartDetached(*command));
}

}  // namespace
