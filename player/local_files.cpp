// Local files and folders: the default download folder from the user's registry settings.
#include "platform/registry/registry_api.h"
#include "player/audiographic.h"

namespace norrel {
namespace {

// Reads one registry value: a string (REG_SZ) or a 32-bit number (REG_DWORD). Any other type
// answers -1 and leaves `value` unchanged.
std::int32_t queryRegValue(reg::HKEY key, const std::string& name, rt::Variant& value) {
  reg::DWORD type = 0;
  reg::DWORD size = 0;
  reg::LONG rc = reg::RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
  if (rc != reg::ERROR_SUCCESS) return rc;
  if (type == reg::REG_SZ) {
    std::string text(size, '\0');
    rc = reg::RegQueryValueExA(key, name.c_str(), nullptr, &type,
                               reinterpret_cast<std::uint8_t*>(text.data()), &size);
    if (rc == reg::ERROR_SUCCESS && !text.empty()) {
      value = text.substr(0, text.size() - 1);
    } else {
      value = rt::Variant();
    }
    return rc;
  }
  if (type == reg::REG_DWORD) {
    std::int32_t number = 0;
    size = sizeof number;
    rc = reg::RegQueryValueExA(key, name.c_str(), nullptr, &type,
                               reinterpret_cast<std::uint8_t*>(&number), &size);
    if (rc == reg::ERROR_SUCCESS) value = number;
    return rc;
  }
  return -1;
}

}  // namespace

std::string audiographic::getCacheFolder() {
  rt::Variant value;
  reg::HKEY key{};
  if (reg::RegOpenKeyExA(reg::HKEY_CURRENT_USER,
                         "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                         0x3F, &key) == reg::ERROR_SUCCESS) {
    queryRegValue(key, "Cache", value);
    reg::RegCloseKey(key);
  }
  return value.toString();
}

}  // namespace norrel
