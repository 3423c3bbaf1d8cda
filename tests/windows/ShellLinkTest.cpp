/*
 * Checks the launcher shortcuts written by platform::WriteLauncher by reading them back through
 * the shell's own link object, and checks the shared folders and the extension that the platform
 * layer reports. ReadLink opens a COM apartment, creates the shell link, loads the file through
 * its IPersistFile interface and copies the target, working folder, description and arguments into
 * a Link. Each test works in its own temporary folder, whose name carries accents, so the paths
 * involved are not plain ASCII.
 */
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h:
#include <shlobj.h>
#include <shobjidl.h>

#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "platform/Desktop.h"
#include "platform/PathText.h"
#include "platform/win/ComApartment.h"
#include "platform/win/WideText.h"

namespace {

using platform::win::ComApartment;
using platform::win::ComRef;
using platform::win::Narrow;
using platform::win::Widen;

// The four texts the tests compare, each as the shell returns it in UTF-16.
struct Link {
  std::wstring target;
  std::wstring folder;
  std::wstring description;
  std::wstring arguments;
};

// What the shell reads back from a link file.
Link ReadLink(const std::wstring& path) {
  // Declared before the ComRefs, so it is destroyed after them and COM stays initialised until
  // both interfaces are released.
  const ComApartment com;
  EXPECT_TRUE(com.Usable());
  ComRef<IShellLinkW> link;
  EXPECT_EQ(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               link.Out()),
            S_OK);
  // EXPECT only records a failure, so the code goes on; an empty Link then fails the later
  // comparisons instead of dereferencing a null pointer.
  if (link.Get() == nullptr) return {};
  ComRef<IPersistFile> file;
  EXPECT_EQ(link->QueryInterface(IID_IPersistFile, file.Out()), S_OK);
  if (file.Get() == nullptr) return {};
  EXPECT_EQ(file->Load(path.c_str(), STGM_READ), S_OK);
  // One buffer serves all four reads. It is INFOTIPSIZE wide for the description and arguments,
  // while the two paths are read with MAX_PATH as their limit.
  wchar_t buffer[INFOTIPSIZE] = {};
  Link read;
  // SLGP_RAWPATH returns the path as stored, without expanding environment variables, so the exact
  // written text is compared.
  EXPECT_EQ(link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH), S_OK);
  read.target = buffer;
  EXPECT_EQ(link->GetWorkingDirectory(buffer, MAX_PATH), S_OK);
  read.folder = buffer;
  EXPECT_EQ(link->GetDescription(buffer, INFOTIPSIZE), S_OK);
  read.description = buffer;
  // Cleared first so that, if GetArguments leaves the buffer untouched, the description still in
  // it is not taken for arguments.
  buffer[0] = L'\0';
  // SUCCEEDED accepts any success code, where the other reads insist on S_OK.
  EXPECT_TRUE(SUCCEEDED(link->GetArguments(buffer, INFOTIPSIZE)));
  read.arguments = buffer;
  return read;
}

// An unset variable gives 0. One too long for the buffer makes the call return the size it needs,
// at least MAX_PATH. Both cases give the empty text.
std::wstring Environment(const wchar_t* name) {
  wchar_t value[MAX_PATH] = {};
  const DWORD length = ::GetEnvironmentVariableW(name, value, MAX_PATH);
  return length > 0 && length < MAX_PATH ? value : L"";
}

// Each case writes a program file, has WriteLauncher make a link named after the description, and
// reads it back. The second case nests the program in a subfolder and puts accents in both its
// name and the description.
TEST(ShellLink, StartsTheProgramInItsFolderDescribedByItsName) {
  const testsupport::TempDir temp(testsupport::kAccentedFolderPrefix);
  const std::filesystem::path folder = platform::PathFromUtf8(temp.Path());
  std::filesystem::create_directory(folder / L"Caixa Matriz");
  const struct {
    std::wstring program;  // inside the temporary folder
    std::string name;
  } cases[] = {
      {L"Quorvel.exe", "Velmora Quorvel"},
      {L"Caixa Matriz/Caixa São João.exe", "Velmora PDV ção"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Creates the program file with only the two header bytes; nothing runs it.
    std::ofstream(folder / c.program) << "MZ";
    // The core joins paths with "/": the link must hold Windows' own separators.
    std::string program = Narrow((folder / c.program).wstring());
    for (char& ch : program) {
      if (ch == '\\') ch = '/';
    }
    const std::wstring linkPath = (folder / (Widen(c.name) + L".lnk")).wstring();
    ASSERT_TRUE(platform::WriteLauncher(Narrow(linkPath), c.name, program));

    const Link link = ReadLink(linkPath);
    // make_preferred turns the "/" in "Caixa Matriz/..." into "\\", giving the form the link must
    // hold.
    const std::wstring target = (folder / c.program).make_preferred().wstring();
    EXPECT_EQ(Narrow(link.target), Narrow(target));
    // The working folder is the target up to and including its last backslash, for example ending
    // in "\\Caixa Matriz\\" for the second case.
    EXPECT_EQ(Narrow(link.folder), Narrow(target.substr(0, target.rfind(L'\\') + 1)));
    EXPECT_EQ(Narrow(link.description), c.name);
    // The link starts the program with no arguments.
    EXPECT_EQ(link.arguments, L"");
  }
}

// Where the link cannot be saved (no such folder; a common desktop the user may not write to)
// the caller is told, nothing is left behind.
TEST(ShellLink, AFolderThatCannotTakeTheLinkGivesFalse) {
  const testsupport::TempDir temp(testsupport::kAccentedFolderPrefix);
  testsupport::WriteFile(temp.Path() + "Quorvel.exe", "MZ");
  // The folder "não existe" is never made, so the save has nowhere to go and must fail.
  EXPECT_FALSE(platform::WriteLauncher(temp.Path() + "não existe\\Velmora Quorvel.lnk",
                                       "Velmora Quorvel", temp.Path() + "Quorvel.exe"));
  // WriteLauncher must not create the missing folder just to make the save succeed.
  EXPECT_FALSE(std::filesystem::exists(platform::PathFromUtf8(temp.Path() + "não existe")));
}

// The expected folders are built from the PUBLIC and ProgramData environment variables, each
// ending with a backslash.
TEST(ShellLink, FoldersAreTheOnesSharedByAllUsers) {
  const std::wstring publicFolder = Environment(L"PUBLIC");
  const std::wstring programData = Environment(L"ProgramData");
  ASSERT_FALSE(publicFolder.empty());
  ASSERT_FALSE(programData.empty());
  EXPECT_EQ(platform::DesktopFolder(), Narrow(publicFolder + L"\\Desktop\\"));
  EXPECT_EQ(platform::AutostartFolder(),
            Narrow(programData + L"\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp\\"));
  EXPECT_STREQ(platform::LauncherExtension(), ".lnk");
}

}  // namespace
