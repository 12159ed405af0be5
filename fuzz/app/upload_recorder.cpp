/*
 * Wraps each device the inner factory opens in a forwarder that passes calls and events through
 * and reports writes to the shared recorder. The devices hold a reference to the recorder, so it
 * must outlive them.
 */
#include "fuzz/app/upload_recorder.h"

#include <cstddef>
#include <string_view>

namespace {

class RecordingDevice : public SerialDevice {
 public:
  RecordingDevice(UploadRecorder& recorder, std::unique_ptr<SerialDevice> inner)
      : Recorder(recorder), Inner(std::move(inner)) {
    Inner->OnReceived = [this](std::string_view bytes) {
      if (OnReceived) OnReceived(bytes);
    };
    Inner->OnDrained = [this] {
      if (OnDrained) OnDrained();
    };
    Inner->OnLineError = [this](const std::string& why) {
      if (OnLineError) OnLineError(why);
    };
  }

  void Write(std::string_view bytes) override {
    Inner->Write(bytes);
    // Recorded after the inner write returns, so a write that throws is not kept, and a later
    // purge removes nothing.
    Recorder.Wrote(bytes);
  }
  std::size_t PendingOutput() const override { return Inner->PendingOutput(); }
  void PurgeOutput() override { Inner->PurgeOutput(); }
  void SetBaud(int baud) override { Inner->SetBaud(baud); }
  void Close() override { Inner->Close(); }
  void SetReceiveHeld(bool held) override { Inner->SetReceiveHeld(held); }

 private:
  UploadRecorder& Recorder;
  std::unique_ptr<SerialDevice> Inner;
};

}  // namespace

std::unique_ptr<SerialDevice> UploadRecorder::Open(int comNumber, const SerialSettings& settings) {
  return std::make_unique<RecordingDevice>(*this, Inner.Open(comNumber, settings));
}

void UploadRecorder::Wrote(std::string_view bytes) {
  Written += bytes;
  const bool uploading = Uploading && Uploading();
  // Writes that see false, true, true, false, true make two texts; transfers with no write between
  // them share one.
  if (uploading && !InUpload) Uploads.emplace_back();
  InUpload = uploading;
  if (uploading) Uploads.back() += bytes;
}
