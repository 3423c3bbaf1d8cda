// Package extraction by the updater against unzip and bsdtar: a package of about 300 MB in
// 3,000 files (text and random bytes, up to three folders deep) made by zip -r, extracted by
// each into an empty folder, then again over what each extracted. Every run is followed by
// sync, which counts in its time: the updater flushes each file itself, the tools do not.
// The updater's files must equal unzip's. Prints the times and the ratios updater/unzip.
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>

#include "PackageData.h"
#include "RecordingUi.h"
#include "TempDir.h"
#include "files/Descompacta.h"
#include "files/zip/Reader.h"
#include "platform/FileSystem.h"
#include "session/RunContext.h"

namespace {

constexpr int kFiles = 3000;
constexpr std::uint64_t kBigFile = 4 * 1024 * 1024;

bool IsBig(int i) {
  return i % 300 == 150;
}
bool IsText(int i) {
  return IsBig(i) ? i / 300 % 2 == 0 : i % 2 == 0;
}

std::string RelativePath(int i) {
  std::string number = std::to_string(i);
  while (number.size() < 4)
    number.insert(number.begin(), '0');
  std::string path = "m";
  path += std::to_string(i % 8);
  if (i % 100 != 0) {
    path += "/s";
    path += std::to_string(i / 8 % 5);
    path += "/n";
    path += std::to_string(i / 40 % 4);
  }
  path += "/arq";
  path += number;
  path += IsText(i) ? ".txt" : ".bin";
  return path;
}

struct Tree {
  std::uint64_t bytes = 0;
  int text = 0;
  int random = 0;
};

Tree MakeTree(const std::string& folder) {
  bench::Contents sizes(1);
  bench::Contents data(2);
  Tree tree;
  for (int i = 0; i < kFiles; ++i) {
    const std::uint64_t size = IsBig(i) ? kBigFile : 2048 + sizes.Next() % (170 * 1024);
    const bool text = IsText(i);
    bench::WriteGenerated(folder + RelativePath(i), size, [&](std::string& out, std::size_t n) {
      if (text) {
        data.Text(out, n);
      } else {
        data.Random(out, n);
      }
    });
    tree.bytes += size;
    ++(text ? tree.text : tree.random);
  }
  return tree;
}

struct Timing {
  double extract = 0;
  double sync = 0;
  double Total() const { return extract + sync; }
};

// Times one extraction and the sync after it; what was written before is synced first.
Timing Timed(const std::function<void()>& extract) {
  bench::Sync();
  Timing timing;
  auto start = std::chrono::steady_clock::now();
  extract();
  timing.extract = bench::SecondsSince(start);
  start = std::chrono::steady_clock::now();
  bench::Sync();
  timing.sync = bench::SecondsSince(start);
  return timing;
}

// The updater unpacks a copy: it deletes the package it unpacked.
std::function<void()> Updater(const std::string& work, const std::string& package,
                              const std::string& dest) {
  const std::string copy = work + "copia.zip";
  std::error_code ec;
  std::filesystem::copy_file(package, copy, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) throw std::runtime_error("cannot copy the package: " + ec.message());
  return [work, copy, dest] {
    testsupport::RecordingUi ui;
    session::Session session;
    session::RunContext context{session, ui, work};
    const bool done = files::DescompactaArquivo(context, copy, dest);
    if (!done || !ui.boxes.empty()) {
      throw std::runtime_error("the updater failed" +
                               (ui.boxes.empty() ? std::string() : ": " + ui.boxes[0].text));
    }
  };
}

std::function<void()> Unzip(const std::string& package, const std::string& dest) {
  return [=] { bench::RunOrThrow({"unzip", "-o", "-q", package, "-d", dest}); };
}

std::function<void()> Bsdtar(const std::string& package, const std::string& dest) {
  return [=] {
    std::error_code ec;
    std::filesystem::create_directories(dest, ec);
    if (ec) throw std::runtime_error("cannot create " + dest + ": " + ec.message());
    bench::RunOrThrow({"bsdtar", "-xf", package, "-C", dest});
  };
}

// The inode of every file below a folder: a file replaced gets a new one.
std::map<std::string, ino_t> Inodes(const std::string& folder) {
  std::map<std::string, ino_t> inodes;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    struct stat info {};
    const std::string path = item.path().string();
    if (::stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path);
    inodes[path] = info.st_ino;
  }
  return inodes;
}

int Replaced(const std::map<std::string, ino_t>& before,
             const std::map<std::string, ino_t>& after) {
  int replaced = 0;
  for (const auto& [path, inode] : before) {
    const auto found = after.find(path);
    if (found == after.end() || found->second != inode) ++replaced;
  }
  return replaced;
}

