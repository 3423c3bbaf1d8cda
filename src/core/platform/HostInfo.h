#pragma once

#include <string>

namespace platform {

// This computer's name as other stations see it: the host name up to its first dot, at most
// 15 characters.
std::string ComputerName();

// This computer's IPv4 address, dotted: the first the resolver gives for its own host name
// that is not a loopback address, else the first of its network interfaces, else the
// resolver's loopback address; empty when it has none.
std::string LocalIPv4();

// Whether the machine runs a 64-bit system (the essential files differ by word size).
bool MachineIs64Bit();

}  // namespace platform
