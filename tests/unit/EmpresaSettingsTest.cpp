/*
 * Tests the short-date helpers and three settings sections kept in the user settings store.
 * Company settings sit under a user key, search choices sit per grid, and system-company settings
 * sit under a database user name. A fake clock fixes the local time, so default periods are the
 * current year. ScopedTimeLocale switches this thread's time locale to check the short-date order
 * for C and for Brazilian Portuguese. Rows are read with Get and written with Set; some stay only
 * in memory, and dates are stored as short-date text.
 */
#include <gtest/gtest.h>
#include <locale.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "FakeClock.h"
#include "RecordingUi.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "config/DateText.h"
#include "config/EmpresaAccessors.h"
#include "config/SystemEmpresa.h"
#include "config/UserSettingsStore.h"
#include "db/ConnectionDM.h"
#include "session/Session.h"

namespace {

using config::Date;
using config::FindRow;
using config::kEmpresaBooleans;
using config::kEmpresaDates;
using config::kEmpresaIntegers;
using config::kPesquisaIntegers;
using config::kPesquisaStrings;
using config::kSystemEmpresaDates;
using config::kSystemEmpresaIntegers;
using std::nullopt;
using namespace std::chrono;

// The time conventions of a named locale for this thread while the object lives; Active() is
// false when the machine lacks the locale.
class ScopedTimeLocale {
 public:
  // newlocale builds a locale that takes only the time category from the named one. uselocale
  // installs it for this thread and returns the locale it replaces, which the destructor puts back
  // before freeing the new one.
  explicit ScopedTimeLocale(const char* name)
      : locale_(newlocale(LC_TIME_MASK, name, static_cast<locale_t>(nullptr))) {
    if (locale_ != static_cast<locale_t>(nullptr)) previous_ = uselocale(locale_);
  }
  ~ScopedTimeLocale() {
    // A locale that failed to load was never installed, so there is nothing to restore or free.
    if (!Active()) return;
    uselocale(previous_);
    freelocale(locale_);
  }
  // Copying is disabled because two copies would both restore and free the same locale.
  ScopedTimeLocale(const ScopedTimeLocale&) = delete;
  ScopedTimeLocale& operator=(const ScopedTimeLocale&) = delete;

  bool Active() const { return locale_ != static_cast<locale_t>(nullptr); }

