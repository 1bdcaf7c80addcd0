// A serial device (a path such as /dev/ttyS0) through termios. The line speed and data format stay
// as the BBS set them; only the byte processing of the terminal driver is switched off for the
// call. Carrier is DCD, DTR and break are the line's own, and purging drops what the driver holds.
#pragma once

#include <termios.h>

#include <optional>
#include <string>

#include "platform/link/descriptor_link.h"

namespace kevo {

class SerialLink final : public DescriptorLink {
 public:
  SerialLink(Clock& clock, std::string path)
      : DescriptorLink(clock, false), path_(std::move(path)) {}
  ~SerialLink() override;

 private:
  bool Open() override;
  void EnterCallMode() override;
  void LeaveCallMode() override;
  bool LineCarrier() override;
  void LowerDtr() override;
  void RaiseDtr() override;
  void LineBreak(bool begin) override;
  void DiscardLineOutput() override;

  std::string path_;
  std::optional<termios> saved_line_;
};

}  // namespace kevo
