/*
 * Tests cli::ConsoleUi, a text interface that writes ordinary lines to one stream and warnings,
 * errors, questions and a progress bar to the other. The third constructor argument is the answer
 * given to every question, and the fourth says whether the error stream is a terminal. The
 * optional fifth and sixth arguments set a wait and how many retries are allowed after an error.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "ConsoleUi.h"

namespace {

TEST(ConsoleUi, BoxesGoToStandardErrorOnOneLine) {
  std::ostringstream out, err;
  cli::ConsoleUi yes(out, err, true, false);
  yes.AppendLine("linha");
  // Each line break, whether CRLF or LF alone, becomes one space, so every box fits on one
  // labelled line.
  yes.Warning("a\r\nb");
  yes.Error("c\nd");
  // The question is echoed with the fixed answer, s or n, since no input is read.
  EXPECT_TRUE(yes.Confirm("Deseja criá-lo?"));
  cli::ConsoleUi no(out, err, false, false);
  EXPECT_FALSE(no.Confirm("Deseja?"));
  EXPECT_EQ(out.str(), "linha\n");
  EXPECT_EQ(
      err.str(),
      "aviso: a b\nerro: c d\npergunta: Deseja criá-lo? [s/N] s\npergunta: Deseja? [s/N] n\n");
}

TEST(ConsoleUi, AnInUseFileIsTriedAgainAFewTimesThenGivenUp) {
  std::ostringstream out, err;
  cli::ConsoleUi ui(out, err, false, false, std::chrono::milliseconds(0), 3);
  std::vector<bool> answers;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    // With a limit of 3, attempts 1 to 3 return true and later ones false. Each carriage return in
    // the message becomes a space, so the two give two spaces.
    answers.push_back(
        ui.RetryAfterError("File X is still in use.\r\rPlease Close it for update.", attempt));
  }
  EXPECT_EQ(answers, (std::vector<bool>{true, true, true, false, false}));
  EXPECT_EQ(err.str().find("erro: File X is still in use.  Please Close it for update.\n"), 0u);
}

TEST(ConsoleUi, TheProgressBarIsDrawnOnlyForATerminalAndClearedBeforeALine) {
  std::ostringstream out, err;
  cli::ConsoleUi terminal(out, err, false, true);
  terminal.ShowPercent(50);
  terminal.AppendLine("x");
  EXPECT_NE(err.str().find("] 50%"), std::string::npos);
  // A carriage return followed by the erase-line sequence clears the bar before the ordinary line
  // is written.
  EXPECT_NE(err.str().find("\r\033[K"), std::string::npos);
  std::ostringstream err2;
  cli::ConsoleUi pipe(out, err2, false, false);
  pipe.ShowPercent(50);
  // When the stream is not a terminal, no progress bar is written at all.
  EXPECT_EQ(err2.str(), "");
}

}  // namespace
