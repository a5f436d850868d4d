// Registration of the control libraries the host was built with.
#pragma once

#include <string>
#include <vector>

namespace coursehost {

// Loads each library and calls its DllRegisterServer; returns one line per library that
// failed, saying why.
std::vector<std::string> registerServers(const std::vector<std::string>& libraries);

// The libraries named at build time ("a.so:b.so").
std::vector<std::string> builtInServers();

}  // namespace coursehost
