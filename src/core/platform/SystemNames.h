#pragma once

// Names that differ from one system to another.
namespace platform {

// The updater's own program file in the installation folder.
const char* UpdaterFileName();

// The device that reads as empty and swallows what is written to it.
const char* NullDevice();

}  // namespace platform
