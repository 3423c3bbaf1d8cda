/*
 * Logs every box it is asked to show, answers Confirm from the front of the scripted queue, and
 * answers RetryAfterError by comparing the attempt with retries.
 */
#include "RecordingUi.h"

namespace testsupport {

bool RecordingUi::Confirm(const std::string& text) {
  boxes.push_back({Box::Kind::Confirm, text});
  if (answers.empty()) return false;
  const bool answer = answers.front();
  answers.pop_front();
  return answer;
}

bool RecordingUi::RetryAfterError(const std::string& text, int attempt) {
  boxes.push_back({Box::Kind::Retry, text});
  return attempt <= retries;
}

}  // namespace testsupport
