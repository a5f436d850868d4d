/*
 * Loads shared libraries to run their DllRegisterServer entry, and splits the colon-separated list
 * of library paths fixed at build time.
 */
#include "host/server_libraries.h"

#include <dlfcn.h>

#include <sstream>

#include "platform/component/server.h"

#ifndef COURSEHOST_SERVERS
#define COURSEHOST_SERVERS ""
#endif

namespace coursehost {

std::vector<std::string> registerServers(const std::vector<std::string>& libraries) {
  std::vector<std::string> problems;
  for (const std::string& path : libraries) {
    // RTLD_NOW resolves every symbol at load, so an unresolved symbol fails here rather than
    // during registration.
    void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* why = ::dlerror();
      problems.push_back(path + ": " + (why ? why : "cannot be loaded"));
      continue;
    }
    auto reg = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(lib, "DllRegisterServer"));
    if (!reg) {
      problems.push_back(path + ": no DllRegisterServer");
    } else if (com::failed(reg())) {
      problems.push_back(path + ": registration failed");
    }
    ::dlclose(lib);
  }
  return problems;
}

std::vector<std::string> builtInServers() {
  std::vector<std::string> out;
  std::stringstream list(COURSEHOST_SERVERS);
  for (std::string item; std::getline(list, item, ':');) {
    // Empty pieces are skipped, as from "a.so::b.so" or an empty list.
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

}  // namespace coursehost
