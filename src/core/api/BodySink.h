#pragma once

#include <string>
#include <string_view>

namespace api {

// Where the body of a successful reply goes while it arrives.
class BodySink {
 public:
  virtual ~BodySink() = default;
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
