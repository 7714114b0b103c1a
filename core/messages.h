// What the numeric core needs from a front end to reach the user.
#pragma once

#include <string>

namespace tolmav {

// Shows one message to the user and returns when it has been dismissed.
// The numeric functions call it while they run and carry on afterwards.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace tolmav
