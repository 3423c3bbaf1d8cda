#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The file name of a program called name on this system ("mysqldump", "mysqldump.exe").
std::string ProgramFileName(std::string_view name);

// The folders of the PATH variable where programs are looked for, in order, each ending with a
// separator. Relative entries are left out: they would depend on the current folder.
std::vector<std::string> ProgramSearchFolders();

}  // namespace platform
