#pragma once

#include <mysql.h>

#include <memory>
#include <string>

namespace db {

// Every function of the database client library that the core calls, named once: the table
// below, its filling from the linked library and its loading from a file all expand this list.
#define ATUALIZADOR_CLIENT_FUNCTIONS(X) \
  X(mysql_init)                         \
  X(mysql_options)                      \
  X(mysql_real_connect)                 \
  X(mysql_close)                        \
  X(mysql_errno)                        \
  X(mysql_error)                        \
  X(mysql_autocommit)                   \
  X(mysql_thread_id)                    \
  X(mariadb_cancel)                     \
  X(mysql_ping)                         \
  X(mysql_real_query)                   \
  X(mysql_store_result)                 \
  X(mysql_free_result)                  \
  X(mysql_num_fields)                   \
  X(mysql_fetch_fields)                 \
  X(mysql_fetch_row)                    \
  X(mysql_fetch_lengths)                \
  X(mysql_field_count)                  \
  X(mysql_affected_rows)                \
  X(mysql_next_result)                  \
  X(mysql_stmt_init)                    \
  X(mysql_stmt_prepare)                 \
  X(mysql_stmt_param_count)             \
  X(mysql_stmt_bind_param)              \
  X(mysql_stmt_execute)                 \
  X(mysql_stmt_affected_rows)           \
  X(mysql_stmt_field_count)             \
  X(mysql_stmt_result_metadata)         \
  X(mysql_stmt_bind_result)             \
  X(mysql_stmt_fetch)                   \
  X(mysql_stmt_fetch_column)            \
  X(mysql_stmt_errno)                   \
  X(mysql_stmt_error)                   \
  X(mysql_stmt_close)

// The client library as a table of its functions, each typed from the library's own
// declaration. Connections and their statements call the library only through it.
struct ClientApi {
#define ATUALIZADOR_CLIENT_MEMBER(name) decltype(&::name) name = nullptr;
  ATUALIZADOR_CLIENT_FUNCTIONS(ATUALIZADOR_CLIENT_MEMBER)
#undef ATUALIZADOR_CLIENT_MEMBER
};

// The client library a connection uses, which stays loaded while anyone holds the table.
// Linux builds link Connector/C, so the table points straight at it and location is not read.
// Windows builds load location (the profile's "LibraryLocation"; empty for "libmariadb.dll"),
// a relative name from the program's folder. Null, with a text naming the file or the missing
// function in error, when the library cannot be used.
std::shared_ptr<const ClientApi> OpenClientLibrary(const std::string& location, std::string& error);

}  // namespace db
