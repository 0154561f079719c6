/*
 * Wraps run_search as a Linker: each link call runs it with the setup copied at construction, a
 * null pointer and false.
 */
#include "tracking/tree_linker.h"

namespace trajid {

namespace {

class TreeLinker : public Linker {
 public:
  explicit TreeLinker(const TreeSearchSetup& search) : search_(search) {}
  void link(const IdentificationInput& in, TrajectorySink& sink) override {
    run_search(in, sink, search_, nullptr, false);
  }

 private:
  TreeSearchSetup search_;
};

}  // namespace

std::unique_ptr<Linker> make_tree_linker(const LinkerContext& context) {
  return std::make_unique<TreeLinker>(context.search);
}

}  // namespace trajid
