// bmuffin: the quiz door program. The BBS runs it in the node directory with the item datafile's
// name as its argument.
#include <kevo/door.h>

#include "door/bmuffin.h"

int main(int argc, char** argv) {
  kevo::Door door(argc, argv, {.name = "bmuffin", .kit_arguments = false, .start = false});
  kevo::RunBmuffin(door);
}
