// Modal message boxes with pluggable presenters.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {

// Button and icon flags, as the controls pass them.
inline constexpr int kMbOk = 0;
inline constexpr int kMbCritical = 16;
inline constexpr int kMbExclamation = 48;
// The answer of an OK box.
inline constexpr int kIdOk = 1;

struct MessageBoxCall {
  std::string text;
  int flags = 0;
  std::string title;  // empty: the default title
};

class MessageBoxPresenter {
 public:
  virtual ~MessageBoxPresenter() = default;
  // Shows the box modally and returns the button pressed.
  virtual int present(const MessageBoxCall& call) = 0;
};

// Keeps every call and answers OK at once (tests, headless runs).
class RecordedPresenter : public MessageBoxPresenter {
 public:
  int present(const MessageBoxCall& call) override;
  std::vector<MessageBoxCall> calls;
};

// Writes the box to standard error and answers OK.
class ConsolePresenter : public MessageBoxPresenter {
 public:
  int present(const MessageBoxCall& call) override;
};

class MessageBoxes {
 public:
  MessageBoxes();
  int show(const std::string& text, int flags = kMbOk, const std::string& title = "");
  void setPresenter(std::shared_ptr<MessageBoxPresenter> presenter);
  MessageBoxPresenter& presenter() const;

 private:
  std::shared_ptr<MessageBoxPresenter> presenter_;
};

}  // namespace host
