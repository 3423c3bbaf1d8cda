#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BackgroundWork.h"
#include "MainView.h"
#include "WindowPort.h"
#include "app/ProfileList.h"
#include "session/RunContext.h"

namespace files {
class UpdaterReplacement;
}

namespace window {

inline constexpr char kWaitText[] =
    "Velmora Atualizador \r\nAguarde, conectando ao servidor central...";
inline constexpr char kStopQuestion[] = "Uma atualização está em andamento. Deseja interrompê-la?";
inline constexpr char kCentralServerRule[] =
    "Indisponível: o perfil escolhido está num servidor central de banco de dados, que não se "
    "atualiza por esta estação. Inicie o atualizador com -db para ignorar esta regra.";
inline constexpr char kStartupIncomplete[] =
    "A inicialização do atualizador não foi concluída; reinicie o programa.";

// The main window's behaviour: the start-up under the wait window, the profile list and the
// check boxes, the update run and a restore on the worker with the run controls disabled, the
// stop question, the profile dialog and the data module's periodic connection check.
class MainPresenter final : public Output {
 public:
  struct Services {
    WindowThread& thread;
    Worker& worker;
    Boxes& boxes;
  };
  // The session, the services and the view must outlive the presenter.
  MainPresenter(MainView& view, Services services, session::Session& session,
                const std::string& pathSistema,
                std::unique_ptr<files::UpdaterReplacement> replacement);
  // Stops the work under way and waits for it.
  ~MainPresenter() override;

  session::RunContext& Context() { return context_; }
  BackgroundWork& Work() { return work_; }
  Boxes& MainBoxes() { return boxes_; }
  bool Busy() const { return work_.Busy(); }
  // The profile list's text as it stands.
  std::string ProfileText() const { return view_.ProfileText(); }

  // The start-up, on the worker, under the wait window: the window shows itself when it has
  // ended, unless the program is to end.
  void Create(const std::vector<std::string>& arguments);
  // The operator closed the wait window: the start-up stops and the program ends.
  void WaitClosed();
  // "&Atualizar": the update run on the worker; nothing unless the window is at rest.
  void AtualizarClicked();
  // The new-profile button: the profile dialog, then the list filled again.
  void NovaConexaoClicked();
  void ProfileTextChanged(const std::string& text);
  // The focus left the profile list.
  void ProfileListLeft();
  void ChoiceChanged(bool session::UpdateChoices::*choice, bool checked);
  // Whether the window may close now; otherwise it closes later or not at all.
  bool CloseRequested();
  // The data module's periodic check.
  void ConnectionTimerTick();
  // Other work on the worker with the run controls disabled, always given back (a restore);
  // closing the window meanwhile stops it without a question. False when not at rest.
  bool StartTask(std::function<void()> work, std::function<void()> ended);

  // Output, on the window's thread.
  void AppendLine(const std::string& line) override { view_.AppendLine(line); }
  void ClearLines() override { view_.ClearLines(); }
  void ShowPercent(int percent) override { view_.ShowPercent(percent); }
  void SetRunControlsEnabled(bool enabled) override;
  void ProcessEvents() override { thread_.ProcessEvents(); }
  void Terminate() override { terminateRequested_ = true; }

 private:
  void StartupFinished();
  void RunFinished();
  void TaskFinished(const std::function<void()>& ended);
  void ShowProfiles();
  void ShowDatabaseBoxRule();
  void ShowChoices();
  // The list filled again after the profile dialog: the remembered profile, else the chosen
  // one while it still exists.
  void CarregaListaConexoes();
  void RequestStop();

  MainView& view_;
  WindowThread& thread_;
  Boxes& boxes_;
  WindowPort port_;
  session::RunContext context_;
  app::ProfileList profiles_;
  std::unique_ptr<files::UpdaterReplacement> replacement_;
  BackgroundWork work_;
  enum class Phase { Created, Starting, Ready, Running, Restoring } phase_ = Phase::Created;
  bool terminateRequested_ = false;
  bool closeWhenIdle_ = false;
  bool ended_ = false;
};

}  // namespace window
