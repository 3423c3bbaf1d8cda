#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/ProfileList.h"
#include "files/SelfUpdate.h"
#include "session/RunContext.h"
#include "session/UiPort.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace gui {

// The updater's one window: the profile list and the check boxes in the middle, the message
// list and the partial progress on the right. It is the user interface the core reports to.
class TMainForm final : public QWidget, public session::UiPort {
  Q_OBJECT

 public:
  // The session must outlive the window.
  TMainForm(session::Session& session, const std::string& pathSistema, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The start-up: switches, configuration, profile list and the check boxes' start states.
  void FormCreate(const std::vector<std::string>& arguments);

  // UiPort
  void AppendLine(const std::string& line) override;
  void ClearLines() override;
  void ShowPercent(int percent) override;
  void Warning(const std::string& text) override;
  bool Confirm(const std::string& text) override;
  void Error(const std::string& text) override;
  bool RetryAfterError(const std::string& text, int attempt) override;
  void SetRunControlsEnabled(bool enabled) override;
  void ProcessEvents() override;
  void Terminate() override;

  // The controls, named as the operator's manual names them.
  QLabel* cxlVersao = nullptr;
  QComboBox* cxcbBancoDados = nullptr;
  QPushButton* cxbNovaConexao = nullptr;
  QCheckBox* cxcbAtualizaBancoDados = nullptr;
  QCheckBox* cxcbAtualizaPrograma = nullptr;
  QCheckBox* cxcbAtualizaPDV = nullptr;
  QCheckBox* cxcbSchemasNFe = nullptr;
  QCheckBox* cxcbSchemasNFSe = nullptr;
  QPushButton* cxbAtualizar = nullptr;
  QPushButton* cxbSair = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QProgressBar* cxProgressBarParcial = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildLeftColumn();
  QWidget* BuildMiddleColumn();
  QWidget* BuildRightColumn();
  void ConnectHandlers();
  void ShowProfiles();
  void ShowChoices();
  void cxcbBancoDadosPropertiesEditValueChanged(const QString& text);
  void cxcbBancoDadosExit();
  void cxbAtualizarClick();

  session::RunContext context_;
  app::ProfileList profiles_;
  files::SwapScriptReplacement replacement_;
};

}  // namespace gui
