// Plain console lines: the banners, usage and error lines that a program writes before the door
// kit has taken over the screen, and everything bm_comp writes. The text is cp437; on a UTF-8
// terminal it is converted, so that 0xFE shows as a small square, and in another locale it is
// written in the locale's characters, with ASCII look-alikes for those it lacks.
#pragma once

#include <string>
#include <string_view>

namespace kevo {

// Writes the text to standard output as it stands (no line end added) and flushes it.
void WritePlainConsole(std::string_view cp437);

// The text as WritePlainConsole writes it, for a program that writes it itself.
std::string Cp437ForConsole(std::string_view cp437);

}  // namespace kevo
