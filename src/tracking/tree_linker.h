#pragma once
// The tree linker: the tree search, the longest candidate of each progenitor accepted at
// once, first among equals. It has no settings.
#include <memory>

#include "tracking/linker.h"

namespace trajid {

std::unique_ptr<Linker> make_tree_linker(const LinkerContext& context);

}  // namespace trajid
