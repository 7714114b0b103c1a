// Test doubles for the two interfaces the core needs from a front end.
#pragma once

#include <string>
#include <vector>

#include "calculation.h"
#include "messages.h"

namespace tolmav::testing {

// Records every message and every line written, in order, as events
// "message: ...", "single: ...", "cumulative: ...".
class Recorder : public MessageSink, public ResultView {
 public:
  Recorder(std::string p = "", std::string n = "", std::string r = "")
      : p_(std::move(p)), n_(std::move(n)), r_(std::move(r)) {}

  void ShowMessage(const std::string& text) override {
    messages.push_back(text);
    events.push_back("message: " + text);
  }
  std::string p_text() override { return p_; }
  std::string n_text() override { return n_; }
  std::string r_text() override { return r_; }
  void set_single_line(const std::string& text) override {
    single = text;
    events.push_back("single: " + text);
  }
  void set_cumulative_line(const std::string& text) override {
    cumulative = text;
    events.push_back("cumulative: " + text);
  }

  std::vector<std::string> messages;
  std::vector<std::string> events;
  std::string single;
  std::string cumulative;

 private:
  std::string p_, n_, r_;
};

}  // namespace tolmav::testing