// diff -r between two folders; its report is shown when they differ.
bool SameFiles(const std::string& work, const std::string& a, const std::string& b) {
  const std::string report = work + "diff.txt";
  if (bench::Run({"diff", "-r", "-q", a, b}, report) == 0) return true;
  std::ifstream in(report);
  std::string line;
  for (int i = 0; i < 20 && std::getline(in, line); ++i)
    std::cout << "  " << line << '\n';
  return false;
}

void PrintRun(const char* tool, const Timing& timing) {
  std::cout << "  " << std::left << std::setw(14) << tool << std::right << std::fixed
            << std::setprecision(2) << std::setw(6) << timing.extract << " s + " << std::setw(5)
            << timing.sync << " s sync = " << std::setw(6) << timing.Total() << " s\n";
}

void PrintRatio(const Timing& updater, const Timing& unzip, double goal) {
  const double ratio = updater.Total() / unzip.Total();
  std::cout << "  ratio updater/unzip: " << std::setprecision(3) << ratio
            << " (goal <= " << std::setprecision(1) << goal << ": "
            << (ratio <= goal ? "met" : "NOT MET") << ")\n";
}

int RunBench() {
  const testsupport::TempDir temp;
  const std::string work = temp.Path();
  const std::string tree = work + "origem/";
  const std::string package = work + "pacote.zip";

  auto start = std::chrono::steady_clock::now();
  const Tree made = MakeTree(tree);
  {
    const bench::WorkingFolder inside(tree);
    bench::RunOrThrow({"zip", "-q", "-r", package, "."});
  }
  const double makeSeconds = bench::SecondsSince(start);
  int deflated = 0;
  int stored = 0;
  {
    const auto opened = files::zip::Reader::Open(platform::FileSystem::Default(), package);
    if (const auto* failure = std::get_if<files::zip::Failure>(&opened)) {
      throw std::runtime_error(failure->text);
    }
    const files::zip::Reader& zip = std::get<files::zip::Reader>(opened);
    for (std::size_t i = 0; i < zip.Count(); ++i) {
      // Method 8 is deflate, 0 stored.
      ++(zip.At(i).method == 8 ? deflated : stored);
    }
  }
  std::cout << "package:    " << kFiles << " files in " << bench::Mib(made.bytes) << " ("
            << made.text << " text, " << made.random << " random bytes), up to 3 folders deep\n"
            << "archive:    zip -q -r, " << bench::Mib(bench::FileSize(package)) << ", " << deflated
            << " deflated and " << stored << " stored entries (made in " << std::fixed
            << std::setprecision(1) << makeSeconds << " s)\n";

  const std::string byUpdater = work + "atualizador/";
  const std::string byUnzip = work + "unzip/";
  const std::string byBsdtar = work + "bsdtar/";

  std::cout << "first extraction, into an empty folder (extract + sync):\n";
  const Timing firstUpdater = Timed(Updater(work, package, byUpdater));
  PrintRun("updater", firstUpdater);
  const Timing firstUnzip = Timed(Unzip(package, byUnzip));
  PrintRun("unzip -o -q", firstUnzip);
  const Timing firstBsdtar = Timed(Bsdtar(package, byBsdtar));
  PrintRun("bsdtar -xf", firstBsdtar);
  PrintRatio(firstUpdater, firstUnzip, 1.0);
  const bool sameFirst = SameFiles(work, byUpdater, byUnzip);
  const bool sameBsdtar = SameFiles(work, byBsdtar, byUnzip);

  std::cout << "again, over the extracted folder (extract + sync):\n";
  const std::map<std::string, ino_t> before = Inodes(byUpdater);
  const Timing againUpdater = Timed(Updater(work, package, byUpdater));
  const int replaced = Replaced(before, Inodes(byUpdater));
  PrintRun("updater", againUpdater);
  const Timing againUnzip = Timed(Unzip(package, byUnzip));
  PrintRun("unzip -o -q", againUnzip);
  const Timing againBsdtar = Timed(Bsdtar(package, byBsdtar));
  PrintRun("bsdtar -xf", againBsdtar);
  PrintRatio(againUpdater, againUnzip, 0.1);
  std::cout << "  files the updater replaced: " << replaced << " of " << kFiles << '\n';
  const bool sameAgain = SameFiles(work, byUpdater, byUnzip);

  std::cout << "updater's files equal unzip's (diff -r): "
            << (sameFirst && sameAgain ? "yes" : "NO")
            << "; bsdtar's equal unzip's: " << (sameBsdtar ? "yes" : "NO") << '\n';
  return sameFirst && sameAgain ? 0 : 1;
}

}  // namespace

int main() {
  try {
    return RunBench();
  } catch (const std::exception& error) {
    std::cerr << "bench: " << error.what() << '\n';
    return 1;
  }
}
