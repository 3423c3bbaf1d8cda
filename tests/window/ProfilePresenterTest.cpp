/*
 * Tests window::ProfilePresenter with a recording view, fake boxes and a BackgroundWork over a
 * fake worker, so a connection test runs only when the test calls Finish. The presenter edits the
 * profiles of the session's configuration and remembers the chosen one in the user settings. Each
 * test reads the result from the view, the boxes and that configuration.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BackgroundWork.h"
#include "ProfilePresenter.h"
#include "RecordingUi.h"
#include "TestInstallation.h"
#include "WindowFakes.h"
#include "config/Config.h"
#include "session/Session.h"

namespace {

using windowtest::FakeBoxes;
using windowtest::FakeThread;
using windowtest::FakeWorker;
using windowtest::RecordingProfileView;

// The profile dialog's presenter over an installation with the profiles Loja, Matriz, Filial
// and Teste (on a port of this machine where nothing listens), Loja remembered.
class ProfilePresenterTest : public ::testing::Test {
 protected:
  ProfilePresenterTest() {
    // Appended after the shared profiles, so Create lists four names in ini order and selects the
    // remembered Loja.
    installation.WriteIni(std::string(testsupport::TestInstallation::kProfiles) +
                          "[Teste]\r\nServidor=127.0.0.1\r\nPorta=1\r\nAlias=shop\r\n"
                          "ControleAlias=controle\r\n");
    EXPECT_TRUE(session.InitConfig(installation.Path(), false, mainUi));
    session.Config()->Usuario().SetConexaoSelecionada("Loja");
    presenter.Create();
  }

  testsupport::TestInstallation installation;
  testsupport::RecordingUi mainUi;
  session::Session session;
  // The context the dialog runs its connection test under.
  session::RunContext mainContext{session, mainUi, installation.Path()};
  FakeThread thread;
  FakeWorker worker{thread};
  window::BackgroundWork work{worker};
  FakeBoxes boxes;
  RecordingProfileView view;
  // Declared last, so the view, fakes and work it is given already exist.
  window::ProfilePresenter presenter{view, {thread, boxes, work}, mainContext};
};

TEST_F(ProfilePresenterTest, OpensOnTheRememberedProfileWithItsValues) {
  EXPECT_EQ(view.names, (std::vector<std::string>{"Loja", "Matriz", "Filial", "Teste"}));
  EXPECT_EQ(view.name, "Loja");
  EXPECT_EQ(view.values.servidor, "127.0.0.1");
  EXPECT_EQ(view.values.bancoDados, "shop");
  EXPECT_EQ(view.values.controleBancoDados, "controle");
}

TEST_F(ProfilePresenterTest, TheTestHoldsTheDialogUntilItHasEndedThenShowsItsBox) {
  view.name = "Teste";
  presenter.NameChanged();
  ASSERT_EQ(view.values.porta, 1);
  // Queues the connection test on the worker and holds the dialog: it may not close and all nine
  // controls are off.
  presenter.Test();
  EXPECT_TRUE(presenter.Testing());
  EXPECT_FALSE(presenter.MayClose());
  EXPECT_EQ(view.controls, std::vector<bool>(9, false));
  // A second press while it runs starts nothing.
  presenter.Test();
  EXPECT_EQ(worker.started, 1);
  worker.Finish();
  EXPECT_FALSE(presenter.Testing());
  EXPECT_TRUE(presenter.MayClose());
  EXPECT_EQ(view.controls, std::vector<bool>(9, true));
  EXPECT_EQ(view.testsEnded, 1);
  ASSERT_FALSE(boxes.shown.empty());
  // The failed connection test ends in a box with a question icon and only an Ok button.
  const window::Box& box = boxes.shown.back();
  EXPECT_EQ(box.icon, window::Box::Icon::Question);
  EXPECT_EQ(box.buttons, window::Box::Buttons::Ok);
  EXPECT_EQ(box.text.rfind(std::string(app::kErroNaConexao) + "\r\n", 0), 0u) << box.text;
}

TEST_F(ProfilePresenterTest, AnUnacceptableNameTestsNothing) {
  // Blank, whitespace-only and Sistema names are each refused with one error box before any work
  // starts, and the controls stay enabled.
  for (const char* name : {"", "   ", "Sistema"}) {
    boxes.shown.clear();
    view.name = name;
    presenter.Test();
    EXPECT_EQ(worker.started, 0) << name;
    EXPECT_EQ(boxes.shown.size(), 1u) << name;
    EXPECT_EQ(boxes.shown[0].icon, window::Box::Icon::Error) << name;
    EXPECT_EQ(view.controls, std::vector<bool>(9, true));
  }
}

TEST_F(ProfilePresenterTest, RemovingAsksUnderItsOwnCaptionAndReloads) {
  // No comes first, so Filial still exists for the yes pass, which removes it; either way the
  // dialog reloads on the remembered Loja.
  for (const bool yes : {false, true}) {
    boxes.shown.clear();
    boxes.answers = {yes};
    view.name = "Filial";
    presenter.Remove();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, app::kExcluirConexao);
    EXPECT_EQ(boxes.shown[0].caption, "Excluir");
    const bool listed =
        std::find(view.names.begin(), view.names.end(), "Filial") != view.names.end();
    EXPECT_EQ(listed, !yes);
    // Reloaded: the remembered profile again.
    EXPECT_EQ(view.name, "Loja");
  }
}

TEST_F(ProfilePresenterTest, OkRemembersANamedProfileAndCloses) {
  const struct {
    const char* name;
    const char* remembered;
  } cases[] = {{"", "Loja"}, {"  ", "Loja"}, {"Filial", "Filial"}};
  // A blank or whitespace name closes the dialog without changing the remembered profile, while a
  // named one becomes the remembered profile.
  for (const auto& c : cases) {
    // Resets the remembered profile so each case starts from Loja.
    session.Config()->Usuario().SetConexaoSelecionada("Loja");
    view.accepted = false;
    view.name = c.name;
    presenter.Ok();
    EXPECT_TRUE(view.accepted) << c.name;
    EXPECT_EQ(session.Config()->Usuario().ConexaoSelecionada(), c.remembered) << c.name;
  }
}

}  // namespace
