// Field values as the sysop reads and writes them in an installation description: numbers in
// decimal, booleans as yes or no, flag bytes as eight characters (bit 0 first, 'X' for a set bit,
// '-' for a clear one), texts and characters as UTF-8 with their code page 437 glyphs. A byte
// without a glyph of its own in a description (control characters, 255, a space at either end of
// a text) is written \xHH, as is a backslash that \x follows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/value_or_reason.h"
#include "kit/call/record_field.h"

namespace kevo {

// cp437 text as description text.
std::string EscapeText(std::string_view cp437);
// Description text as cp437; the reason when it holds a character that code page 437 lacks.
ValueOrReason<std::string> UnescapeText(std::string_view text);

// The value of one copy of the field.
std::string FieldValueText(ByteView image, const RecordField& field);
// Puts the value into one copy of the field; the reason when it does not fit the field.
DoneOrReason SetFieldFromText(ByteSpan image, const RecordField& field, std::string_view value);

// A field's name in a description: the name, and for a repeated field the copy's number from 1
// ("PagingStart.1" is Sunday's).
std::string FieldName(const RecordField& field, std::size_t index);

}  // namespace kevo
