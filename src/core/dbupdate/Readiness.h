#pragma once

#include <string>
#include <vector>

#include "db/Connection.h"
#include "dbupdate/DatabaseConnections.h"
#include "session/RunContext.h"

namespace dbupdate {

// Whether both databases of a profile exist on its server; when one is missing and creating
// is allowed, the operator is asked and the missing ones are created. A failing creation
// raises std::runtime_error with the server's message.
bool CheckDatabase(session::RunContext& context, const std::string& conexao, bool createDatabase);

// The installation identifier ("codigo" of tbl_registro) and the database version ("versao"
// of tbl_versao); true when a version was read.
bool LeVersaoBanco(session::RunContext& context, DatabaseConnections& connections,
                   const std::string& conexao, std::string& registro, std::string& versao);

// The stations of a process list that count as other stations working on the databases
// "controle" and "shop": the host up to its first ":", except this computer (by name or
// address) and "localhost". Duplicates are kept.
std::vector<std::string> EstacoesConectadas(const db::ResultSet& processList,
                                            const std::string& nomeComputador,
                                            const std::string& ipLocal);

// True, with the stations written as status lines, when two or more connections of other
// stations use the databases. A process list the server refuses raises std::runtime_error.
bool ConexoesAtivas(session::RunContext& context, DatabaseConnections& connections,
                    const std::string& conexao);

std::string GetNomeComputador();
std::string GetIPLocal();

}  // namespace dbupdate
