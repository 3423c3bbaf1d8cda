/*
 * Tests IsNativeExecutable on the running program and on altered copies of it written to a
 * temporary folder. The whole copy is native. Text, an empty file, truncated headers, a different
 * machine field or a signature offset pushed far away are not native, and neither is a missing
 * file or a folder.
 */
#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "platform/Executable.h"
#include "platform/FileSystem.h"
#include "platform/SystemPaths.h"

namespace {

using platform::FileSystem;

// Copies of the running program, whole, cut short or altered, in a fresh temporary folder.
class ExecutableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code error;
    // A failed read yields an empty string, which the size check turns into a failed setup instead
    // of reads past the string's end.
    own_ = platform::ReadWholeFile(files_, platform::ExecutablePath(), error).value_or("");
    ASSERT_GT(own_.size(), 0x200u) << error.message();
  }

  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = folder_.Path() + name;
    std::error_code error;
    const auto file = files_.OpenForAppend(path, 0644, error);
    EXPECT_TRUE(file) << error.message();
    if (file) {
      EXPECT_FALSE(file->Append(content));
      EXPECT_FALSE(file->Close());
    }
    return path;
  }

  // Where the "PE\0\0" signature of the running program is.
  std::size_t SignatureAt() const {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(own_[at]); };
    // The signature's offset is the little-endian 32-bit value at 0x3C. The top byte is widened
    // first, so that shifting it by 24 cannot overflow int.
    return byte(0x3C) | byte(0x3D) << 8 | byte(0x3E) << 16 | std::size_t{byte(0x3F)} << 24;
  }

  FileSystem& files_ = FileSystem::Default();
  testsupport::TempDir folder_;
  std::string own_;
};

TEST_F(ExecutableTest, RunningProgramIsNative) {
  EXPECT_TRUE(platform::IsNativeExecutable(platform::ExecutablePath()));
  EXPECT_TRUE(platform::IsNativeExecutable(Write("copia.exe", own_)));
}

TEST_F(ExecutableTest, OtherFilesAreNotNative) {
  const std::size_t signature = SignatureAt();
  ASSERT_EQ(own_.substr(signature, 4), std::string("PE\0\0", 4));
  std::string otherMachine = own_;
  otherMachine[signature + 4] = '\x4c';  // IMAGE_FILE_MACHINE_I386, 0x014c
  otherMachine[signature + 5] = '\x01';
  std::string farSignature = own_;
  // Setting the offset's top byte to 0x7f points the signature far beyond the end of the file.
  farSignature[0x3F] = '\x7f';

  struct Case {
    const char* name;
    std::string content;
  };
  // The copy cut at signature + 5 keeps only the first byte of the two-byte machine field.
  for (const Case& c :
       {Case{"texto.exe", "MZ is not enough: this is text\r\n"}, Case{"vazio.exe", ""},
        Case{"so-cabecalho-dos.exe", own_.substr(0, 0x40)},
        Case{"sem-maquina.exe", own_.substr(0, signature + 5)},
        Case{"outra-maquina.exe", otherMachine}, Case{"assinatura-longe.exe", farSignature}}) {
    EXPECT_FALSE(platform::IsNativeExecutable(Write(c.name, c.content))) << c.name;
  }
  EXPECT_FALSE(platform::IsNativeExecutable(folder_.Path() + "falta.exe"));
  EXPECT_FALSE(platform::IsNativeExecutable(folder_.Path()));
}

TEST(CurrentProcessIdTest, IsPositive) {
  EXPECT_GT(platform::CurrentProcessId(), 0);
}

}  // namespace
