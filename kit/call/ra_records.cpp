/*
 * Picks the record field that holds the download limit for a line speed: 0 gives the local field,
 * a listed speed its own, and a speed without an exact match, such as 38400, kDownloadOther.
 */
#include "kit/call/ra_records.h"

#include <utility>

namespace kevo {

const RecordField& LimitsRecord::DownloadField(std::uint16_t baud_rate) {
  using namespace limits_ra_fields;
  static constexpr std::pair<std::uint16_t, const RecordField*> kBySpeed[] = {
      {0, &kDownloadLocal},     {300, &kDownload300},     {1200, &kDownload1200},
      {2400, &kDownload2400},   {4800, &kDownload4800},   {7200, &kDownload7200},
      {9600, &kDownload9600},   {12000, &kDownload12000}, {14400, &kDownload14400},
      {16800, &kDownload16800}, {19200, &kDownload19200},
  };
  for (const auto& [speed, field] : kBySpeed) {
    if (speed == baud_rate) return *field;
  }
  return kDownloadOther;
}

}  // namespace kevo
