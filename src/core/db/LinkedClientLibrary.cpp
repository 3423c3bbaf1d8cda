/*
 * Fills a ClientApi from the client functions linked into the program, so location is ignored and
 * no error is ever set.
 */
#include "db/ClientApi.h"

namespace db {

std::shared_ptr<const ClientApi> OpenClientLibrary(const std::string& /*location*/,
                                                   std::string& /*error*/) {
  auto api = std::make_shared<ClientApi>();
#define ATUALIZADOR_CLIENT_LINKED(name) api->name = &::name;
  ATUALIZADOR_CLIENT_FUNCTIONS(ATUALIZADOR_CLIENT_LINKED)
#undef ATUALIZADOR_CLIENT_LINKED
  return api;
}

}  // namespace db
