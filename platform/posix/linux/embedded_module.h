#pragma once
// Loads a shared module whose bytes the program carries inside itself: they go into an anonymous
// memory file that is loaded from there, so nothing is written to disk and the module can never be
// of another version than the program. A module that cannot be loaded (a library it needs is not
// installed) is an answer, not an error: the caller says why and does without it.
#include <cstddef>
#include <memory>
#include <span>
#include <string>

class EmbeddedModule {
 public:
  // name is what the memory file is called (it shows in /proc/PID/maps); on failure returns null
  // and sets why (the loader's own text, which names the missing library).
  static std::unique_ptr<EmbeddedModule> Load(std::span<const unsigned char> bytes, const std::string& name,
                                              std::string& why);
  // The module stays loaded until the program ends: a toolkit does not take well to being unloaded.
  ~EmbeddedModule() = default;
  EmbeddedModule(const EmbeddedModule&) = delete;
  EmbeddedModule& operator=(const EmbeddedModule&) = delete;

  // The address of an exported symbol, or null.
  void* Symbol(const char* name) const;

 private:
  explicit EmbeddedModule(void* handle) : Handle(handle) {}
  void* Handle;
};
