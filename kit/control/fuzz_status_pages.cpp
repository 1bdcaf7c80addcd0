// Draws every status page from a caller's record, an error-correction text and a language name
// made of arbitrary bytes, as a damaged EXITINFO.BBS or MODEM.RA would bring them. The two
// status rows must stay on the screen and the door's window must follow the page.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/text.h"
#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "kit/control/language.h"
#include "kit/control/status_line.h"
#include "kit/io/screen.h"
#include "kit/kit.h"
#include "tests/fakes/fake_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kevo::FakeKit fake;
  kevo::Kit& kit = fake.kit;
  kevo::ByteSpan record = kit.exit_info.Bytes();
  const std::size_t taken = std::min(size, record.size());
  std::copy(data, data + taken, record.begin());
  kit.exit_info.SetStatusLinePage(kevo::kNoStatusLinePage);  // as the screen is at start-up
  const std::string rest(reinterpret_cast<const char*>(data) + taken, size - taken);
  kit.modem_ra.SetErrorCorrectedText(rest);
  kit.language.LanguageName = kevo::CutTo(rest, 20);
  kit.state.SystemDirectory = fake.directory.path() + "/";
  if (size > 2) fake.clock.SetDate(static_cast<std::uint16_t>(data[0] * 256 + data[1]), 1, 1, 0);

  for (std::uint8_t page = 1; page <= 20; ++page) {
    kit.status_line.ShowStatusPage(page);
    const kevo::TextWindow& window = kit.screen.Local().Window();
    const int bottom = kit.exit_info.StatusLinePage() == kevo::kNoStatusLinePage ? 25 : 23;
    if (window.bottom != bottom || kit.screen.Local().Cursor().row > bottom) std::abort();
  }
  kit.status_line.CallerAge();
  return 0;
}
