/*
 * Lists the rows of the Sistema section by value type. A row is looked up by its Name, for example
 * with FindRow, and read or written through the ReadProperty or WriteProperty overload for its
 * type. The Key is what is stored, and it differs from the Name in several rows, such as
 * PathExportQuestor stored as PathExportarQuestor. Rows left at ReadRule::Plain with a setter read
 * the stored value, else the default, and accept writes.
 */
#pragma once

#include <array>

#include "config/Property.h"
#include "config/VendorConstants.h"

// The properties of section "Sistema" of the configuration file, one row each. The updater
// itself reads only ServerRegistro and PathBackup; the other keys belong to the ERP program
// and are carried so that the file stays one shared format.
namespace config {

// ServerRegistro has no setter, so WriteProperty refuses it, yet its RepairEmpty rule writes the
// default back when the value is empty or absent. Server_HTTP keeps any stored value but one equal
// to a listed legacy host. An absent PathBackup gives backup/ under the executable's folder, while
// a stored one is used as it is.
inline constexpr auto kSistemaStrings = std::to_array<StringProperty>({
    {"ServerRegistro", "Server", kApiBaseUrlDefault, ReadRule::RepairEmpty, kNoSetter},
    {"Server_HTTP", "Server_HTTP", kWebUrlDefault, ReadRule::ReplaceLegacyHost},
    {"PathBackup", "PathBackup", "backup/", ReadRule::BelowExecutableFolder},
    {"ConexaoAjusteRetorno", "ConexaoAjusteRetorno", ""},
    {"PathVersaoBin", "PathVersaoBin", ""},
    {"PathVersaoWeb", "PathVersaoWeb", ""},
    {"PathExportQuestor", "PathExportarQuestor", ""},
    {"PathExportQuestorLctoCtb", "PathExportarQuestorLctoCtb", ""},
    {"PathExportSped", "PathExportarSped", ""},
    {"PathExportCTXML", "PathExportarCTXML", ""},
    {"PathExportNFeXML", "PathExportarNFeXML", ""},
    {"PathExportNFSeXML", "PathExportarNFSeXML", ""},
    {"PathExportBalanca", "PathExportarBalanca", ""},
    {"PathImportaXMLNFe", "PathImportaXMLNFe", ""},
    {"PathImportaNCM", "PathImportaNCM", ""},
    {"PathEDIExportar", "PathEDIExportar", ""},
    {"BalancaExportarNome", "BalancaExportarNome", ""},
    {"BalancaExportarNomeSetor", "BalancaExportarNomeSetor", ""},
    {"PathSchemasNFe", "PathSchemasNFe", ""},
    {"PathSchemasNFSe", "PathSchemasNFSe", ""},
    {"PathSchemasCTe", "PathSchemasCTe", ""},
    {"PathSchemasMDFe", "PathSchemasMDFe", ""},
    {"PathSchemasIni", "PathSchemasIni", ""},
});

// The rows with PositiveElseDefault and default -1 read a stored 0 or negative number as -1, the
// same as an absent value. ImportaNFeTipoMov is stored under UltimoTipoMovImportacao.
inline constexpr auto kSistemaIntegers = std::to_array<IntegerProperty>({
    {"SeqMigration", "SeqMigration", 0},
    {"ImportaNFeTipoMov", "UltimoTipoMovImportacao", -1, ReadRule::PositiveElseDefault},
    {"ImportaNFeCarteira", "ImportaNFeCarteira", -1, ReadRule::PositiveElseDefault},
    {"ImportaNFeCondicaoPagamento", "ImportaNFeCondicaoPagamento", -1,
     ReadRule::PositiveElseDefault},
    {"ImportaNFeSerieNF", "ImportaNFeSerieNF", -1, ReadRule::PositiveElseDefault},
    {"ImportaNFeCadastroConsumidor", "ImportaNFeCadastroConsumidor", -1,
     ReadRule::PositiveElseDefault},
    {"ImportaNFePlanoContasFinanceiro", "ImportaNFePlanoContasFinanceiro", 0},
    {"BalancaExportarCodigoSetor", "BalancaExportarCodigoSetor", 1},
    {"BalancaExportarModelo", "BalancaExportarModelo", 0},
    {"BoletoPlanoContasDespesa", "BoletoPlanoContasDespesa", 0},
    {"BoletoPessoaDespesa", "BoletoPessoaDespesa", 0},
    // Not in the file; the key only names it in memory.
    {"TelaPedido", "TelaPedido", 0, ReadRule::MemoryOnly},
});

// Log has no setter, so it can only be read. ConexaoRemota is stored as false the first time it is
// read while absent, so the file gains that key.
inline constexpr auto kSistemaBooleans = std::to_array<BooleanProperty>({
    {"FTPPassive", "FTPPassive", false},
    {"Log", "Log", false, ReadRule::Plain, kNoSetter},
    {"ConexaoRemota", "ConexaoRemota", false, ReadRule::WriteDefaultWhenAbsent},
    {"NFSeExportCompacta", "NFSeExportCompacta", true},
    {"NFSeExportRemove", "NFSeExportRemove", true},
    {"ImportaNFeValorVendaZero", "ImportaNFeValorVendaZero", true},
    {"ImportaNFeExcluirAposImportar", "ImportaNFeExcluirAposImportar", false},
    {"ImportaNFeFinalizarAoConcluir", "ImportaNFeFinalizarAoConcluir", true},
    {"ImportaNFeAtualizaCBarra", "ImportaNFeAtualizaCBarra", false},
    {"ImportaNFeCadastroAutomaticoProduto", "ImportaNFeCadastroAutomaticoProduto", false},
    {"ItemConsultaPesquisaReferencia", "ItemConsultaPesquisaReferencia", false},
    {"EstoqueEtiquetaPreencheCusto", "EstoqueEtiquetaPreencheCusto", false},
    {"EstoqueEtiquetaValorSugerido", "EstoqueEtiquetaValorSugerido", false},
    {"BoletoImportaCartorio", "BoletoImportaCartorio", false},
});

// The single currency row; reading and writing it go through the locale's decimal separator in
// IniStore.
inline constexpr auto kSistemaCurrencies = std::to_array<CurrencyProperty>({
    {"EstoqueEtiquetaValorSugeridoValor", "EstoqueEtiquetaValorSugeridoValor", Currency{0}},
});

}  // namespace config
