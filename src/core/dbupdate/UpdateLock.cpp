/*
 * Takes the named lock for a profile's data database on the object's own connection, without
 * waiting. When GET_LOCK answers other than 1, HolderHost looks up the holding connection's host
 * so the refusal can name it. A failed connection, a failed query or a NULL answer is reported
 * with the connection's last error.
 */
#include "dbupdate/UpdateLock.h"

#include "dbupdate/DatabaseConnections.h"

namespace dbupdate {

std::string UpdateLockName(const std::string& database) {
  // The prefix takes 12 characters, so database names longer than 52 are cut, and two that share
  // their first 52 characters share one lock.
  return ("atualizador." + database).substr(0, 64);
}

bool UpdateLock::Take(const std::string& conexao) {
  const db::ConnectionSettings settings =
      ProfileSettings(context_.Session().Config(), conexao, ServerType::Dados);
  if (!connection_.Connect(settings)) {
    context_.Status("Erro ao conectar ao servidor de dados: " + connection_.LastError());
    return false;
  }
  const std::string name = UpdateLockName(settings.database);
  db::ResultSet taken;
  // No wait: a station that is updating the database may take hours.
  if (!connection_.Query("SELECT GET_LOCK(?, 0)", {name}, taken) || taken.Empty() ||
      taken.Rows()[0].empty() || !taken.Rows()[0][0]) {
    context_.Status("Não foi possível bloquear o banco de dados para a atualização: " +
                    connection_.LastError());
    return false;
  }
  if (*taken.Rows()[0][0] == "1") return true;
  const std::string host = HolderHost(name);
  context_.Status(std::string(kOutraEstacao) + ": " + (host.empty() ? "desconhecida" : host));
  return false;
}

std::string UpdateLock::HolderHost(const std::string& name) {
  db::ResultSet holder;
  if (!connection_.Query("SELECT HOST FROM information_schema.PROCESSLIST WHERE ID = "
                         "IS_USED_LOCK(?)",
                         {name}, holder) ||
      holder.Empty()) {
    return {};
  }
  const std::string host = holder.Value(0, "HOST").value_or("");
  // A host given as name:port loses its port; with no colon, rfind's npos keeps the whole text.
  return host.substr(0, host.rfind(':'));
}

}  // namespace dbupdate
