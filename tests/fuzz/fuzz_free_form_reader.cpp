// The free-form reader on any text: reads of the shapes the inputs use, in an order the
// first byte chooses, until the text ends or a read fails.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/free_form_reader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned plan = data[0];
  trajid::FreeFormReader in;
  in.open_text(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), "fuzz.txt");
  std::int32_t i[6] = {};
  std::int64_t l = 0;
  float f[4] = {};
  try {
    for (unsigned step = 0; step < 1000 && !in.at_end(); ++step) {
      switch ((plan >> (2 * (step % 4))) & 3) {
        case 0: in.read({i[0], i[1], f[0], f[1], i[2], i[3]}); break;  // centroid, 6 columns
        case 1: in.read({i[0], i[1], f[0], f[1], f[2]}); break;         // area table line
        case 2: in.read({l}); break;                                     // a 64-bit capacity
        case 3: (void)in.read_chars(3); break;                           // comment or answer
      }
      if (step % 7 == 6) in.rewind();
    }
  } catch (const trajid::FatalError& e) {
    trajid::fuzz::check_message(e.what());
  }
  return 0;
}
