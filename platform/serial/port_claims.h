#pragma once
// The claims a factory has handed out on its ports, by COM number. A claim lives while the device
// that took it is open; one kept lives on over the closes between the steps, until released, and
// the next open of the same port takes it again instead of a new one.
#include <array>
#include <functional>
#include <memory>
#include <string>

class PortClaims {
 public:
  // The claim for an open of COMn (given as path), whose port's identity is key: the one kept or
  // still held, else take()'s, which may be nullptr (no claim to be had). Held by the device while
  // it is open; raises SerialOpenError (InUse) while another device of ours has the port open.
  std::shared_ptr<void> Claim(int comNumber, const std::string& path, const std::string& key,
                              const std::function<std::shared_ptr<void>()>& take);
  // Keeps the claim COMn holds now, or held last while it lives; nothing when there is none.
  void Keep(int comNumber);
  void ReleaseAll();

 private:
  struct Entry {
    std::string Key;
    std::weak_ptr<void> Held;
    std::weak_ptr<void> Open;
    std::shared_ptr<void> Kept;
  };
  Entry& Of(int comNumber);
  std::array<Entry, 4> Entries;
};
