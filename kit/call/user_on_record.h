// USERON.BBS, the BBS's who-is-online file: one 214-byte record per line of the BBS. The fields
// below are those the kit uses; every other byte of a record is kept as read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/call/record_field.h"

namespace kevo {

constexpr std::size_t kUserOnRecordSize = 214;

namespace user_on_fields {
inline constexpr RecordField kUserName = TextField("UserName", 0, 35);
inline constexpr RecordField kUserHandle = TextField("UserHandle", 36, 35);
inline constexpr RecordField kLine = ByteField("Line", 72);  // the node number
inline constexpr RecordField kUserLocation = TextField("UserLocation", 75, 25);

inline constexpr std::array kAll{kUserName, kUserHandle, kLine, kUserLocation};
}  // namespace user_on_fields
static_assert(FieldsFitWithoutOverlap(user_on_fields::kAll, kUserOnRecordSize));

class UserOnBbsRecord : public RecordImage<kUserOnRecordSize> {
 public:
  std::string UserName() const { return Text(user_on_fields::kUserName); }
  void SetUserName(std::string_view value) { SetText(user_on_fields::kUserName, value); }
  std::string UserHandle() const { return Text(user_on_fields::kUserHandle); }
  void SetUserHandle(std::string_view value) { SetText(user_on_fields::kUserHandle, value); }
  std::uint8_t Line() const { return Byte(user_on_fields::kLine); }
  void SetLine(std::uint8_t value) { SetByte(user_on_fields::kLine, value); }
  std::string UserLocation() const { return Text(user_on_fields::kUserLocation); }
  void SetUserLocation(std::string_view value) { SetText(user_on_fields::kUserLocation, value); }
};

}  // namespace kevo
