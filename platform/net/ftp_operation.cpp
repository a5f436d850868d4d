/*
 * Parses operation texts by trimming blanks and lowercasing the first word as the verb. For send
 * it takes the two paths in one of three ways: the first path quoted (the second quoted or not),
 * only the last path quoted, or neither quoted, split with the caller's localExists check. Every
 * failure goes through badOperation, which raises kErrInetBadOperation and does not return.
 */
#include "platform/net/ftp_operation.h"

#include <optional>
#include <vector>

#include "platform/net/inet.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/strings.h"

namespace net {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

[[noreturn]] void badOperation(const std::string& why) {
  rt::raise(kErrInetBadOperation, "Unsupported operation: " + why);
}

// Takes a double-quoted path off the front of `s`; nullopt when `s` does not start with one.
std::optional<std::string> takeQuoted(std::string_view& s) {
  if (s.empty() || s.front() != '"') return std::nullopt;
  const auto close = s.find('"', 1);
  // A quote with no partner is an error rather than part of an unquoted path.
  if (close == std::string_view::npos) badOperation("unclosed quote");
  std::string path(s.substr(1, close - 1));
  s.remove_prefix(close + 1);
  // The closing quote must be followed by a blank or the end, so "a"b is refused instead of being
  // split.
  if (!s.empty() && !isBlank(s.front())) badOperation("text after a quoted path");
  s = trimBlanks(s);
  return path;
}

// Splits two unquoted paths.
void splitPaths(std::string_view args, const std::function<bool(const std::string&)>& localExists,
                FtpOperation& op) {
  std::vector<std::size_t> blanks;
  // Only the first blank of each gap between words is a candidate. Example: for `my file.txt
  // r.txt` the candidates are 2 and 11. Trying 11 first, the left part "my file.txt" is chosen if
  // it exists; otherwise the split falls back to 2.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (isBlank(args[i]) && !isBlank(args[i - 1])) blanks.push_back(i);
  }
  if (blanks.empty()) badOperation("send needs a local and a remote path");
  std::size_t chosen = blanks.front();
  for (auto it = blanks.rbegin(); it != blanks.rend(); ++it) {
    if (localExists(std::string(args.substr(0, *it)))) {
      chosen = *it;
      break;
    }
  }
  op.local = std::string(args.substr(0, chosen));
  // The remote part keeps its inner blanks; only the run of blanks at the split and any trailing
  // blanks are trimmed.
  op.remote = std::string(trimBlanks(args.substr(chosen)));
}

}  // namespace

FtpOperation parseFtpOperation(std::string_view text,
                               const std::function<bool(const std::string&)>& localExists) {
  std::string_view rest = trimBlanks(text);
  std::size_t verbEnd = 0;
  while (verbEnd < rest.size() && !isBlank(rest[verbEnd])) ++verbEnd;
  const std::string verb = rt::lcase(rest.substr(0, verbEnd));
  rest = trimBlanks(rest.substr(verbEnd));

  FtpOperation op;
  if (verb == "quit") {
    if (!rest.empty()) badOperation("QUIT takes no arguments");
    op.verb = FtpOperation::Verb::Quit;
    return op;
  }
  if (verb != "send") badOperation(verb.empty() ? "empty operation" : "unknown verb");
  op.verb = FtpOperation::Verb::Send;

  // With a quoted local path, the remote may be quoted too, with nothing after it, or else taken
  // unquoted as the whole rest, blanks included.
  if (auto local = takeQuoted(rest)) {
    op.local = std::move(*local);
    if (auto remote = takeQuoted(rest)) {
      op.remote = std::move(*remote);
      if (!rest.empty()) badOperation("text after the remote path");
    } else {
      op.remote = std::string(rest);
    }
  } else if (!rest.empty() && rest.back() == '"') {
    // An unquoted local path and a quoted remote one.
    const auto open = rest.size() < 2 ? std::string_view::npos : rest.rfind('"', rest.size() - 2);
    // The opening quote must follow a blank, so a"b" is refused as unbalanced.
    if (open == std::string_view::npos || open == 0 || !isBlank(rest[open - 1])) {
      badOperation("unbalanced quotes");
    }
    op.local = std::string(trimBlanks(rest.substr(0, open)));
    op.remote = std::string(rest.substr(open + 1, rest.size() - open - 2));
  } else {
    splitPaths(rest, localExists, op);
  }

  if (op.local.empty()) badOperation("send needs a local path");
  if (op.remote.empty()) badOperation("send needs a remote path");
  const char last = op.remote.back();
  if (last == '/' || last == '\\') badOperation("the remote path names a folder");
  return op;
}

}  // namespace net
