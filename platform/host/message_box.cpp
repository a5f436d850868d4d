/*
 * Hands each message-box request from MessageBoxes to a replaceable presenter: the console one
 * prints it to standard error, the recorded one keeps the call; both answer OK at once.
 */
#include "platform/host/message_box.h"

#include <cstdio>

namespace host {

int RecordedPresenter::present(const MessageBoxCall& call) {
  calls.push_back(call);
  return kIdOk;
}

int ConsolePresenter::present(const MessageBoxCall& call) {
  // 48 contains the critical bit 16, so the full exclamation mask is tested first, or warnings
  // would print as errors.
  const char* kind = (call.flags & kMbExclamation) == kMbExclamation ? "warning"
                     : (call.flags & kMbCritical) != 0               ? "error"
                                                                     : "message";
  std::fprintf(stderr, "[%s%s%s] %s\n", kind, call.title.empty() ? "" : ": ", call.title.c_str(),
               call.text.c_str());
  return kIdOk;
}

MessageBoxes::MessageBoxes() : presenter_(std::make_shared<ConsolePresenter>()) {}

int MessageBoxes::show(const std::string& text, int flags, const std::string& title) {
  // Keep the presenter alive for the call even if a handler run meanwhile replaces it.
  const std::shared_ptr<MessageBoxPresenter> presenter = presenter_;
  return presenter->present(MessageBoxCall{text, flags, title});
}

void MessageBoxes::setPresenter(std::shared_ptr<MessageBoxPresenter> presenter) {
  // Null restores the console default, so presenter_ is never empty.
  presenter_ = presenter ? std::move(presenter) : std::make_shared<ConsolePresenter>();
}

MessageBoxPresenter& MessageBoxes::presenter() const {
  return *presenter_;
}

}  // namespace host
