#include "platform/display_check.h"

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include "platform/posix/shared_library.h"

namespace {

// libxcb is loaded only to ask an X server, so a headless run (no DISPLAY) never maps it.
struct Xcb {
  decltype(&xcb_connect) Connect = nullptr;
  decltype(&xcb_connection_has_error) HasError = nullptr;
  decltype(&xcb_disconnect) Disconnect = nullptr;
};

bool LoadXcb(Xcb& xcb, std::string& why) {
  const SharedLibrary* library = SharedLibrary::Open("libxcb.so.1", why);
  return library != nullptr && library->Bind(xcb.Connect, "xcb_connect", why) &&
         library->Bind(xcb.HasError, "xcb_connection_has_error", why) &&
         library->Bind(xcb.Disconnect, "xcb_disconnect", why);
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool WaylandSocketExists(const std::string& display) {
  std::string path = display;
  if (path.empty()) return false;
  if (path[0] != '/') path = Env("XDG_RUNTIME_DIR") + "/" + display;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

bool DisplayReachable(std::string& why) {
  why.clear();
  const std::string wayland = Env("WAYLAND_DISPLAY");
  const std::string x11 = Env("DISPLAY");
  if (!wayland.empty() && WaylandSocketExists(wayland)) return true;
  if (!x11.empty()) {
    // Qt gives up with a fatal error when the server is not there; ask first, so a stale
    // DISPLAY (an ssh session without forwarding, a closed X server) means headless instead.
    // Without libxcb the window's own X plugin could not start either.
    Xcb xcb;
    std::string missing;
    if (!LoadXcb(xcb, missing)) {
      why = "the display " + x11 + " cannot be asked (" + missing + ")";
      return false;
    }
    xcb_connection_t* connection = xcb.Connect(x11.c_str(), nullptr);
    const bool ok = connection != nullptr && xcb.HasError(connection) == 0;
    if (connection != nullptr) xcb.Disconnect(connection);
    if (ok) return true;
    why = "the display " + x11 + " does not answer";
    return false;
  }
  if (!wayland.empty()) why = "the display " + wayland + " does not answer";
  return false;
}
