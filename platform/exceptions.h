#pragma once
// The run-time errors of the system. A step that hits one of these stops where it is; the event loop
// catches it at dispatch and shows its text in the front end's error box.
#include <stdexcept>
#include <string>
#include <system_error>

// Base of every error that carries a message text for the error box.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// File input and output failed; Code is the errno value (or 100 for a read beyond the end).
class EInOutError : public Exception {
 public:
  EInOutError(int code, const std::string& message) : Exception(message), Code(code) {}
  int Code;
};

// A value outside its declared range (an index, a language, a port number).
class ERangeError : public Exception {
 public:
  explicit ERangeError(const std::string& message = "Range check error") : Exception(message) {}
};

// Checked signed 32-bit arithmetic overflowed.
class EIntOverflow : public Exception {
 public:
  explicit EIntOverflow(const std::string& message = "Integer overflow") : Exception(message) {}
};

// The system ran out of something the run needs (open files, memory): an errno value, or a
// system error's code. The reason's text names what ran out.
inline bool ResourceExhausted(const std::error_code& code) {
  return code == std::errc::too_many_files_open || code == std::errc::too_many_files_open_in_system ||
         code == std::errc::not_enough_memory;
}
inline bool ResourceExhausted(int errnoValue) { return ResourceExhausted(std::error_code(errnoValue, std::generic_category())); }

// Whether error is one of the run-time errors above, or a call of the system that found a resource
// used up; anything else that escapes (a std::logic_error, a failed internal check) is a fault of
// the program and is reported as one.
inline bool IsRunTimeError(const std::exception& error) {
  if (dynamic_cast<const Exception*>(&error) != nullptr) return true;
  const auto* system = dynamic_cast<const std::system_error*>(&error);
  return system != nullptr && ResourceExhausted(system->code());
}

// What a fault of the program says, so that nobody takes it for a full disk or a bad line.
inline std::string InternalErrorText(const std::string& what) {
  return "internal error: " + what +
         " - this is a fault of the program; please report it with the command line and this text";
}

// The silent abort: the operation is abandoned and the error box shows nothing.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

[[noreturn]] inline void ThrowRangeError(long long value, long long lo, long long hi, const char* what) {
  throw ERangeError("Range check error: " + std::string(what) + " = " + std::to_string(value) +
                    " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
}

// Throws ERangeError unless lo <= value <= hi.
template <typename T>
T RangeChecked(T value, long long lo, long long hi, const char* what) {
  const auto v = static_cast<long long>(value);
  if (v < lo || v > hi) ThrowRangeError(v, lo, hi, what);
  return value;
}

// Signed 32-bit addition that raises EIntOverflow instead of wrapping.
inline int CheckedAdd32(int a, int b) {
  int result = 0;
  if (__builtin_add_overflow(a, b, &result)) throw EIntOverflow();
  return result;
}
