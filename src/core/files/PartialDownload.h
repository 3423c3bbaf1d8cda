#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "api/BodySink.h"
#include "api/HttpSession.h"
#include "platform/FileSystem.h"

namespace files {

// The body of a download on its way into an installation file, under a stable name so that a
// later try, in this run or the next, asks only for the rest of it. The bytes lie in
// "<target>.atualizador-partial"; "<target>.atualizador-partial-info" holds where they came
// from, what the server called that version of the body (its strong ETag, or else its
// Last-Modified date) and the length it announced. Only a body with both a validator and a
// length can be continued. Neither name is that of a temporary file the start-up clears.
class PartialDownload final : public api::BodySink {
 public:
  // Takes up what an earlier try left for the same target and source, when it can still be
  // continued; drops it otherwise.
  PartialDownload(platform::FileSystem& files, std::string target, std::string source);
  // Removes the files unless kept or committed.
  ~PartialDownload() override;
  PartialDownload(const PartialDownload&) = delete;
  PartialDownload& operator=(const PartialDownload&) = delete;

  // A whole body starts afresh; a partial one must go on exactly where the kept bytes end,
  // up to the announced length, and be of the same version.
  bool Begin(const api::WorkEvent& reply) override;
  bool Write(std::string_view bytes) override;
  std::string Error() const override { return error_; }

  // Where the next try goes on from; nothing when it must start from zero.
  std::optional<api::ResumeFrom> ResumePoint() const;
  // The last reply was a part that does not continue the kept bytes.
  bool RefusedPart() const { return refusedPart_; }
  std::int64_t Size() const { return size_; }
  // -1 when the server announced none.
  std::int64_t AnnouncedLength() const { return length_; }
  const std::string& Path() const { return path_; }

  // Drops the kept bytes: the next try starts from zero.
  void Discard();
  // Leaves the files for the next run.
  void Keep() { kept_ = true; }
  // Makes the body durable with mode and renames it over the target; raises
  // std::runtime_error naming the target when that fails.
  void Commit(unsigned mode);

 private:
  bool Open();
  void SaveInfo();
  bool LoadInfo();

  platform::FileSystem& files_;
  std::string target_;
  std::string source_;
  std::string path_;
  std::string infoPath_;
  std::string validator_;
  std::int64_t length_ = -1;
  std::int64_t size_ = 0;
  std::unique_ptr<platform::WritableFile> file_;
  std::string error_;
  bool refusedPart_ = false;
  bool kept_ = false;
  bool committed_ = false;
};

// The suffixes of the two files beside the target.
inline constexpr std::string_view kPartialSuffix = ".atualizador-partial";
inline constexpr std::string_view kPartialInfoSuffix = ".atualizador-partial-info";

}  // namespace files
