/*
 * Reads the file in chunks of 1 MiB through an OpenSSL SHA-256 context, counting the bytes as it
 * goes, and returns the digest as lower-case hexadecimal. Any failure to open, read or hash leaves
 * readable false.
 */
#include "driver/file_digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace trajid {

FileDigest digest_file(const std::string& path) {
  FileDigest d;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return d;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return d;
  std::vector<unsigned char> buf(1 << 20);
  std::size_t got;
  while ((got = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) {
    // A failed update returns the partial byte count, still with readable false.
    if (EVP_DigestUpdate(ctx.get(), buf.data(), got) != 1) return d;
    d.bytes += static_cast<std::int64_t>(got);
  }
  // A read error ends the loop like end of file, so it is checked here and nothing counted so far
  // is kept.
  if (std::ferror(f.get())) return FileDigest{};
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return FileDigest{};
  static const char hex[] = "0123456789abcdef";
  // Each digest byte becomes two digits, high half first: 0xa5 gives "a5".
  for (unsigned int i = 0; i < len; ++i) {
    d.sha256 += hex[md[i] >> 4];
    d.sha256 += hex[md[i] & 15];
  }
  d.readable = true;
  return d;
}

}  // namespace trajid
