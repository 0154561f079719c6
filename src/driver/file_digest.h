#pragma once
// The size and SHA-256 digest of a file, to tell later which inputs a run read.
#include <cstdint>
#include <string>

namespace trajid {

struct FileDigest {
  bool readable = false;
  std::int64_t bytes = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

FileDigest digest_file(const std::string& path);

}  // namespace trajid
