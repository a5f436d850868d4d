// Takes arbitrary text apart as a download URL and checks that a name the download accepts
// always maps to a file directly inside the download folder, and that the connection target
// is well formed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/host/paths.h"
#include "platform/runtime/errors.h"
#include "player/download_text.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  const norrel::RemoteFileParts parts = norrel::splitRemoteFile(url);
  check(parts.fileName.find('/') == std::string::npos, "file name holds a slash");
  check(parts.host.find('/') == std::string::npos, "host holds a slash");

  const norrel::ConnectTarget target = norrel::connectTarget(parts.host);
  check(target.port >= 0 && target.port <= 65535, "port out of range");

  if (norrel::checkDownloadName(parts.fileName) != norrel::DownloadNameProblem::none) return 0;
  const std::filesystem::path root = "/nonexistent-fuzz-root";
  const std::string folder = "C:\\cache\\";
  std::filesystem::path mapped;
  try {
    mapped = host::mapPath(folder + parts.fileName, root).lexically_normal();
  } catch (const rt::Error&) {
    check(false, "an accepted name is refused by the path mapping");
  }
  check(mapped.parent_path() == root / "c" / "cache", "an accepted name leaves the folder");
  check(mapped.filename().string() == parts.fileName, "an accepted name is changed on the way");
  return 0;
}
