// The download of download_session.h with its files on disk: the temporary root is in memory
// where it can be (memory_temp.h), and every folder of it is watched, so a file that a
// download writes anywhere else, even for a moment, is caught. Slower than
// download_response_fuzz, which keeps the files in a memory store: this one also covers the
// disk store's system calls.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "fuzz/download_session.h"
#include "fuzz/memory_temp.h"
#include "fuzz/tree_watch.h"

namespace {

namespace fs = std::filesystem;

struct Harness {
  fuzzsupport::DownloadSession session;
  std::unique_ptr<fuzzsupport::TreeWatch> watch;

  Harness() {
    fs::create_directories(session.cache());
    session.start();
    watch = std::make_unique<fuzzsupport::TreeWatch>(session.ui().root());
  }

  static Harness& get() {
    static Harness* h = new Harness();
    return *h;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzzsupport::preferMemoryTemp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzzsupport::check;
  Harness& h = Harness::get();
  h.session.run(data, size);

  const fs::path& cache = h.session.cache();
  for (const fs::path& changed : h.watch->changes()) {
    check(changed.parent_path() == cache, "a file was written outside the download folder");
    check(fuzzsupport::downloadFileName(changed.filename().string()),
          "a file of another name was written");
  }
  std::error_code ec;
  fs::remove(cache / "x.wav", ec);
  fs::remove(cache / "x.wav.part", ec);
  h.watch->changes();  // the removals just made
  return 0;
}
