/*
 * Writes and removes a class's registration in the registry store and, for the host, turns a
 * braced class id or a program id into a live object. resolveClassId reads the program id's CLSID
 * key and serverPathOf reads the class's library path. createObject then loads that library, asks
 * its DllGetClassObject for a class factory and has the factory create the object through its
 * dispatch interface. Registration changes each go through one update of the store file, while
 * lookups read through the registry API functions.
 */
#include "platform/component/server.h"

#include <dlfcn.h>

#include <cstdint>
#include <vector>

#include "platform/component/class_factory.h"
#include "platform/registry/registry_api.h"
#include "platform/registry/registry_store.h"
#include "platform/runtime/errors.h"

namespace com {
namespace {

using reg::HKEY;
using reg::HKEY_CLASSES_ROOT;

// The default (unnamed) string value of a key below HKEY_CLASSES_ROOT, or nothing.
std::optional<std::string> readString(const std::string& subKey, const char* name = "") {
  HKEY key{};
  if (reg::RegOpenKeyExA(HKEY_CLASSES_ROOT, subKey.c_str(), 0, 0x20019, &key) != 0) {
    return std::nullopt;
  }
  std::optional<std::string> out;
  reg::DWORD type = 0;
  reg::DWORD size = 0;
  // The first query passes no buffer and only learns the type and size. The string is then read
  // only when it is REG_SZ with some data.
  if (reg::RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == 0 &&
      type == reg::REG_SZ && size > 0) {
    std::vector<std::uint8_t> data(size);
    if (reg::RegQueryValueExA(key, name, nullptr, &type, data.data(), &size) == 0 && size > 0) {
      // The stored size is taken to include a terminating null, which is dropped: a size of 3
      // holding "ab" keeps 2 characters.
      out.emplace(reinterpret_cast<const char*>(data.data()), size - 1);
    }
  }
  // The key is closed on every path that opened it, whether or not a value was read.
  reg::RegCloseKey(key);
  return out;
}

// The store addresses keys by full path, so paths written through it carry the root's name.
// readString opens keys relative to HKEY_CLASSES_ROOT and uses the bare subkey instead.
constexpr const char* kRoot = "HKEY_CLASSES_ROOT\\";

reg::RegistryFile storeFile() {
  return reg::RegistryFile(reg::RegistryFile::defaultPath());
}

reg::Value text(std::string name, std::string value) {
  return reg::Value{std::move(name), reg::REG_SZ, std::move(value), 0};
}

std::string clsidKey(const Guid& clsid) {
  return "CLSID\\" + formatGuid(clsid);
}

// A program id names one key below the root: letters, digits, '.', '_' and '-'.
bool validProgId(std::string_view progId) {
  // The id must be one key name of 1 to 255 characters. A backslash cannot pass, so a program id
  // never reaches into another key.
  if (progId.empty() || progId.size() > 255) return false;
  for (const char c : progId) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

[[noreturn]] void cantCreate(const std::string& why) {
  // This never returns: rt::raise ends the creation with error 429 and the reason appended to its
  // text.
  rt::raise(kErrCantCreateObject, std::string(kErrCantCreateObjectText) + ": " + why);
}

}  // namespace

std::string libraryPathOf(const void* address) {
  Dl_info info{};
  // dladdr returns zero when the address lies in no loaded object, and a null file name is treated
  // as unknown too.
  if (::dladdr(address, &info) == 0 || !info.dli_fname) return {};
  return info.dli_fname;
}

HRESULT registerServer(const ServerRegistration& server) {
  // Both the program id and the library path are checked before anything is written, so a rejected
  // registration leaves the store as it was.
  if (!validProgId(server.progId) || server.libraryPath.empty()) return kSelfRegEClass;
  const std::string clsid = formatGuid(server.clsid);
  const std::string key = std::string(kRoot) + clsidKey(server.clsid);
  const std::string progIdKey = std::string(kRoot) + server.progId;
  // One change of the store: a registration is written completely or not at all.
  const bool ok = storeFile().update([&](reg::RegistryStore& store) {
    store.setValue(key, text("", server.description));
    store.setValue(key + "\\InprocServer32", text("", server.libraryPath));
    // ThreadingModel is a named value beside the default value of the same key.
    store.setValue(key + "\\InprocServer32", text("ThreadingModel", "Apartment"));
    store.setValue(key + "\\ProgID", text("", server.progId));
    store.setValue(progIdKey, text("", server.description));
    store.setValue(progIdKey + "\\CLSID", text("", clsid));
    return true;
  });
  return ok ? kOk : kSelfRegEClass;
}

HRESULT unregisterServer(const ServerRegistration& server) {
  if (!validProgId(server.progId)) return kSelfRegEClass;
  const std::string key = std::string(kRoot) + clsidKey(server.clsid);
  const std::string progIdKey = std::string(kRoot) + server.progId;
  const bool ok = storeFile().update([&](reg::RegistryStore& store) {
    bool changed = false;
    const reg::Value* path = store.value(key + "\\InprocServer32", "");
    // The class key stays when its library path names another server. A missing path counts as
    // this server's, so a partial registration is still removed.
    if (!path || path->text == server.libraryPath) changed |= store.deleteTree(key);
    const reg::Value* mapped = store.value(progIdKey + "\\CLSID", "");
    // The program id key goes only when it maps to this class id or to nothing. Unreadable text
    // parses to nothing, which never equals a Guid, so such a key stays.
    if (!mapped || parseGuid(mapped->text) == server.clsid) changed |= store.deleteTree(progIdKey);
    return changed;
  });
  return ok ? kOk : kSelfRegEClass;
}

std::optional<Guid> resolveClassId(std::string_view clsidOrProgId) {
  // A leading brace means a written-out class id, which is parsed without the registry. Anything
  // else must be a valid program id and is looked up through its CLSID subkey.
  if (!clsidOrProgId.empty() && clsidOrProgId.front() == '{') return parseGuid(clsidOrProgId);
  if (!validProgId(clsidOrProgId)) return std::nullopt;
  const auto text = readString(std::string(clsidOrProgId) + "\\CLSID");
  if (!text) return std::nullopt;
  return parseGuid(*text);
}

std::string serverPathOf(const Guid& clsid) {
  // An unregistered class gives an empty path, which createObject turns into an error.
  return readString(clsidKey(clsid) + "\\InprocServer32").value_or("");
}

ComponentObject createObject(std::string_view clsidOrProgId) {
  const auto clsid = resolveClassId(clsidOrProgId);
  if (!clsid) cantCreate("class not registered");
  const std::string path = serverPathOf(*clsid);
  // Only an absolute path is loaded, so dlopen is never handed a bare name to search for.
  if (path.empty() || path.front() != '/') cantCreate("no server registered for the class");

  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    cantCreate(why ? why : "the server library cannot be loaded");
  }
  // From here the handle is owned by a shared pointer that calls dlclose when the last copy goes,
  // including when a later step raises.
  std::shared_ptr<void> library(handle, [](void* h) { ::dlclose(h); });
  auto getClassObject =
      reinterpret_cast<DllGetClassObjectFn>(::dlsym(library.get(), "DllGetClassObject"));
  if (!getClassObject) cantCreate("the library is not a component server");

  ComPtr<ClassFactory> factory;
  // put() lends the empty factory slot to the server to fill. A success code that leaves the slot
  // null also counts as failure.
  if (failed(getClassObject(&*clsid, &kIidClassFactory, factory.put())) || !factory) {
    cantCreate("the server has no factory for the class");
  }
  ComPtr<Dispatch> object;
  if (failed(factory->CreateInstance(nullptr, kIidDispatch, object.put())) || !object) {
    cantCreate("the server could not create the object");
  }
  // The factory is released while the library is still held, since its Release runs code inside
  // that library.
  factory.reset();
  // ComponentObject declares the library before the object, so the object is released before
  // dlclose runs.
  return ComponentObject(std::move(library), std::move(object));
}

}  // namespace com
