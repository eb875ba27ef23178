// A status written as its number.
#include "core/status.h"

#include <ostream>

namespace qd {

std::ostream& operator<<(std::ostream& out, Status s) { return out << status_code(s); }

}  // namespace qd
