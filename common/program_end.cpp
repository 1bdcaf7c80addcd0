/*
 * Ends the program by throwing, so destructors run on the way out.
 */
#include "common/program_end.h"

namespace kevo {

void EndProgram(int code) {
  throw ProgramEnd{code};
}

void RaiseFatal(RunError error, CodeLocation where) {
  throw FatalError{error, where};
}

}  // namespace kevo
