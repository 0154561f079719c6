#pragma once
// An image file opened for reading, by the readers and by the checks of a file's kind:
// regular files only. A FIFO, a device or a socket is refused at once (opened without
// waiting for a writer), never read or waited on.
#include <cstddef>
#include <string>

namespace trajid::detection {

// The open descriptor of the file. Throws ImageError "<where>: cannot open: <reason>" or
// "<where>: not a regular file ...".
int open_image_file(const std::string& path, const std::string& where);

// The first n bytes of the file into head; false when it cannot be opened, is no regular
// file or is shorter.
bool read_file_head(const std::string& path, unsigned char* head, std::size_t n);

}  // namespace trajid::detection
