// The download of download_session.h with its files in a memory store (MemoryFileStore) on
// the UI thread's context: no file is created, written or removed on a disk, so an input
// costs the download's own work. The store reports every path created, written, moved or
// removed, and each must be a download file directly in the download folder. The context's
// temporary root on disk is watched as well, so a write that goes past the store is caught.
// download_response_disk_fuzz runs the same inputs against the disk.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "fuzz/download_session.h"
#include "fuzz/tree_watch.h"
#include "platform/host/file_store.h"
#include "platform/host/memory_file_store.h"

namespace {

namespace fs = std::filesystem;

struct Harness {
  fuzzsupport::DownloadSession session;
  host::MemoryFileStore* store = nullptr;
  std::unique_ptr<fuzzsupport::TreeWatch> disk;

  Harness() {
    auto memory = std::make_unique<host::MemoryFileStore>();
    memory->addFolders(session.cache());
    store = memory.get();
    host::useFileStore(std::move(memory));
    session.start();
    disk = std::make_unique<fuzzsupport::TreeWatch>(session.ui().root());
  }

  static Harness& get() {
    static Harness* h = new Harness();
    return *h;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzzsupport::check;
  Harness& h = Harness::get();
  h.session.run(data, size);

  const fs::path& cache = h.session.cache();
  for (const fs::path& changed : h.store->takeChanges()) {
    check(changed.parent_path() == cache, "a file was written outside the download folder");
    check(fuzzsupport::downloadFileName(changed.filename().string()),
          "a file of another name was written");
  }
  h.store->removeFiles();
  check(h.disk->changes().empty(), "a file was written on the disk, past the file store");
  return 0;
}
