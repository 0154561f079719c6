#pragma once
// The order a person reads numbered file names in: runs of digits compare as numbers, so
// frame2.tif comes before frame10.tif; everything else compares byte by byte.
#include <string_view>

namespace trajid::detection {

bool natural_less(std::string_view a, std::string_view b);

}  // namespace trajid::detection
