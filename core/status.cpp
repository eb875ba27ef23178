// A status written as its number.
#include "core/status.h"

#include <ostream>

namespace qd {

#ifdef QD_STATUS_STRICT
std::ostream& operator<<(std::ostream& out, Status s) { return out << status_code(s); }
#endif

}  // namespace qd
