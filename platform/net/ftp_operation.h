// The operation texts the transfer control understands: "send <local> <remote>" and "QUIT".
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace net {

struct FtpOperation {
  enum class Verb { Send, Quit };
  Verb verb = Verb::Quit;
  std::string local;   // "send": the local file, as written
  std::string remote;  // "send": the remote path, as written
};

// Parses an operation text. Verbs are case-insensitive; blanks around the text and between
// its parts are free. A path may be put in double quotes. Between two unquoted paths the text
// is split at the last blank after which `localExists` accepts the left part, or at the first
// blank when no split names an existing file (so the caller's check reports the first word).
// Raises kErrInetBadOperation for an unknown verb, a missing or surplus part, an unclosed
// quote, or a remote path that names no file (empty or ending in a separator).
FtpOperation parseFtpOperation(std::string_view text,
                               const std::function<bool(const std::string&)>& localExists);

}  // namespace net
