// Notices every change under a folder tree without listing it: inotify watches on every folder
// of the tree, read without blocking, one read per check, so a fuzz target can afford it after
// every input. It sees more than a listing would: a file written and removed again within
// one input, and a file that only changes its contents.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

namespace fuzzsupport {

class TreeWatch {
 public:
  explicit TreeWatch(const std::filesystem::path& root)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0) die("inotify_init1");
    watch(root);
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      if (e.is_directory() && !e.is_symlink()) watch(e.path());
    }
  }
  ~TreeWatch() { ::close(fd_); }
  TreeWatch(const TreeWatch&) = delete;
  TreeWatch& operator=(const TreeWatch&) = delete;

  // What was created, written, removed, moved or changed its attributes under the tree since
  // the last call: the entry's path (a watched folder's own path for a change to the folder
  // itself; an empty path when the kernel dropped events).
  std::vector<std::filesystem::path> changes() {
    std::vector<std::filesystem::path> out;
    alignas(inotify_event) char events[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, events, sizeof events);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return out;
      if (n <= 0) die("read of inotify events");
      for (ssize_t at = 0; at < n;) {
        inotify_event e;
        std::memcpy(&e, events + at, sizeof e);
        const char* name = events + at + sizeof e;
        const auto dir = folders_.find(e.wd);
        if (dir == folders_.end()) {
          out.emplace_back();
        } else {
          out.push_back(e.len > 0 ? dir->second / name : dir->second);
        }
        at += static_cast<ssize_t>(sizeof e + e.len);
      }
    }
  }

 private:
  static constexpr std::uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM |
                                            IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                                            IN_DELETE_SELF | IN_MOVE_SELF;

  void watch(const std::filesystem::path& dir) {
    const int wd = ::inotify_add_watch(fd_, dir.c_str(), kChanges);
    if (wd < 0) die("inotify_add_watch");
    folders_[wd] = dir;
  }

  [[noreturn]] static void die(const char* what) {
    std::perror(what);
    std::abort();
  }

  int fd_;
  std::map<int, std::filesystem::path> folders_;
};

}  // namespace fuzzsupport
