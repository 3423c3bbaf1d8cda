#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "dbupdate/DatabaseConnections.h"
#include "session/RunContext.h"

namespace dbupdate {

// Whether both databases of a profile exist on its server; when one is missing and creating
// is allowed, the operator is asked and the missing ones are created. A server that cannot be
// reached is named by host and port and offered no creation; a failing creation is a status
// line with the server's message.
bool CheckDatabase(session::RunContext& context, const std::string& conexao, bool createDatabase);

// The installation identifier ("codigo" of tbl_registro) and the database version ("versao"
// of tbl_versao); true when a version was read.
bool LeVersaoBanco(session::RunContext& context, DatabaseConnections& connections,
                   const std::string& conexao, std::string& registro, std::string& versao);

// The stations of a process list that count as other stations working on the databases
// "controle" and "shop": the host up to its port, except this computer (by name, by address,
// "localhost" or a loopback address) and the run's own connections (by the server's ids).
// Duplicates are kept.
std::vector<std::string> EstacoesConectadas(const db::ResultSet& processList,
                                            const std::string& nomeComputador,
                                            const std::string& ipLocal,
                                            const std::vector<std::uint64_t>& ownConnections = {});

// True, with the stations written as status lines, when two or more connections of other
// stations use the databases; the run's connections named by ownConnections, and the checking
// connection itself, are never among them. A process list the server refuses raises
// std::runtime_error.
bool ConexoesAtivas(session::RunContext& context, DatabaseConnections& connections,
                    const std::string& conexao, std::vector<std::uint64_t> ownConnections = {});

std::string GetNomeComputador();
std::string GetIPLocal();

}  // namespace dbupdate