 private:
  locale_t locale_;
  locale_t previous_ = static_cast<locale_t>(nullptr);
};

TEST(DateTextTest, ShortDatesOfTheCLocaleKeepTheCentury) {
  const ScopedTimeLocale c("C");
  ASSERT_TRUE(c.Active());
  // The C locale orders month, day and a four-digit year, so the century is never lost.
  EXPECT_EQ(config::ShortDateFormat(), "%m/%d/%Y");
  const struct {
    Date date;
    const char* text;
  } cases[] = {
      {2024y / February / 29, "02/29/2024"},
      {1999y / December / 31, "12/31/1999"},
      {2101y / January / 1, "01/01/2101"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(config::DateText(c.date), c.text);
    EXPECT_EQ(config::DateFromText(c.text), c.date) << c.text;
  }
}

TEST(DateTextTest, TextsThatAreNoDateGiveNothing) {
  const ScopedTimeLocale c("C");
  ASSERT_TRUE(c.Active());
  // Rejected are an impossible day, month 13, a leap day in a common year, trailing text,
  // year-first order, month zero and a one-digit year.
  for (const char* text : {"", "abc", "02/30/2024", "13/01/2024", "02/29/2023", "02/28/2024 x",
                           "2024-02-28", "00/10/2024", "01/01/0"}) {
    EXPECT_EQ(config::DateFromText(text), nullopt) << text;
  }
  // An invalid date and a five-digit year throw out_of_range instead of producing text.
  EXPECT_THROW(config::DateText(2023y / February / 29), std::out_of_range);
  EXPECT_THROW(config::DateText(year(10000) / January / 1), std::out_of_range);
}

TEST(DateTextTest, ABrazilianMachineWritesDayFirstAndReadsItBack) {
  const ScopedTimeLocale brasil("pt_BR.UTF-8");
  if (!brasil.Active()) GTEST_SKIP() << "the machine has no pt_BR.UTF-8 locale";
  EXPECT_EQ(config::ShortDateFormat(), "%d/%m/%Y");
  EXPECT_EQ(config::DateText(2024y / February / 29), "29/02/2024");
  EXPECT_EQ(config::DateFromText("29/02/2024"), 2024y / February / 29);
  EXPECT_EQ(config::DateFromText("02/29/2024"), nullopt);
  // The day-first format round-trips over the whole four-digit year range.
  for (Date d : {Date(1y / January / 1), Date(9999y / December / 31), Date(2025y / July / 4)}) {
    EXPECT_EQ(config::DateFromText(config::DateText(d)), d);
  }
}

TEST(DateTextTest, TheYearIsTheLocalOne) {
  testsupport::FakeClock clock;
  clock.SetLocal(2030, 12, 31, 23, 59, 59);
  // Both helpers take the year from the clock's local time, shown at the last second of one year
  // and the first second of the next.
  EXPECT_EQ(config::FirstDayOfYear(clock.Now()), 2030y / January / 1);
  EXPECT_EQ(config::LastDayOfYear(clock.Now()), 2030y / December / 31);
  clock.SetLocal(2031, 1, 1, 0, 0, 0);
  EXPECT_EQ(config::FirstDayOfYear(clock.Now()), 2031y / January / 1);
}

// ERP user 7's keys and the database user "joao" in a temporary home, in the middle of 2031.
class EmpresaSettingsTest : public ::testing::Test {
 protected:
  // Mid-year, so the default period is that year's first and last day.
  void SetUp() override { clock.SetLocal(2031, 6, 15, 12, 0, 0); }

  testsupport::TempDir home;
  testsupport::ScopedEnv xdg{"XDG_CONFIG_HOME", home.Path()};
  testsupport::FakeClock clock;
  // Declared after xdg so the store and the sections below are made while XDG_CONFIG_HOME already
  // points into the temporary home.
  config::UserSettingsStore store{platform::FileSystem::Default()};
  config::CompanySettings empresa{store, "Usuario0007", clock};
  config::SearchSettings pesquisa{store, "Usuario0007"};
  config::SystemCompanySettings sistema{store, "joao", clock};
  // Declared last, so it is destroyed first and restores the thread's locale after the sections
  // are gone.
  ScopedTimeLocale cLocale{"C"};
};

TEST_F(EmpresaSettingsTest, CompanyIntegersLiveInTheirSubkeysWithTheirDefaults) {
  const struct {
    config::SettingsSection& accessor;
    const config::IntegerProperty& row;
    const char* subkey;
    const char* value;
    int fallback;
  } cases[] = {
      {empresa, FindRow(kEmpresaIntegers, "EmpresaInicio"), "Usuario0007\\Empresa", "Empresa", 1},
      {empresa, FindRow(kEmpresaIntegers, "EstabInicio"), "Usuario0007\\Empresa", "Estab", 1},
      {empresa, FindRow(kEmpresaIntegers, "Modo"), "Usuario0007\\Empresa", "Modo", 0},
      {sistema, FindRow(kSystemEmpresaIntegers, "Empresa"), "Sistema\\joao\\Sistema", "Empresa", 1},
      {sistema, FindRow(kSystemEmpresaIntegers, "Filial"), "Sistema\\joao\\Sistema", "Estab", 1},
      {sistema, FindRow(kSystemEmpresaIntegers, "Modo"), "Sistema\\joao\\Sistema", "Modo", 0},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.subkey) + " " + c.value;
    EXPECT_EQ(c.accessor.Get(c.row), c.fallback) << what;
    c.accessor.Set(c.row, 42);
    EXPECT_EQ(store.ReadValue(c.subkey, c.value), "42") << what;
    // Unreadable stored text reads back as the default rather than raising an error.
    store.WriteValue(c.subkey, c.value, "nada");
    EXPECT_EQ(c.accessor.Get(c.row), c.fallback) << what;
    store.WriteValue(c.subkey, c.value, "9");
    EXPECT_EQ(c.accessor.Get(c.row), 9) << what;
  }
}

TEST_F(EmpresaSettingsTest, WorkingValuesStayInMemoryAndLeaveTheStoredOnesAlone) {
  empresa.Set(FindRow(kEmpresaIntegers, "EmpresaInicio"), 3);
  sistema.Set(FindRow(kSystemEmpresaIntegers, "Empresa"), 4);
  const struct {
    config::SettingsSection& accessor;
    const config::IntegerProperty& row;
    const char* subkey;
  } cases[] = {
      {empresa, FindRow(kEmpresaIntegers, "Empresa"), "Usuario0007\\Empresa"},
      {empresa, FindRow(kEmpresaIntegers, "Estab"), "Usuario0007\\Empresa"},
      {empresa, FindRow(kEmpresaIntegers, "POSNumber"), "Usuario0007\\Empresa"},
      {sistema, FindRow(kSystemEmpresaIntegers, "POSNumber"), "Sistema\\joao\\Sistema"},
  };
  for (const auto& c : cases) {
    // These rows start at 0 and keep set values in the object only, even though their names are
    // also stored keys elsewhere.
    EXPECT_EQ(c.accessor.Get(c.row), 0) << c.row.Name;
    c.accessor.Set(c.row, 77);
    EXPECT_EQ(c.accessor.Get(c.row), 77) << c.row.Name;
    // No case writes POSNumber, so it is checked for every row.
    EXPECT_EQ(store.ReadValue(c.subkey, "POSNumber"), nullopt) << c.row.Name;
  }
  // The working Empresa and Estab leave the stored values alone: the EmpresaInicio and system
  // Empresa just set survive, and Estab stays absent.
  EXPECT_EQ(store.ReadValue("Usuario0007\\Empresa", "Empresa"), "3");
  EXPECT_EQ(store.ReadValue("Usuario0007\\Empresa", "Estab"), nullopt);
  EXPECT_EQ(store.ReadValue("Sistema\\joao\\Sistema", "Empresa"), "4");
  EXPECT_EQ(empresa.Get(FindRow(kEmpresaIntegers, "EmpresaInicio")), 3);

  const auto& filtra = FindRow(kEmpresaBooleans, "FiltraItem");
  EXPECT_FALSE(empresa.Get(filtra));
  empresa.Set(filtra, true);
  EXPECT_TRUE(empresa.Get(filtra));
  EXPECT_EQ(store.ReadValue("Usuario0007\\Empresa", "FiltraItem"), nullopt);
}

TEST_F(EmpresaSettingsTest, PeriodDefaultsToTheCurrentYearAndIsStoredAsShortDates) {
  const struct {
    config::SettingsSection& accessor;
    const config::DateProperty& row;
    const char* subkey;
    const char* value;
    Date fallback;
    bool storesDefault;
  } cases[] = {
      {empresa, FindRow(kEmpresaDates, "DataInicial"), "Usuario0007\\Empresa", "DataInicial",
       2031y / January / 1, false},
      {empresa, FindRow(kEmpresaDates, "DataFinal"), "Usuario0007\\Empresa", "DataFinal",
       2031y / December / 31, false},
      {sistema, FindRow(kSystemEmpresaDates, "DataInicial"), "Sistema\\joao\\Sistema",
       "DataInicial", 2031y / January / 1, true},
      {sistema, FindRow(kSystemEmpresaDates, "DataFinal"), "Sistema\\joao\\Sistema", "DataFinal",
       2031y / December / 31, true},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.subkey) + " " + c.value;
    EXPECT_EQ(c.accessor.Get(c.row), c.fallback) << what;
    EXPECT_EQ(store.ReadValue(c.subkey, c.value),
              c.storesDefault ? std::optional(config::DateText(c.fallback)) : nullopt)
        << what;

    c.accessor.Set(c.row, 2024y / February / 29);
    EXPECT_EQ(store.ReadValue(c.subkey, c.value), "02/29/2024") << what;
    EXPECT_EQ(c.accessor.Get(c.row), 2024y / February / 29) << what;

    // A stored date is never replaced by the default.
    clock.SetLocal(2040, 3, 1, 8, 0, 0);
    EXPECT_EQ(c.accessor.Get(c.row), 2024y / February / 29) << what;
    clock.SetLocal(2031, 6, 15, 12, 0, 0);

    // Unlike integers, bad date text, even empty text, throws DateConversionError whose message
    // quotes the stored text in single quotes.
    for (const char* bad : {"", "31/02/2024", "ontem"}) {
      store.WriteValue(c.subkey, c.value, bad);
      try {
        c.accessor.Get(c.row);
        ADD_FAILURE() << what << " read " << bad;
      } catch (const config::DateConversionError& e) {
        EXPECT_NE(std::string(e.what()).find(std::string("'") + bad + "'"), std::string::npos)
            << e.what();
      }
    }
  }
}

