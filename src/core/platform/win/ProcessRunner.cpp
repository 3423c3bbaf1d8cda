#include "platform/ProcessRunner.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ProgramSearch.h"
#include "platform/win/CommandLine.h"
#include "platform/win/WideText.h"

namespace platform {
namespace {

using win::LastError;
using win::OwnedHandle;
using win::Widen;

constexpr DWORD kPollMilliseconds = 50;
// The status given to a program this runner ends; it is reported as -1 all the same.
constexpr UINT kEndedStatus = 1;
// Writes to the input pipe go in pieces of at most this size.
constexpr std::size_t kFeedChunk = 1 << 20;

std::wstring SystemFolder() {
  std::wstring folder(MAX_PATH, L'\0');
  const UINT length = ::GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  folder.resize(length < folder.size() ? length : 0);
  return folder;
}

// The file a program name stands for. A name with a folder in it is used as it stands; a bare
// name is looked for in the absolute folders of PATH only (the system folder when there are
// none), as on POSIX, with ".exe" added when it has no extension. The system's own search would
// try the current folder first, where anyone who can write there could plant a program.
std::wstring Locate(const std::string& program, std::error_code& error) {
  const std::wstring name = Widen(program);
  if (name.empty() || name.find_first_of(L"/\\:") != std::wstring::npos) return name;
  std::vector<std::wstring> folders;
  for (const std::string& folder : ProgramSearchFolders())
    folders.push_back(Widen(folder));
  if (folders.empty()) folders.push_back(SystemFolder());
  for (const std::wstring& folder : folders) {
    std::wstring found(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length = ::SearchPathW(folder.c_str(), name.c_str(), L".exe",
                                         static_cast<DWORD>(found.size()), found.data(), nullptr);
      if (length == 0) break;
      if (length < found.size()) {
        found.resize(length);
        return found;
      }
      found.resize(length);  // the size asked for, its terminator included
    }
  }
  error = win::ErrorFrom(ERROR_FILE_NOT_FOUND);
  return {};
}

// The attribute that lets a new process inherit only the listed handles, whatever else of this
// process is inheritable at the moment.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    // The first call only tells the size needed, and fails saying so.
    if (::InitializeProcThreadAttributeList(nullptr, 1, 0, &size) ||
        ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      error_ = LastError();
      return;
    }
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      error_ = LastError();
      return;
    }
    list_ = list;
    if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      error_ = LastError();
    }
  }
  ~InheritedHandles() {
    if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
  }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;

  std::error_code Error() const { return error_; }
  LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<std::byte> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  std::error_code error_;
};

