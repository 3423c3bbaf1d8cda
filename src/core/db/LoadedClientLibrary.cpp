#include <system_error>

#include "db/ClientApi.h"
#include "platform/SharedLibrary.h"

namespace db {
namespace {

constexpr const char* kDefaultLibrary = "libmariadb.dll";

// The table keeps the library it points into loaded.
//
// Each connection holds its own reference (shared with its statements), so nothing is global:
// connections open at the same time share one loaded image through the system's load count,
// and the image goes when the last of them does. Unloading between connections is safe with
// this client: it keeps no per-thread state (mysql_thread_end does nothing, it starts no
// threads and uses no thread-local storage), so no thread-exit code is left pointing into an
// unloaded image. mysql_server_end is not called before unloading: it cannot tell whether
// another connection still uses the same image, and that image cannot set itself up again
// afterwards; what the client set up on first use (Winsock's start count, its plugin list) is
// small and goes with the process.
struct LoadedClient {
  std::unique_ptr<platform::SharedLibrary> library;
  ClientApi api;
};

template <typename Function>
bool Resolve(const platform::SharedLibrary& library, const char* name, Function& function,
             std::string& error) {
  const platform::SharedLibrary::Function found = library.Find(name);
  if (!found) {
    error =
        "A biblioteca cliente do banco de dados " + library.Path() + " não tem a função " + name;
    return false;
  }
  function = reinterpret_cast<Function>(found);
  return true;
}

}  // namespace

std::shared_ptr<const ClientApi> OpenClientLibrary(const std::string& location,
                                                   std::string& error) {
  const std::string name = location.empty() ? kDefaultLibrary : location;
  const std::string path = platform::SharedLibrary::BesideProgram(name);
  auto client = std::make_shared<LoadedClient>();
  std::error_code loadError;
  if (!path.empty()) client->library = platform::SharedLibrary::Load(path, loadError);
  if (!client->library) {
    error = "Não foi possível carregar a biblioteca cliente do banco de dados " +
            (path.empty() ? name : path) + ": " +
            (path.empty() ? "pasta do programa desconhecida" : loadError.message());
    return nullptr;
  }
#define ATUALIZADOR_CLIENT_LOADED(name) \
  if (!Resolve(*client->library, #name, client->api.name, error)) return nullptr;
  ATUALIZADOR_CLIENT_FUNCTIONS(ATUALIZADOR_CLIENT_LOADED)
#undef ATUALIZADOR_CLIENT_LOADED
  return std::shared_ptr<const ClientApi>(client, &client->api);
}

}  // namespace db
