#pragma once

#include <string>
#include <string_view>

namespace api {

struct WorkEvent;

// Where the body of a successful reply goes while it arrives.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // Called once the head of the reply whose body the sink takes has arrived, before any of
  // its bytes. False refuses the reply and stops the transfer; Error() then says why.
  virtual bool Begin(const WorkEvent&) { return true; }
  // False stops the transfer; Error() then says why.
  virtual bool Write(std::string_view bytes) = 0;
  virtual std::string Error() const { return {}; }
};

// Keeps the body in memory.
class MemorySink final : public BodySink {
 public:
  bool Write(std::string_view bytes) override {
    data.append(bytes);
    return true;
  }
  std::string data;
};

}  // namespace api
