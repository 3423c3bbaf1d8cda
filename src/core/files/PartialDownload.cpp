/*
 * Keeps a download's bytes, plus a small key=value record of their source, validator and announced
 * length, so that a later try asks only for the rest. The constructor loads the record and drops
 * whatever cannot be continued. Begin then judges each reply head, Write appends the body, and
 * Commit syncs the bytes and renames them over the target. The destructor removes both files
 * unless Keep or Commit came first.
 */
#include "files/PartialDownload.h"

#include <charconv>
#include <map>
#include <stdexcept>

#include "platform/TempFileBeside.h"
#include "text/Text.h"

namespace files {
namespace {

// If-Range takes a strong ETag, or a date only where the server gave no ETag at all.
std::string ValidatorOf(const api::WorkEvent& reply) {
  // A weak ETag gives an empty validator, which SaveInfo refuses to record, so such a body is
  // never continued.
  if (reply.etag.empty()) return reply.lastModified;
  return reply.etag.starts_with("W/") ? std::string() : reply.etag;
}

// Only a string made wholly of digits counts: "5000" gives 5000, while "" or "50x" give -1, and
// ResumePoint then finds nothing.
std::int64_t LengthOf(const std::string& digits) {
  std::int64_t length = -1;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
  return ec == std::errc() && ptr == digits.data() + digits.size() ? length : -1;
}

bool HasLineBreak(const std::string& value) {
  return value.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

PartialDownload::PartialDownload(platform::FileSystem& files, std::string target,
                                 std::string source)
    : files_(files),
      target_(std::move(target)),
      source_(std::move(source)),
      path_(target_ + std::string(kPartialSuffix)),
      infoPath_(target_ + std::string(kPartialInfoSuffix)) {
  if (!LoadInfo()) Discard();
}

PartialDownload::~PartialDownload() {
  file_.reset();
  if (!kept_ && !committed_) Discard();
}

bool PartialDownload::LoadInfo() {
  std::error_code error;
  const std::optional<std::string> info = platform::ReadWholeFile(files_, infoPath_, error);
  if (!info) return false;
  std::map<std::string, std::string, std::less<>> values;
  std::string_view rest = *info;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::size_t equals = line.find('=');
    // One line without '=', or a source other than this one, rejects the whole record, and the
    // constructor discards both files.
    if (equals == std::string_view::npos) return false;
    values[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
  }
  if (values["source"] != source_) return false;
  validator_ = values["validator"];
  length_ = LengthOf(values["length"]);
  // Only the file itself, never what a link names, is continued.
  const platform::FileInfo data = files_.Stat(path_);
  // A missing part, or one that is not a regular file, counts as zero bytes and so leaves no
  // resume point.
  size_ = data.regular ? static_cast<std::int64_t>(data.size) : 0;
  return ResumePoint().has_value();
}

void PartialDownload::SaveInfo() {
  if (validator_.empty() || length_ <= 0) return;
  const std::string info = "source=" + source_ + "\nvalidator=" + validator_ +
                           "\nlength=" + std::to_string(length_) + "\n";
  // Without its info the body cannot be continued, in this run or the next.
  if (HasLineBreak(source_) || HasLineBreak(validator_) ||
      platform::ReplaceFileAtomically(files_, infoPath_, info, 0600)) {
    validator_.clear();
  }
}

std::optional<api::ResumeFrom> PartialDownload::ResumePoint() const {
  // With 1000 of 5000 bytes kept, the next try starts at byte 1000. With none kept, or all 5000
  // kept, there is no resume point.
  if (validator_.empty() || length_ <= 0 || size_ <= 0 || size_ >= length_) return std::nullopt;
  return api::ResumeFrom{size_, validator_};
}

bool PartialDownload::Open() {
  if (file_) return true;
  std::error_code error;
  file_ = files_.OpenForAppend(path_, 0600, error);
  if (!file_) {
    error_ = "Não foi possível criar o arquivo temporário de \"" + target_ +
             "\": " + platform::Reason(error);
  }
  return file_ != nullptr;
}

bool PartialDownload::Begin(const api::WorkEvent& reply) {
  refusedPart_ = false;
  if (reply.status == 206) {
    const std::string version = ValidatorOf(reply);
    // With 1000 of 5000 kept, the reply must cover exactly bytes 1000 to 4999 of 5000. A reply
    // carrying no validator is accepted.
    const bool continues = ResumePoint() && reply.rangeFirst == size_ &&
                           reply.rangeLast == length_ - 1 && reply.completeLength == length_ &&
                           (version.empty() || version == validator_);
    if (!continues) {
      refusedPart_ = true;
      error_ = "A resposta parcial do servidor não continua o arquivo \"" + target_ + "\"";
      return false;
    }
    return Open();
  }
  // Any other status starts afresh. A chunked body gets length -1, so its record is never saved.
  Discard();
  const bool chunked = text::LowerCase(reply.transferEncoding).find("chunked") != std::string::npos;
  length_ = chunked ? -1 : reply.contentLength;
  validator_ = ValidatorOf(reply);
  if (!Open()) return false;
  SaveInfo();
  return true;
}

bool PartialDownload::Write(std::string_view bytes) {
  if (!file_) return false;
  if (const std::error_code error = file_->Append(bytes)) {
    error_ = "Falha ao gravar \"" + target_ + "\": " + platform::Reason(error);
    return false;
  }
  size_ += static_cast<std::int64_t>(bytes.size());
  return true;
}

void PartialDownload::Discard() {
  file_.reset();
  static_cast<void>(files_.Remove(path_));
  static_cast<void>(files_.Remove(infoPath_));
  validator_.clear();
  length_ = -1;
  size_ = 0;
}

void PartialDownload::Commit(unsigned mode) {
  // The initial error makes a Commit without an open file throw instead of renaming. The mode is
  // set and the data synced before the rename.
  std::error_code error = std::make_error_code(std::errc::bad_file_descriptor);
  if (file_) {
    error = file_->SetMode(mode);
    if (!error) error = file_->Sync();
    const std::error_code closed = file_->Close();
    file_.reset();
    if (!error) error = closed;
  }
  if (!error) error = files_.Rename(path_, target_);
  if (error) {
    throw std::runtime_error("Falha ao gravar \"" + target_ + "\": " + platform::Reason(error));
  }
  committed_ = true;
  // The record goes only after the rename has succeeded.
  static_cast<void>(files_.Remove(infoPath_));
}

}  // namespace files
