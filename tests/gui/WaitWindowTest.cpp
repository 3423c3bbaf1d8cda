/*
 * Checks the wait window built from a text: 500 pixels wide, 21 pixels of height per label line
 * with a floor of 60, wrapping at word breaks, and once shown centred across the primary screen,
 * 100 pixels above its bottom, on top, with a bold 16-pixel label.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "WaitWindow.h"

namespace {

TEST(WaitWindowTest, ClientHeightFollowsTheLinesOfTheText) {
  // Heights follow the larger of 60 and 21 per line: 2 lines give 42, raised to 60; 3 give 63; 5
  // give 105. Each CRLF starts a line.
  const struct {
    const char* text;
    int lines;
    int height;
  } cases[] = {
      {"Aguarde", 1, 60},
      {"Velmora Atualizador \r\nAguarde, conectando ao servidor central...", 2, 60},
      {"um\r\ndois\r\ntrês", 3, 63},
      {"um\r\ndois\r\ntrês\r\nquatro\r\ncinco", 5, 105},
  };
  for (const auto& c : cases) {
    gui::WaitWindow wait(nullptr, c.text);
    EXPECT_EQ(gui::ContaLinhas(*wait.Label()), c.lines) << c.text;
    EXPECT_EQ(wait.size(), QSize(500, c.height)) << c.text;
  }
}

TEST(WaitWindowTest, ALongTextWrapsAtWordBreaks) {
  gui::WaitWindow wait(nullptr, QString("palavra ").repeated(60));
  const int lines = gui::ContaLinhas(*wait.Label());
  EXPECT_GT(lines, 3);
  EXPECT_EQ(wait.height(), lines * 21);
  // Turning wrapping off after construction puts the same text back on one line.
  wait.Label()->setWordWrap(false);
  EXPECT_EQ(gui::ContaLinhas(*wait.Label()), 1);
}

TEST(WaitWindowTest, StandsCentredAHundredPixelsAboveTheBottomOfTheScreen) {
  gui::WaitWindow wait(nullptr, "Aguarde");
  wait.show();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QRect frame = wait.frameGeometry();
  EXPECT_EQ(frame.center().x(), screen.center().x());
  EXPECT_EQ(screen.bottom() - frame.bottom(), 100);
  EXPECT_TRUE(wait.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(wait.Label()->font().pixelSize(), 16);
  EXPECT_TRUE(wait.Label()->font().bold());
}

}  // namespace
