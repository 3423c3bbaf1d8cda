/*
 * Builds the on-top wait window, a spinning ring of dots beside a bold word-wrapped label, sized
 * once from how many lines the text wraps into. It is centred horizontally on its visible owner or
 * the screen, with its top from WaitLayout, placed at construction and again on show when the real
 * frame is known.
 */
#include "WaitWindow.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <cmath>

#include "WaitLayout.h"

namespace gui {
namespace {

using window::WaitLayout;

// WaitAnimation: a ring of dots whose bright head goes round while the window waits.
class WaitAnimation final : public QWidget {
 public:
  explicit WaitAnimation(QWidget* parent) : QWidget(parent) {
    setObjectName("WaitAnimation");
    setFixedSize(45, 57);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
      // Each tick moves the head one dot; with ten dots at 90 ms a full turn takes 900 ms.
      step_ = (step_ + 1) % kDots;
      update();
    });
    timer->start(90);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre(width() / 2.0, height() / 2.0);
    constexpr double kRadius = 14;
    constexpr double kPi = 3.14159265358979;
    for (int dot = 0; dot < kDots; ++dot) {
      // How many steps ago the head passed this dot: 0 for the head, 9 for the dot just ahead of
      // it.
      const int age = (step_ - dot + kDots) % kDots;
      QColor colour(11, 61, 110);
      // Alpha falls linearly from 1.0 at the head to 0.28 at age 9, so the tail fades out behind
      // it.
      colour.setAlphaF(1.0 - age * 0.8 / kDots);
      painter.setBrush(colour);
      const double angle = 2 * kPi * dot / kDots;
      // Sine for x and negated cosine for y put dot 0 at the top and carry later dots clockwise on
      // screen.
      painter.drawEllipse(centre + QPointF(kRadius * std::sin(angle), -kRadius * std::cos(angle)),
                          3.5, 3.5);
    }
  }

 private:
  static constexpr int kDots = 10;
  int step_ = 0;
};

}  // namespace

int ContaLinhas(const QLabel& label) {
  const QFontMetrics metrics(label.font());
  const int h = metrics.height();
  if (h == 0) return 0;
  if (!label.wordWrap()) return 1;
  const QRect wrapped = metrics.boundingRect(QRect(0, 0, label.width(), label.height()),
                                             Qt::TextWordWrap, label.text());
  // Integer division of the wrapped height by one line's height: 60 pixels at 20 per line gives 3.
  return wrapped.height() / h;
}

WaitWindow::WaitWindow(QWidget* owner, const QString& text)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
  // Closing hides the window instead of deleting it, so Closed's receivers still hold a live
  // widget.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(QGuiApplication::applicationDisplayName());
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(3, 0, 3, 0);
  layout->addWidget(new WaitAnimation(this), 0, Qt::AlignVCenter);

  label_ = new QLabel(this);
  label_->setObjectName("Label");
  QFont font = label_->font();
  font.setPixelSize(WaitLayout::kFontPixels);
  font.setBold(true);
  label_->setFont(font);
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(true);
  // The texts break lines as CR LF.
  label_->setText(QString(text).replace("\r\n", "\n"));
  layout->addWidget(label_, 1);

  // The label's width decides where the text wraps, so lay the window out at its width first.
  resize(WaitLayout::kWidth, 100);
  layout->activate();
  setFixedSize(WaitLayout::kWidth, WaitLayout::ClientHeight(ContaLinhas(*label_)));
  Place();
}

void WaitWindow::Place() {
  QWidget* owner = parentWidget();
  // A hidden owner counts as none, so the window goes on the primary screen.
  const bool onOwner = owner && owner->isVisible();
  QScreen* screen = onOwner ? owner->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  const QRect around = onOwner ? owner->frameGeometry() : area;
  // The frame is known once the window is shown; the place is set again then.
  QRect frame = frameGeometry();
  // Only the horizontal centre is kept; the next line sets the vertical position.
  frame.moveCenter(QPoint(around.center().x(), 0));
  frame.moveTop(WaitLayout::FrameTop(area.bottom(), frame.height()));
  move(frame.topLeft());
}

void WaitWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Place();
}

void WaitWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  emit Closed();
}

}  // namespace gui
