#pragma once

#include <QSize>
#include <utility>
#include <vector>

class QWidget;

namespace gui {

// Controls with a least size from the window's drawing, grown to what their text needs.
using LeastSizes = std::vector<std::pair<QWidget*, QSize>>;

// Fixes the window at its layout's least size, at least designed: the drawing's sizes are the
// least, and a control whose text needs more in this font gets it.
void FitToContents(QWidget& window, const LeastSizes& controls, QSize designed);
void CentreOnScreen(QWidget& window);

}  // namespace gui
