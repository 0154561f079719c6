#pragma once
// A buffered text output: a file of the run's file set or the console.
// Lines are built in a reused buffer and go to the system in large blocks.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/compiled_layout.h"
#include "common/fatal.h"
#include "common/layout.h"

namespace trajid {

// A write, flush, close or rename the system refused; error is its errno (ENOSPC, EFBIG,
// EROFS, ...), whose text the message ends with.
class WriteError : public FatalError {
 public:
  WriteError(const std::string& message, int error) : FatalError(message), error(error) {}
  int error;
};

class OutFile {
 public:
  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile();

  // Creates or truncates the file; false when it cannot be opened. Messages name the
  // file by display_name. The buffer takes memory only once something is written.
  bool open(const std::string& path, const std::string& display_name);
  // The same under the temporary name path + ".partial" beside it, which commit() turns
  // into path; a file closed without commit() stays under the temporary name. A path that
  // exists and is not a regular file (a device, a pipe) is written directly.
  bool open_partial(const std::string& path, const std::string& display_name);
  // Flushes and closes the file, and gives a file opened by open_partial its own name.
  void commit();
  // The temporary name while the file is written under it, or after it was closed
  // without commit(); empty otherwise.
  const std::string& partial_path() const { return partial_; }
  // The size of the file under its temporary name on disk (0: none).
  std::uintmax_t partial_bytes() const;
  // Writes to an already open stream (standard output) without owning it.
  void attach(std::FILE* stream, bool flush_each_line);
  bool is_open() const { return stream_ != nullptr; }

  // Fixed layout: one or more lines, as the layout writes them.
  void line(const Layout& layout, std::initializer_list<Value> values) {
    line(layout, std::span<const Value>(values.begin(), values.size()));
  }
  void line(const Layout& layout, std::span<const Value> values);
  // A layout compiled with the program, written straight into the buffer.
  template <layout_detail::LayoutText T, class... V>
  void line(const CompiledLayout<T>&, const V&... values) {
    constexpr std::size_t n = CompiledLayout<T>::template kLength<sizeof...(V)>;
    char* p = room(n);
    used_ = static_cast<std::size_t>(CompiledLayout<T>::put_line(p, values...) - buf_.get());
    after_write();
  }
  // A line of text as it stands (no blank added), ended by a line feed.
  void text(std::string_view s);
  // Whole lines as they stand, their line feeds included.
  void lines(std::string_view s) {
    append(s);
    after_write();
  }
  // Free form: one blank, then the items separated by blanks. No items: a single blank.
  void free(std::initializer_list<Value> items);

  void flush();
  void close();
  const std::string& name() const { return name_; }

 private:
  void after_write() {
    if (used_ >= kBlock || flush_each_line_) flush();
  }
  // Where n more characters go: at least n free characters at the end of the buffer.
  char* room(std::size_t n) {
    if (capacity_ - used_ < n) make_room(n);
    return buf_.get() + used_;
  }
  void make_room(std::size_t n);
  void append(std::string_view s) {
    if (s.empty()) return;
    std::memcpy(room(s.size()), s.data(), s.size());
    used_ += s.size();
  }
  // Written in blocks of kBlock characters; a line never needs more room than kSlack
  // beyond a block unless it is that long itself.
  static constexpr std::size_t kBlock = 1 << 20;
  static constexpr std::size_t kSlack = 1 << 16;
  std::FILE* stream_ = nullptr;
  bool owned_ = false;
  bool flush_each_line_ = false;
  std::unique_ptr<char[]> buf_;  // allocated by the first write
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
  std::string scratch_;  // lines of run-time layouts and free-form lines are built here
  std::string name_;
  std::string final_, partial_;  // open_partial: the file's own name and the one written
};

// The temporary name beside path under which a run writes a file until it ends normally.
std::string partial_name(const std::string& path);

}  // namespace trajid
