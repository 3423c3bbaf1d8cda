#pragma once

#include <string_view>

#include "db/Connection.h"

namespace config {
class Profiles;
}

namespace db {

// The databases a profile names besides its control database, which shares the data
// database's server.
enum class ProfileDatabase { Dados, Versao, Registro };

// Where one database of a profile is: its server, port (0, the client's default, when the
// profile has none), name, user, password and client library. Empty values leave the client's
// defaults.
ConnectionSettings ProfileConnection(config::Profiles& profiles, std::string_view conexao,
                                     ProfileDatabase database);

// Whether the profile turns on an optional database ("Versao" or "Registro"); the data
// database is always on.
bool ProfileDatabaseEnabled(config::Profiles& profiles, std::string_view conexao,
                            ProfileDatabase database);

}  // namespace db
