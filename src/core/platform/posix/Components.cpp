/*
 * Finds the per-user folder for components under the data home, and reports that this system has
 * no registry to register them in.
 */
#include "platform/Components.h"

#include "platform/SystemPaths.h"

namespace platform {

std::string ComponentFolder() {
  std::string data = Environment("XDG_DATA_HOME");
  if (data.empty()) {
    const std::string home = Environment("HOME");
    // With HOME unset as well, the path stays relative: ".local/share".
    data = (home.empty() ? std::string() : WithTrailingSeparator(home)) + ".local/share";
  }
  return WithTrailingSeparator(data) + "Velmora/Quorvel/componentes/";
}

Registration RegisterComponent(const std::string&) {
  return Registration::NoRegistry;
}

}  // namespace platform
