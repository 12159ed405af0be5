#pragma once
// Opens ports through another factory and tells a LineObserver what passes on them: the one place
// a recording sees the whole line, whichever backend is underneath.
#include <memory>

#include "platform/serial/line_observer.h"
#include "platform/serial/serial_device.h"

class ObservedSerialDeviceFactory : public SerialDeviceFactory {
 public:
  ObservedSerialDeviceFactory(SerialDeviceFactory& inner, LineObserver& observer) : Inner(inner), Observer(observer) {}

  std::unique_ptr<SerialDevice> Open(int comNumber, const SerialSettings& settings) override;
  void KeepClaim(int comNumber) override { Inner.KeepClaim(comNumber); }
  void ReleaseClaims() override { Inner.ReleaseClaims(); }

 private:
  SerialDeviceFactory& Inner;
  LineObserver& Observer;
};
