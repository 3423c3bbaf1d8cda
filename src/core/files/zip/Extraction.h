#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/zip/Failure.h"
#include "files/zip/Reader.h"
#include "platform/FileSystem.h"
#include "platform/TempFileBeside.h"

namespace files::zip {

// Asked while a target is in use by another program, with the text to show and the attempt
// (from 1); true tries again.
using RetryQuestion = std::function<bool(const std::string& text, int attempt)>;

// Installs the entries of an archive below a destination folder, all of them or none: each
// entry is first written and checked beside its target, and only once every entry is written
// and on disk do the files take their targets' names. Files not moved into place are removed
// with the object, leaving their targets as they were.
class Extraction {
 public:
  Extraction(platform::FileSystem& files, Reader& reader, std::string destination,
             RetryQuestion retry);
  Extraction(const Extraction&) = delete;
  Extraction& operator=(const Extraction&) = delete;

  // Writes entry index (< the reader's Count) beside its target and checks its size and
  // CRC-32. A target that already has the entry's size and time is left as it is. Nothing is
  // replaced yet.
  [[nodiscard]] std::optional<Failure> Stage(std::size_t index);

  // Makes the written files durable, checks that every target can be replaced and then moves
  // the files into place. Only a target in use asks to try again.
  [[nodiscard]] std::optional<Failure> Commit();

  // The entries whose targets were replaced, and those still waiting, in directory order;
  // after a failed Commit they tell how far it got.
  const std::vector<std::string>& Replaced() const { return replaced_; }
  std::vector<std::string> NotReplaced() const;

 private:
  // A written entry waiting for its rename.
  struct Staged {
    std::unique_ptr<platform::TempFileBeside> file;
    std::string name;
  };

  [[nodiscard]] std::optional<Failure> CheckReplaceable(const std::string& name,
                                                        const std::string& target);
  [[nodiscard]] std::optional<Failure> MoveIntoPlace(Staged& staged);

  platform::FileSystem& files_;
  Reader& reader_;
  std::string destination_;
  RetryQuestion retry_;
  std::vector<Staged> staged_;
  std::vector<std::string> replaced_;
};

}  // namespace files::zip