// The program's standard input, output and error. Every stream is given: what the command does
// not redirect is the null device, as a hidden console would swallow it, and no stream of this
// process leaks into the program. The handles are inheritable, but only the new process gets
// them (InheritedHandles); they are closed here as soon as it has started.
class ChildStreams {
 public:
  std::error_code Open(const ProcessSpec& command) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (command.stdinBytes) {
      HANDLE read = nullptr;
      HANDLE write = nullptr;
      if (!::CreatePipe(&read, &write, nullptr, 0)) return LastError();
      input_.Reset(read);
      feed_.Reset(write);
      if (!::SetHandleInformation(read, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
        return LastError();
    } else {
      const std::wstring path = command.stdinPath ? Widen(*command.stdinPath) : L"NUL";
      input_.Reset(::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, &inheritable, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!input_.Valid()) return LastError();
    }
    const std::pair<OwnedHandle*, const std::optional<std::string>*> outputs[] = {
        {&output_, &command.stdoutPath}, {&error_, &command.stderrPath}};
    for (const auto& [handle, target] : outputs) {
      const std::wstring path = *target ? Widen(**target) : L"NUL";
      handle->Reset(::CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, &inheritable,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!handle->Valid()) return LastError();
    }
    return {};
  }

  void Fill(STARTUPINFOW& startup) const {
    startup.dwFlags |= STARTF_USESTDHANDLES;
    startup.hStdInput = input_.Get();
    startup.hStdOutput = output_.Get();
    startup.hStdError = error_.Get();
  }
  std::vector<HANDLE> Handles() const { return {input_.Get(), output_.Get(), error_.Get()}; }

  // Once the program has started, only it holds its ends: when it goes, its input pipe breaks.
  void Release() {
    input_.Reset();
    output_.Reset();
    error_.Reset();
  }
  // This process's end of the input pipe, when the input is handed over as bytes.
  OwnedHandle TakeFeed() { return std::move(feed_); }

 private:
  OwnedHandle input_;
  OwnedHandle output_;
  OwnedHandle error_;
  OwnedHandle feed_;
};

// Hands the bytes to the program's standard input and closes it, so the program sees their
// end. The writes fail once the program has closed its end or ended, which ends the feeding.
void Feed(const OwnedHandle& pipe, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto chunk = static_cast<DWORD>(std::min(bytes.size(), kFeedChunk));
    DWORD written = 0;
    if (!::WriteFile(pipe.Get(), bytes.data(), chunk, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

// Starts the command with the given creation flags; the process handle goes to `process`.
bool Spawn(const ProcessSpec& command, DWORD flags, const ChildStreams& streams,
           OwnedHandle& process, std::string& error) {
  if (command.argv.empty()) {
    error = "nenhum programa informado";
    return false;
  }
  std::optional<std::wstring> line = win::CommandLine(command.argv);
  if (!line) {
    error = "argumento que não pode ser passado ao programa sem mudar";
    return false;
  }
  std::error_code failure;
  const std::wstring program = Locate(command.argv.front(), failure);
  if (failure) {
    error = failure.message();
    return false;
  }
  const InheritedHandles inherited(streams.Handles());
  if (inherited.Error()) {
    error = inherited.Error().message();
    return false;
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  streams.Fill(startup.StartupInfo);
  startup.lpAttributeList = inherited.Get();
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(program.c_str(), line->data(), nullptr, nullptr, TRUE,
                        flags | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                        &startup.StartupInfo, &started)) {
    error = LastError().message();
    return false;
  }
  const OwnedHandle thread(started.hThread);
  process.Reset(started.hProcess);
  return true;
}

class WinProcessRunner final : public ProcessRunner {
 public:
  ProcessResult Run(const ProcessSpec& command) const override {
    ProcessResult result;
    ChildStreams streams;
    if (const std::error_code error = streams.Open(command)) {
      result.error = error.message();
      return result;
    }
    OwnedHandle process;
    // A console of its own without a window: nothing shows, and the keys pressed in this
    // program's console do not reach it.
    if (!Spawn(command, CREATE_NO_WINDOW, streams, process, result.error)) return result;
    result.started = true;
    streams.Release();
    std::jthread feeder;
    if (command.stdinBytes) {
      feeder = std::jthread(
          [pipe = streams.TakeFeed(), &bytes = *command.stdinBytes] { Feed(pipe, bytes); });
    }
    const bool watched = command.stopRequested || command.timeLimit;
    const auto deadline = std::chrono::steady_clock::now() +
                          command.timeLimit.value_or(std::chrono::milliseconds::zero());
    bool ended = false;
    for (;;) {
      const DWORD waited =
          ::WaitForSingleObject(process.Get(), watched ? kPollMilliseconds : INFINITE);
      if (waited == WAIT_OBJECT_0) break;
      if (waited != WAIT_TIMEOUT) {
        result.error = LastError().message();
        return result;
      }
      // Still running: a stop or the time limit ends it, then it is waited for as usual.
      if (!ended && command.stopRequested && command.stopRequested()) {
        result.stopped = ended = ::TerminateProcess(process.Get(), kEndedStatus) != 0;
      } else if (!ended && command.timeLimit && std::chrono::steady_clock::now() > deadline) {
        result.timedOut = ended = ::TerminateProcess(process.Get(), kEndedStatus) != 0;
      }
    }
    DWORD status = 0;
    if (!ended && ::GetExitCodeProcess(process.Get(), &status)) {
      result.exitCode = static_cast<int>(status);
    }
    return result;
  }

  bool StartDetached(const ProcessSpec& command) const override {
    if (command.stdinBytes) return false;
    ChildStreams streams;
    if (streams.Open(command)) return false;
    OwnedHandle process;
    std::string error;
    // A hidden console of its own rather than none (DETACHED_PROCESS): a console program that
    // it starts in turn would otherwise open a visible console window. The console and the
    // group of its own keep it running when this program's console closes or is interrupted.
    return Spawn(command, CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, streams, process, error);
  }
};

}  // namespace

const ProcessRunner& ProcessRunner::Default() {
  static const WinProcessRunner runner;
  return runner;
}

}  // namespace platform
