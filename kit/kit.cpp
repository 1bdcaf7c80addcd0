#include "kit/kit.h"

#include <string>

#include "platform/plain_console.h"

namespace kevo {

Kit::Kit(Ports ports) : ports(ports) {}

void Kit::Write(std::string_view text) {
  if (standard_output != nullptr) {
    standard_output->Write(text);
  } else {
    WritePlainConsole(text);
  }
}

void Kit::WriteLine(std::string_view text) {
  Write(std::string(text) + "\r\n");
}

}  // namespace kevo
