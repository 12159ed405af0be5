/*
 * Keeps one process-wide table of loaded libraries keyed by soname, so repeated opens share a
 * handle; only successes are stored, so a failed load is tried again.
 */
#include "platform/posix/shared_library.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

const SharedLibrary* SharedLibrary::Open(const char* soname, std::string& why) {
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<SharedLibrary>> opened;
  const std::lock_guard<std::mutex> lock(guard);
  auto found = opened.find(soname);
  if (found != opened.end()) return found->second.get();
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror clears its message once read, so it is called once and kept.
    const char* error = ::dlerror();
    why = error != nullptr ? error : std::string("cannot load ") + soname;
    return nullptr;
  }
  auto& library = opened[soname];
  library.reset(new SharedLibrary(handle, soname));
  return library.get();
}

void* SharedLibrary::Address(const char* name) const { return ::dlsym(Handle, name); }
