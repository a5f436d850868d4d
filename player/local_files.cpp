// Local files and folders: the download folder's default from the registry.
#include "player/audiographic.h"
#if __has_include("platform/registry/registry_api.h")
#include "platform/registry/registry_api.h"
#define ZEL_HAS_REGISTRY 1
#endif

namespace norrel {

std::string audiographic::getCacheFolder() {
#ifndef ZEL_HAS_REGISTRY
  return "";
#else
  HKEY key = 0;
  if (RegOpenKeyExA(HKEY_CURRENT_USER,
                    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                    0x3F, &key) != 0) {
    return "";
  }
  char buffer[1024];
  std::uint32_t type = 0;
  std::uint32_t size = sizeof buffer;
  const auto rc = RegQueryValueExA(key, "Cache", nullptr, &type,
                                   reinterpret_cast<std::uint8_t*>(buffer), &size);
  RegCloseKey(key);
  if (rc != 0 || type != REG_SZ || size == 0) return "";
  return std::string(buffer, size - 1);
#endif
}

}  // namespace norrel
