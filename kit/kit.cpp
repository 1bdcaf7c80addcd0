#include "kit/kit.h"

namespace kevo {

Kit::Kit(Ports ports) : ports(ports) {}

}  // namespace kevo
