#include "platform/posix/linux/embedded_module.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::unique_ptr<EmbeddedModule> EmbeddedModule::Load(std::span<const unsigned char> bytes, const std::string& name,
                                                     std::string& why) {
  const int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC);
  if (fd < 0) {
    why = "cannot make a memory file for " + name + ": " + std::strerror(errno);
    return nullptr;
  }
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = "cannot write " + name + " into memory: " + std::strerror(n < 0 ? errno : ENOSPC);
      ::close(fd);
      return nullptr;
    }
    at += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // The loader has mapped what it needs; the descriptor is not needed any more.
  ::close(fd);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    why = error != nullptr ? error : "cannot load " + name;
    return nullptr;
  }
  return std::unique_ptr<EmbeddedModule>(new EmbeddedModule(handle));
}

void* EmbeddedModule::Symbol(const char* name) const { return ::dlsym(Handle, name); }
