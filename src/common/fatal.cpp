#include "common/fatal.h"

namespace trajid {

void fatal(const std::string& message) { throw FatalError(message); }

void index_out_of_range(const char* table, long long index, long long lo, long long hi) {
  throw FatalError("internal error: index " + std::to_string(index) + " outside " + table + "(" +
                   std::to_string(lo) + ".." + std::to_string(hi) + ")");
}

}  // namespace trajid
