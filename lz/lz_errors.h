#pragma once
// The errors of the LZ archive component. Callers that only care that expansion failed catch
// ETawnyLZError; ETawnyLZDebug marks a programming fault inside the component and is kept apart.
#include <string>

#include "platform/exceptions.h"

class ETawnyLZError : public Exception {
 public:
  explicit ETawnyLZError(const std::string& message) : Exception(message) {}
};

// Bad names handed to an archive operation: empty, the same file twice, the wrong archive.
class ETawnyLZCompress : public ETawnyLZError {
 public:
  explicit ETawnyLZCompress(const std::string& message) : ETawnyLZError(message) {}
};

class ETawnyLZDebug : public Exception {
 public:
  explicit ETawnyLZDebug(const std::string& message) : Exception(message) {}
};

// The message texts, byte for byte as the component has always shown them.
inline constexpr const char* kLZInitFailedText = "LZ-Initialisation failed";
inline constexpr const char* kLZInvalidParametersText = "Invalid parameters to LZ function";
inline constexpr const char* kLZNegativeCopyLengthText = "Negative copy-length passed to MyFCopy";

inline std::string LZSameFileText(const std::string& absoluteInputName) {
  return "File " + absoluteInputName + " specified for both Input and Output";
}

inline std::string LZWrongCompressedFileText(const std::string& storedName) {
  return "Wrong compressed file: " + storedName;
}
