#pragma once
// Opens ports through another factory and keeps what the host wrote while a file transfer was
// running, one text per transfer: what each upload put on the line, whatever the modem made of it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial/serial_device.h"

class UploadRecorder : public SerialDeviceFactory {
 public:
  explicit UploadRecorder(SerialDeviceFactory& inner) : Inner(inner) {}

  std::unique_ptr<SerialDevice> Open(int comNumber, const SerialSettings& settings) override;

  // Whether a transfer is running now; asked at every write.
  std::function<bool()> Uploading;
  // The bytes of each transfer, in order.
  std::vector<std::string> Uploads;
  // Everything the host wrote, transfers and commands alike.
  std::string Written;

  // Called by the devices this factory opened.
  void Wrote(std::string_view bytes);

 private:
  SerialDeviceFactory& Inner;
  bool InUpload = false;
};
