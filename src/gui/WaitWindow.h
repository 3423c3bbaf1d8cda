#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace gui {

// The small window shown while the start-up talks to the servers: an animation and a text,
// on top of the other windows, near the bottom of the screen. Sizes are in pixels whatever
// the font: it is not scaled with the screen resolution.
class WaitWindow final : public QWidget {
  Q_OBJECT

 public:
  // Centred on owner, on the screen without one; its client height follows the text's lines.
  WaitWindow(QWidget* owner, const QString& text);

  QLabel* Label() const { return label_; }

 signals:
  // The operator closed it.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Centred on the owner (on the screen without one), a hundred pixels above the screen's
  // bottom.
  void Place();

  QLabel* label_ = nullptr;
};

// How many lines the label's text takes, wrapped at word breaks to the label's width: 0 for a
// font without height, 1 without word wrap.
int ContaLinhas(const QLabel& label);

}  // namespace gui
