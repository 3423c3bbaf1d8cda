// Stands in for a newly installed updater: when started, it leaves a file named "reiniciado"
// in its working folder holding its arguments, so a test can see that it was started there.
#include <fstream>

int main(int argc, char** argv) {
  std::ofstream out("reiniciado");
  for (int i = 1; i < argc; ++i)
    out << argv[i] << '\n';
  return out ? 0 : 1;
}