TEST_F(EmpresaSettingsTest, ABrazilianMachineStoresTheDayFirst) {
  const ScopedTimeLocale brasil("pt_BR.UTF-8");
  if (!brasil.Active()) GTEST_SKIP() << "the machine has no pt_BR.UTF-8 locale";
  const auto& inicial = FindRow(kEmpresaDates, "DataInicial");
  empresa.Set(inicial, 2024y / March / 5);
  EXPECT_EQ(store.ReadValue("Usuario0007\\Empresa", "DataInicial"), "05/03/2024");
  EXPECT_EQ(empresa.Get(inicial), 2024y / March / 5);
  // Reading the system default also stores it, and in the day-first order of this locale.
  EXPECT_EQ(sistema.Get(FindRow(kSystemEmpresaDates, "DataFinal")), 2031y / December / 31);
  EXPECT_EQ(store.ReadValue("Sistema\\joao\\Sistema", "DataFinal"), "31/12/2031");
}

TEST_F(EmpresaSettingsTest, SystemEmpresaOfAnUnnamedUserUsesTheSistemaKeyItself) {
  // With an empty user name the key is Sistema itself, separate from the fixture user's key, which
  // keeps its default 0.
  config::SystemCompanySettings unnamed(store, "", clock);
  unnamed.Set(FindRow(kSystemEmpresaIntegers, "Modo"), 2);
  EXPECT_EQ(store.ReadValue("Sistema\\Sistema", "Modo"), "2");
  EXPECT_EQ(sistema.Get(FindRow(kSystemEmpresaIntegers, "Modo")), 0);
}

