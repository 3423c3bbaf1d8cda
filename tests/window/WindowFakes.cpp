/*
 * Bodies of the window fakes. FakeThread marks calls as running on the window's thread and
 * restores the flag afterwards. FakeWorker holds its work until Finish runs it off that thread,
 * then drains what the work posted and calls its end. FakeBoxes answers each box from a script.
 */
#include "WindowFakes.h"

#include <utility>

namespace windowtest {

void FakeThread::Call(const std::function<void()>& call) {
  ++calls;
  const bool was = onWindowThread;
  onWindowThread = true;
  call();
  onWindowThread = was;
}

void FakeThread::RunPosted() {
  const bool was = onWindowThread;
  onWindowThread = true;
  // A posted call may post more: they run after it.
  for (size_t i = 0; i < posted.size(); ++i) {
    // The loop indexes rather than iterates, because a call may push onto posted and so move the
    // vector's storage.
    auto call = std::move(posted[i]);
    call();
  }
  posted.clear();
  onWindowThread = was;
}

bool FakeWorker::Start(std::function<void()> work, std::function<void()> ended) {
  if (Busy()) return false;
  ++started;
  work_ = std::move(work);
  ended_ = std::move(ended);
  return true;
}

void FakeWorker::Finish() {
  if (!Busy()) return;
  thread_.onWindowThread = false;
  work_();
  thread_.onWindowThread = true;
  thread_.RunPosted();
  work_ = nullptr;
  auto ended = std::move(ended_);
  ended();
}

bool FakeBoxes::Show(const window::Box& box) {
  shown.push_back(box);
  if (react) react(box);
  if (answers.empty()) return false;
  const bool answer = answers.front();
  answers.pop_front();
  return answer;
}

std::vector<std::string> FakeBoxes::Texts() const {
  std::vector<std::string> texts;
  for (const window::Box& box : shown)
    texts.push_back(box.text);
  return texts;
}

}  // namespace windowtest
