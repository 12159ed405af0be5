#pragma once
// A system library opened the first time a part of the program needs it instead of at start-up:
// a run that never needs it does not pay for loading it (and all it pulls in), and a machine
// without it does without that part. Opened libraries stay loaded until the program ends.
#include <string>
#include <utility>

class SharedLibrary {
 public:
  // soname is the library's run-time name ("libxcb.so.1"). Null when it cannot be loaded, with the
  // loader's reason in why.
  static const SharedLibrary* Open(const char* soname, std::string& why);

  // Points function at the library's symbol name; false, with why, when the library lacks it.
  template <typename Function>
  bool Bind(Function*& function, const char* name, std::string& why) const {
    function = reinterpret_cast<Function*>(Address(name));
    if (function == nullptr) why = Soname + " has no " + name;
    return function != nullptr;
  }

 private:
  SharedLibrary(void* handle, std::string soname) : Handle(handle), Soname(std::move(soname)) {}
  void* Address(const char* name) const;
  void* Handle;
  std::string Soname;
};
