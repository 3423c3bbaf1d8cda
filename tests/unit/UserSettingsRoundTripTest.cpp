/*
 * Writes a distinct value to every row of every property table through one UserSettingsStore, then
 * reads each value back through a second store over the same files in a temporary settings folder.
 * One counter numbers the integer and date values in table order. The reading pass restarts the
 * counter and walks the tables in the same order, so each row expects the number it was given.
 * Memory-only rows come back as their defaults, yet still use up a number.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "FakeClock.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "config/EmpresaAccessors.h"
#include "config/SystemEmpresa.h"
#include "config/UserSettings.h"
#include "config/UserSettingsStore.h"

namespace {

using namespace std::chrono;

// The four registry accessors of one user's settings, all on one store object.
struct Accessors {
  // CompanySettings and SearchSettings open the subkey of ERP user 7, and SystemCompanySettings
  // opens its own under "joao". The clock goes to the two accessors that keep dates.
  Accessors(const config::UserSettingsStore& store, const platform::Clock& clock)
      : usuario(store),
        empresa(store, "Usuario0007", clock),
        pesquisa(store, "Usuario0007"),
        sistema(store, "joao", clock) {}

  config::UserSettings usuario;
  config::CompanySettings empresa;
  config::SearchSettings pesquisa;
  config::SystemCompanySettings sistema;
};

// A value unlike the default and unlike the other rows' values, from the row's position.
std::string StringValue(std::string_view name) {
  // The cedilla, equals sign and backslash check that stored text keeps non-ASCII and
  // separator-like characters.
  return "valor de " + std::string(name) + " ç=\\";
}
int IntegerValue(int position) {
  // Position 1 gives 101, and position 2 gives 102.
  return 100 + position;
}
config::Date DateValue(int position) {
  // Position 1 gives 7 March 2001.
  return year(2000 + position) / March / 7;
}

// Every stored property is written through one store object and read back through a second
// one over the same files; the properties kept in memory come back as their defaults.
TEST(UserSettingsRoundTripTest, EveryPropertyComesBackThroughAnotherStoreObject) {
  testsupport::TempDir home;
  testsupport::ScopedEnv xdg{"XDG_CONFIG_HOME", home.Path()};
  testsupport::FakeClock clock;
  // Both accessor sets share one fixed clock, so any date-dependent step reads the same way it
  // wrote.
  clock.SetLocal(2031, 6, 15, 12, 0, 0);
  const config::UserSettingsStore firstStore(platform::FileSystem::Default());
  Accessors first(firstStore, clock);
  const config::UserSettingsStore secondStore(platform::FileSystem::Default());
  // The second store must resolve the same root, or it would read other files.
  ASSERT_EQ(secondStore.Root(), firstStore.Root());
  Accessors second(secondStore, clock);
  const std::string grid = "GridClientes";

  // The per-user subkey of ERP user 7, which CompanySettings and SearchSettings were opened on.
  first.usuario.SetUsuarioCodigo(7);
  // The counter runs across all the integer and date tables, not just one.
  int position = 0;
  for (const auto& row : config::kUsuarioStrings)
    first.usuario.Set(row, StringValue(row.Row.Name));
  for (const auto& row : config::kUsuarioIntegers)
    first.usuario.Set(row, row.Row.Name == "UsuarioCodigo" ? 7 : IntegerValue(++position));
  for (const auto& row : config::kUsuarioBooleans)
    first.usuario.Set(row, !row.Row.Default);
  for (const auto& row : config::kUsuarioChosenIntegers)
    first.usuario.Set(row, std::to_string(IntegerValue(++position)));
  for (const auto& row : config::kImportaNFeEmpresaIntegers)
    first.usuario.Set(12, row, IntegerValue(++position));
  for (const auto& row : config::kImportaNFeEmpresaBooleans)
    first.usuario.Set(12, row, !row.Default);
  first.usuario.SetSenha("segredo ação");
  first.usuario.SetSplitterPosition("TFormX", "Splitter1", 180);
  first.usuario.SetSplitterPositionBeforeClose("TFormX", "Splitter1", 95);
  for (const auto& row : config::kEmpresaIntegers)
    first.empresa.Set(row, IntegerValue(++position));
  for (const auto& row : config::kEmpresaBooleans)
    first.empresa.Set(row, !row.Default);
  for (const auto& row : config::kEmpresaDates)
    first.empresa.Set(row, DateValue(++position));
  for (const auto& row : config::kPesquisaStrings)
    first.pesquisa.Set(grid, row, StringValue(row.Name));
  for (const auto& row : config::kPesquisaIntegers)
    first.pesquisa.Set(grid, row, IntegerValue(++position));
  for (const auto& row : config::kSystemEmpresaIntegers)
    first.sistema.Set(row, IntegerValue(++position));
  for (const auto& row : config::kSystemEmpresaDates)
    first.sistema.Set(row, DateValue(++position));

  // Restarting the counter makes the reads expect the numbers in the order they were given out.
  position = 0;
  for (const auto& row : config::kUsuarioStrings)
    EXPECT_EQ(second.usuario.Get(row), StringValue(row.Row.Name)) << row.Row.Name;
  for (const auto& row : config::kUsuarioIntegers) {
    EXPECT_EQ(second.usuario.Get(row),
              row.Row.Name == "UsuarioCodigo" ? 7 : IntegerValue(++position))
        << row.Row.Name;
  }
  for (const auto& row : config::kUsuarioBooleans)
    EXPECT_EQ(second.usuario.Get(row), !row.Row.Default) << row.Row.Name;
  for (const auto& row : config::kUsuarioChosenIntegers)
    EXPECT_EQ(second.usuario.Get(row), IntegerValue(++position)) << row.Name;
  for (const auto& row : config::kImportaNFeEmpresaIntegers)
    EXPECT_EQ(second.usuario.Get(12, row), IntegerValue(++position)) << row.Name;
  for (const auto& row : config::kImportaNFeEmpresaBooleans)
    EXPECT_EQ(second.usuario.Get(12, row), !row.Default) << row.Name;
  EXPECT_EQ(second.usuario.Senha(), "segredo ação");
  EXPECT_EQ(second.usuario.SplitterPosition("TFormX", "Splitter1"), 180);
  EXPECT_EQ(second.usuario.SplitterPositionBeforeClose("TFormX", "Splitter1"), 95);
  for (const auto& row : config::kEmpresaIntegers) {
    // The number is taken before the check, so memory-only rows still advance the counter in step
    // with the writes.
    const int written = IntegerValue(++position);
    EXPECT_EQ(second.empresa.Get(row),
              row.Rule == config::ReadRule::MemoryOnly ? row.Default : written)
        << row.Name;
  }
  for (const auto& row : config::kEmpresaBooleans) {
    EXPECT_EQ(second.empresa.Get(row),
              row.Rule == config::ReadRule::MemoryOnly ? row.Default : !row.Default)
        << row.Name;
  }
  for (const auto& row : config::kEmpresaDates)
    EXPECT_EQ(second.empresa.Get(row), DateValue(++position)) << row.Name;
  for (const auto& row : config::kPesquisaStrings)
    EXPECT_EQ(second.pesquisa.Get(grid, row), StringValue(row.Name)) << row.Name;
  for (const auto& row : config::kPesquisaIntegers)
    EXPECT_EQ(second.pesquisa.Get(grid, row), IntegerValue(++position)) << row.Name;
  for (const auto& row : config::kSystemEmpresaIntegers) {
    const int written = IntegerValue(++position);
    EXPECT_EQ(second.sistema.Get(row),
              row.Rule == config::ReadRule::MemoryOnly ? row.Default : written)
        << row.Name;
  }
  for (const auto& row : config::kSystemEmpresaDates)
    EXPECT_EQ(second.sistema.Get(row), DateValue(++position)) << row.Name;
}

}  // namespace
