#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Repeatable made-up contents for the files of a package.
class Contents {
 public:
  explicit Contents(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next();
  // Appends size bytes that no compressor shrinks.
  void Random(std::string& out, std::size_t size);
  // Appends size bytes of text lines that deflate to about a third.
  void Text(std::string& out, std::size_t size);

 private:
  std::uint64_t state_;
};

// Fills a buffer with the next size bytes of a file.
using Filler = std::function<void(std::string& out, std::size_t size)>;

// Writes a file of size bytes made a piece at a time, its folders created first, so a large
// file never sits whole in memory. Every failure raises std::runtime_error.
void WriteGenerated(const std::string& path, std::uint64_t size, const Filler& fill);

// Runs a program from an argument vector (no shell) with its output discarded, or written to
// stdoutPath; raises when it cannot start and returns its exit status.
int Run(const std::vector<std::string>& argv, const std::string& stdoutPath = "/dev/null");
// The same, raising unless the program ends with status 0.
void RunOrThrow(const std::vector<std::string>& argv);
// Everything written so far goes to the disk.
void Sync();

// The working folder for the life of the object: zip stores names relative to it.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& folder);
  ~WorkingFolder();
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::string previous_;
};

double SecondsSince(std::chrono::steady_clock::time_point start);
std::uint64_t FileSize(const std::string& path);
// "123.4 MiB"
std::string Mib(std::uint64_t bytes);

}  // namespace bench