// The company-wide settings come from the data module, made once for the database user named
// on it at that moment, with a diagnostic line that says so.
TEST_F(EmpresaSettingsTest, DataModuleMakesTheSystemSettingsOnceForItsDatabaseUser) {
  testsupport::TempDir installation;
  testsupport::RecordingUi ui;
  session::Session session;
  // Sets the log folder and turns logging on so that the initialisation line can be found in the
  // log file afterwards.
  session.Log().SetPastaBase(installation.Path(), "atualizador");
  session.Log().SetLogAtivo(true);
  // Without a configuration file the data module stays unconnected, but it is there.
  db::ConnectionDM& dm = session.OpenConnectionDM(ui, std::nullopt, clock);
  EXPECT_EQ(dm.UsuarioNome(), "");

  dm.SetUsuarioNome("joao");
  // The settings are made on this first call for the name the data module holds now.
  config::SystemCompanySettings& settings = dm.SystemEmpresa();
  const auto& modo = FindRow(kSystemEmpresaIntegers, "Modo");
  settings.Set(modo, 3);
  EXPECT_EQ(store.ReadValue("Sistema\\joao\\Sistema", "Modo"), "3");
  EXPECT_EQ(sistema.Get(modo), 3);
  EXPECT_EQ(settings.Get(FindRow(kSystemEmpresaDates, "DataFinal")), 2031y / December / 31);

  // Another name later leaves the settings on the first one's key.
  dm.SetUsuarioNome("ana");
  EXPECT_EQ(&dm.SystemEmpresa(), &settings);
  EXPECT_EQ(dm.SystemEmpresa().Key(), "Sistema\\joao");
  EXPECT_EQ(store.ReadValue("Sistema\\ana\\Sistema", "Modo"), nullopt);

  const std::string log = testsupport::ReadFile(session.Log().NomeArquivo());
  const std::string line = "Info: TSystemEmpresa: Inicializar empresa do sistema: joao\r\n";
  const std::size_t first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  // The initialisation line must appear once, with no later mention of TSystemEmpresa.
  EXPECT_EQ(log.find("TSystemEmpresa", first + line.size()), std::string::npos) << log;
}

TEST_F(EmpresaSettingsTest, SearchChoicesLiveInOneSubkeyPerGrid) {
  const auto& column = FindRow(kPesquisaStrings, "Column");
  const auto& order = FindRow(kPesquisaIntegers, "SortOrder");
  const auto& type = FindRow(kPesquisaIntegers, "SortType");
  // Defaults are an empty column, sort order 1 and sort type 0.
  EXPECT_EQ(pesquisa.Get("GridClientes", column), "");
  EXPECT_EQ(pesquisa.Get("GridClientes", order), 1);
  EXPECT_EQ(pesquisa.Get("GridClientes", type), 0);

  pesquisa.Set("GridClientes", column, "nome");
  pesquisa.Set("GridClientes", order, 2);
  pesquisa.Set("GridClientes", type, 1);
  // Each grid gets its own subkey under the user's Pesquisa key.
  const std::string key = "Usuario0007\\Pesquisa\\GridClientes";
  EXPECT_EQ(store.ReadValue(key, "Column"), "nome");
  EXPECT_EQ(store.ReadValue(key, "SortOrder"), "2");
  EXPECT_EQ(store.ReadValue(key, "SortType"), "1");
  // Grid names match regardless of case, and a grid never set still reads its defaults.
  EXPECT_EQ(pesquisa.Get("gridclientes", column), "nome");
  EXPECT_EQ(pesquisa.Get("GridProdutos", order), 1);
}

}  // namespace
