// Local files and folders: folder and file sizes, creating a folder path, and the default
// download folder from the user's registry settings.
#include <limits>

#include "platform/host/file_system_object.h"
#include "platform/host/files.h"
#include "platform/registry/registry_api.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/strings.h"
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

// A size as a 32-bit result; anything that does not fit is a failure.
std::int32_t sizeOrZero(std::int64_t bytes) {
  return bytes >= 0 && bytes <= std::numeric_limits<std::int32_t>::max()
             ? static_cast<std::int32_t>(bytes)
             : 0;
}

}  // namespace

// Errors: skip and go on; every failure leaves the result 0.
std::int32_t audiographic::checksize(std::string& path) {
  std::int32_t result = 0;
  rt::ResumeNext step;
  step([&] { result = sizeOrZero(host::FileSystemObject().GetFolder(path).Size()); });
  return result;
}

// Errors: skip and go on; a missing file, a folder or a size of 2^31 bytes or more gives 0.
std::int32_t audiographic::checkfilesize(std::string pathfile) {
  std::int32_t result = 0;
  rt::ResumeNext step;
  step([&] { result = sizeOrZero(host::FileSystemObject().GetFile(pathfile).Size()); });
  return result;
}

// Errors: handler; every failure gives False. True only when the last folder of the path was
// created by this call.
bool audiographic::CreateDir(std::string& path) {
  bool result = true;
  rt::withHandler(
      [&] {
        if (path.empty()) {
          result = false;
          return;
        }
        long start = 1;
        std::string prefix;
        for (;;) {
          const long sep = rt::instr(start, path, "\\");
          if (sep == 0) {
            prefix += rt::mid(path, start);
            host::makeDir(prefix);
            return;
          }
          const std::string segment = rt::mid(path, start, sep - start);
          prefix += segment + "\\";
          if (rt::instr(segment, ":") == 0 && host::dirListing(prefix, true).empty()) {
            host::makeDir(rt::left(prefix, static_cast<long>(prefix.size()) - 1));
          }
          start = sep + 1;
        }
      },
      [&](const rt::Error&) { result = false; });
  return result;
}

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
