#include "app/InstanceLock.h"

#include <cerrno>
#include <ctime>

#include "platform/Executable.h"
#include "platform/HostInfo.h"
#include "platform/LocalTime.h"
#include "text/Text.h"

namespace app {
namespace {

std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[32] = {};
  if (!platform::ToLocalTime(now, local) ||
      std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &local) == 0) {
    return "?";
  }
  return text;
}

}  // namespace

std::unique_ptr<InstanceLock> InstanceLock::Take(platform::FileSystem& files,
                                                 const std::string& folder, std::string& refusal) {
  const std::string path = folder + kFileName;
  std::error_code error;
  std::unique_ptr<platform::LockedFile> file = files.TryLockForWriting(path, 0644, error);
  if (!file) {
    if (error != std::errc::resource_unavailable_try_again &&
        error != std::errc::operation_would_block) {
      refusal =
          "Não foi possível criar o arquivo de bloqueio " + path + ": " + platform::Reason(error);
      return nullptr;
    }
    std::error_code readError;
    const std::string holder =
        text::Trim(platform::ReadWholeFile(files, path, readError).value_or(""));
    // A holder that has not written itself yet is only known to exist.
    refusal = "Outro atualizador está em execução nesta instalação" +
              (holder.empty() ? std::string(".") : ": " + holder) + " (" + path + ")";
    return nullptr;
  }
  // Who holds the lock is for the operator only: a file that cannot be written still locks.
  static_cast<void>(file->Replace("processo " + std::to_string(platform::CurrentProcessId()) +
                                  " em " + platform::ComputerName() + " desde " + Now() + "\n"));
  return std::make_unique<InstanceLock>(std::move(file));
}

}  // namespace app
