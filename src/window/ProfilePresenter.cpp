/*
 * Drives the profile dialog, running each operator action inside Guarded so that a std::exception
 * ends as an error box over the dialog instead of leaving the handler. The dialog's context shares
 * the main context's session, installation folder, processes and windows, but has a port of its
 * own: its boxes go over the dialog, and its lines reach the main window through PortOutput.
 * Opening loads the names first and then the values of the chosen name. The test saves first, runs
 * on the shared worker and shows its result in TestFinished.
 */
#include "ProfilePresenter.h"

#include <exception>

#include "config/Config.h"
#include "text/Text.h"

namespace window {

// output_ is declared before port_, so it is built first and port_ can hold a reference to it.
ProfilePresenter::ProfilePresenter(ProfileView& view, Services services,
                                   session::RunContext& mainContext)
    : view_(view),
      boxes_(services.boxes),
      work_(services.work),
      output_(mainContext.Ui()),
      // The operator is there to set right what an error box names.
      port_(services.thread, services.boxes, output_, [] { return true; }),
      context_(mainContext.Session(), port_, mainContext.PathSistema(), mainContext.Processes(),
               mainContext.Windows()) {}

ProfilePresenter::~ProfilePresenter() {
  // The test's end handler uses this presenter and its view, so the presenter waits only when a
  // test is under way.
  if (testing_) work_.WaitWithoutBlocking();
}

template <typename Handler>
void ProfilePresenter::Guarded(Handler handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    port_.Error(error.what());
  }
}

void ProfilePresenter::Create() {
  Guarded([this] {
    CarregaConexoes();
    CarregaDados();
  });
}

void ProfilePresenter::CarregaConexoes() {
  config::Config* config = context_.Session().Config();
  if (!config) {
    view_.ShowNames({}, -1);
    return;
  }
  const std::vector<std::string> names = config->Sistema().ConnectionNameList();
  const std::string remembered = config->Usuario().ConexaoSelecionada();
  // The first match wins: for names {"A","B","B"} and remembered "B", selected becomes 1 and the
  // loop stops there; no match leaves -1.
  int selected = -1;
  for (size_t i = 0; i < names.size() && selected < 0; ++i) {
    if (text::SameText(names[i], remembered)) selected = static_cast<int>(i);
  }
  view_.ShowNames(names, selected);
}

void ProfilePresenter::CarregaDados() {
  const std::string conexao = view_.Name();
  // A blank or whitespace-only name leaves the values already shown untouched.
  if (text::Trim(conexao).empty()) return;
  view_.ShowValues(editor_.CarregaDados(conexao));
}

bool ProfilePresenter::SalvaDados() {
  return editor_.SalvaDados(view_.Name(), view_.Values());
}

void ProfilePresenter::NameChanged() {
  Guarded([this] {
    changed_ = true;
    CarregaDados();
  });
}

void ProfilePresenter::NameLeft() {
  if (changed_) Validate();
}

void ProfilePresenter::Validate() {
  Guarded([this] {
    changed_ = false;
    if (config::Config* config = context_.Session().Config()) {
      const std::string conexao = view_.Name();
      // The name is remembered only when the configuration holds such a connection; otherwise the
      // remembered profile is cleared.
      config->Usuario().SetConexaoSelecionada(
          config->Sistema().FindConnection(conexao) ? conexao : std::string());
    }
    CarregaDados();
  });
}

void ProfilePresenter::Save() {
  Guarded([this] { (void)SalvaDados(); });
}

void ProfilePresenter::Test() {
  if (testing_) return;
  bool saved = false;
  // saved stays false when SalvaDados throws; Guarded has already shown that error.
  Guarded([this, &saved] { saved = SalvaDados(); });
  // A name that is no profile's, or no configuration to write it into: nothing to test.
  if (!saved) return;
  testResult_.reset();
  // testing_ becomes true only when the worker accepted the work; while it is busy, nothing
  // starts.
  testing_ = work_.Start(
      &view_,
      [this, conexao = view_.Name()] {
        try {
          testResult_ = editor_.TestaConexao(conexao);
        } catch (const std::exception& error) {
          // testResult_ stays empty here, so TestFinished shows no result box.
          context_.Ui().Error(error.what());
        }
        return true;
      },
      [this] { TestFinished(); });
}

void ProfilePresenter::TestFinished() {
  testing_ = false;
  if (testResult_) boxes_.Show({Box::Icon::Question, Box::Buttons::Ok, testResult_->BoxText(), {}});
  view_.TestEnded();
}

void ProfilePresenter::Remove() {
  Guarded([this] {
    // Only a non-blank name is removed; the list and values are reloaded either way.
    if (!text::Trim(view_.Name()).empty()) editor_.RemoveConexao(view_.Name());
    CarregaConexoes();
    CarregaDados();
  });
}

void ProfilePresenter::Ok() {
  Guarded([this] {
    config::Config* config = context_.Session().Config();
    if (config && !text::Trim(view_.Name()).empty())
      config->Usuario().SetConexaoSelecionada(view_.Name());
  });
  // The dialog closes accepted even when storing the selection raised.
  view_.Accept();
}

}  // namespace window
