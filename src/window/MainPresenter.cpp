#include "MainPresenter.h"

#include <exception>
#include <utility>

#include "app/Startup.h"
#include "app/UpdateRun.h"
#include "db/ConnectionDM.h"
#include "files/SelfUpdate.h"
#include "platform/ProcessRunner.h"

namespace window {

MainPresenter::MainPresenter(MainView& view, Services services, session::Session& session,
                             const std::string& pathSistema,
                             std::unique_ptr<files::UpdaterReplacement> replacement)
    : view_(view),
      thread_(services.thread),
      boxes_(services.boxes),
      port_(services.thread, services.boxes, *this,
            [this] { return !context_.Stop().Requested(); }),
      context_(session, port_, pathSistema, platform::ProcessRunner::Default()),
      profiles_(context_),
      replacement_(std::move(replacement)),
      work_(services.worker) {}

MainPresenter::~MainPresenter() {
  // Nothing of the window may be used by work that outlives it.
  context_.Stop().Request();
  work_.WaitWithoutBlocking();
}

void MainPresenter::Create(const std::vector<std::string>& arguments) {
  if (phase_ != Phase::Created) return;
  phase_ = Phase::Starting;
  view_.ClearLines();
  view_.ShowWait(kWaitText);
  work_.Start(
      nullptr,
      [this, arguments] {
        app::Startup(context_, profiles_, *replacement_).Run(arguments);
        return false;
      },
      [this] { StartupFinished(); });
}

void MainPresenter::WaitClosed() {
  terminateRequested_ = true;
  context_.Stop().Request();
}

void MainPresenter::StartupFinished() {
  phase_ = Phase::Ready;
  view_.CloseWait();
  ShowProfiles();
  ShowChoices();
  if (terminateRequested_) {
    ended_ = true;
    view_.Notify(MainView::Event::StartupEnded);
    view_.Notify(MainView::Event::EndRequested);
    return;
  }
  view_.ShowCentred();
  view_.Notify(MainView::Event::StartupEnded);
}

void MainPresenter::AtualizarClicked() {
  if (phase_ != Phase::Ready) return;
  api::UpdateServerClient* client = context_.Session().ApiQuorvel();
  if (!client) {
    port_.Error(kStartupIncomplete);
    return;
  }
  // The focus is about to leave the list; what it holds counts for this run.
  if (view_.ProfileListHasFocus()) ProfileListLeft();
  phase_ = Phase::Running;
  context_.Stop().Reset();
  work_.Start(
      &view_,
      [this, client] {
        try {
          const app::RunResult result = app::UpdateRun(context_, profiles_, *client).Run();
          return result.ending != app::RunEnding::Closed;
        } catch (const std::exception& error) {
          // As the application's own error box; the controls come back so that the operator
          // can try again without restarting the program.
          context_.Ui().Error(error.what());
          return true;
        }
      },
      [this] { RunFinished(); });
}

void MainPresenter::RunFinished() {
  phase_ = Phase::Ready;
  view_.Notify(MainView::Event::RunEnded);
  if (terminateRequested_ || closeWhenIdle_) view_.Close();
}

bool MainPresenter::StartTask(std::function<void()> work, std::function<void()> ended) {
  if (phase_ != Phase::Ready || work_.Busy()) return false;
  phase_ = Phase::Restoring;
  context_.Stop().Reset();
  return work_.Start(
      &view_,
      [work = std::move(work)] {
        work();
        return true;
      },
      [this, ended = std::move(ended)] { TaskFinished(ended); });
}

void MainPresenter::TaskFinished(const std::function<void()>& ended) {
  phase_ = Phase::Ready;
  ended();
  if (closeWhenIdle_) view_.Close();
}

void MainPresenter::RequestStop() {
  closeWhenIdle_ = true;
  context_.Stop().Request();
}

bool MainPresenter::CloseRequested() {
  switch (phase_) {
    case Phase::Starting:
      // As closing the wait window.
      WaitClosed();
      return false;
    case Phase::Restoring:
      // The restore uses the window's context: the window goes only once it has stopped.
      RequestStop();
      return false;
    case Phase::Running:
      if (closeWhenIdle_) return false;
      if (!boxes_.Show({Box::Icon::Question, Box::Buttons::YesNo, kStopQuestion, {}})) return false;
      // The run may have ended while the question was open.
      if (phase_ == Phase::Running) {
        view_.SetSairEnabled(false);
        RequestStop();
        return false;
      }
      break;
    case Phase::Created:
    case Phase::Ready:
      break;
  }
  if (!ended_) {
    ended_ = true;
    view_.Notify(MainView::Event::EndRequested);
  }
  return true;
}

void MainPresenter::ShowProfiles() {
  view_.ShowProfiles(profiles_.Items(), profiles_.Text());
}

void MainPresenter::ShowChoices() {
  view_.ShowChoices(context_.choices);
  ShowDatabaseBoxRule();
}

void MainPresenter::ShowDatabaseBoxRule() {
  const bool enabled = profiles_.DatabaseBoxEnabled();
  view_.ShowDatabaseBox(enabled, enabled ? std::string() : kCentralServerRule);
}

void MainPresenter::ProfileTextChanged(const std::string& text) {
  if (phase_ != Phase::Ready) return;
  profiles_.ValueChanged(text);
  ShowDatabaseBoxRule();
}

void MainPresenter::ProfileListLeft() {
  // While work runs, the profile list belongs to it.
  if (phase_ != Phase::Ready) return;
  profiles_.Exit();
  if (profiles_.Text().empty() && !view_.ProfileText().empty()) {
    view_.ShowProfiles(profiles_.Items(), {});
    ProfileTextChanged({});
  }
}

void MainPresenter::ChoiceChanged(bool session::UpdateChoices::*choice, bool checked) {
  context_.choices.*choice = checked;
}

void MainPresenter::NovaConexaoClicked() {
  if (phase_ != Phase::Ready || work_.Busy()) return;
  try {
    view_.RunProfileDialog();
  } catch (const std::exception& error) {
    port_.Error(error.what());
  }
  // The data module's check asked the program to end while the dialog was open.
  if (terminateRequested_) {
    view_.Close();
    return;
  }
  CarregaListaConexoes();
}

void MainPresenter::CarregaListaConexoes() {
  profiles_.CarregaListaConexoes();
  // Without the remembered profile the text stays; it goes when the dialog removed its profile.
  profiles_.ValueChanged(profiles_.Text());
  if (profiles_.Conexao().empty()) profiles_.ValueChanged(std::string());
  ShowProfiles();
  ShowDatabaseBoxRule();
}

void MainPresenter::ConnectionTimerTick() {
  // While work runs on the worker (a connection test of the profile dialog included), the data
  // module is that work's.
  if (work_.Busy()) return;
  db::ConnectionDM* connection = context_.Session().ConnectionDM();
  if (!connection || !connection->Watchdog().TimerEnabled()) return;
  connection->Watchdog().CheckConnectionsTimer();
  if (!terminateRequested_) return;
  // Honoured once the profile dialog, if open, has closed.
  if (view_.ProfileDialogOpen()) {
    view_.CloseProfileDialog();
  } else {
    view_.Close();
  }
}

void MainPresenter::SetRunControlsEnabled(bool enabled) {
  view_.SetEnabled(std::vector<bool>(view_.Enabled().size(), enabled));
  // Enabled again after a run whatever the central-server rule says.
  if (enabled) view_.ShowDatabaseBox(true, {});
}

}  // namespace window
