/*
 * Buffers output for OutFile in a heap block that reaches the stream when it holds kBlock
 * characters, or after every write when flush_each_line_ is set. Fixed layouts, run-time layouts
 * built in scratch_, free-form lines and raw text all end in append or room and then after_write.
 * open_partial writes under path + ".partial" and commit renames it once closed. Every refused
 * write, flush, close or rename throws WriteError carrying errno.
 */
#include "common/out_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/fatal.h"
#include "common/fields.h"

namespace trajid {

namespace {

// Ends the run with what failed and the system's reason (errno).
[[noreturn]] void write_failed(const std::string& what) {
  // errno is saved before the message is built, since building it may change errno.
  const int error = errno;
  throw WriteError(what + ": " + std::strerror(error), error);
}

}  // namespace

OutFile::~OutFile() {
  try {
    close();
  } catch (const FatalError&) {
    // a failing close during unwinding has nothing left to report to
  }
}

std::string partial_name(const std::string& path) { return path + ".partial"; }

bool OutFile::open(const std::string& path, const std::string& display_name) {
  close();
  // Clearing the names here means a later commit only closes a file opened with plain open.
  final_.clear();
  partial_.clear();
  stream_ = std::fopen(path.c_str(), "wb");
  if (!stream_) return false;
  // The class collects whole blocks itself, so stdio's own buffer would only copy them again.
  std::setvbuf(stream_, nullptr, _IONBF, 0);
  owned_ = true;
  name_ = display_name;
  return true;
}

bool OutFile::open_partial(const std::string& path, const std::string& display_name) {
  struct stat st {};
  // Only a path that exists and is not a regular file bypasses the temporary name. A stat failure,
  // such as a missing path, takes the partial route.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return open(path, display_name);
  const std::string temporary = partial_name(path);
  if (!open(temporary, display_name)) return false;
  // These are set only after the open succeeds, so a failed open leaves both names empty.
  final_ = path;
  partial_ = temporary;
  return true;
}

void OutFile::commit() {
  close();
  if (partial_.empty()) return;
  // On failure final_ and partial_ stay set, so partial_path still names the file left on disk.
  if (std::rename(partial_.c_str(), final_.c_str()) != 0)
    write_failed("cannot give " + name_ + " its name (from " + partial_ + ")");
  final_.clear();
  partial_.clear();
}

std::uintmax_t OutFile::partial_bytes() const {
  struct stat st {};
  if (partial_.empty() || ::stat(partial_.c_str(), &st) != 0) return 0;
  return static_cast<std::uintmax_t>(st.st_size);
}

void OutFile::attach(std::FILE* stream, bool flush_each_line) {
  close();
  stream_ = stream;
  // A borrowed stream is never closed here. Instead flush calls fflush on it after each write.
  owned_ = false;
  flush_each_line_ = flush_each_line;
  name_ = "standard output";
}

void OutFile::line(const Layout& layout, std::span<const Value> values) {
  scratch_.clear();
  layout.write(scratch_, values);
  append(scratch_);
  after_write();
}

void OutFile::text(std::string_view s) {
  append(s);
  *room(1) = '\n';
  ++used_;
  after_write();
}

void OutFile::make_room(std::size_t n) {
  flush();
  if (capacity_ >= n) return;
  // Any n up to kBlock + kSlack gets that capacity. A longer line, say 5 MiB, gets exactly n. The
  // flush above empties the buffer, so the old contents are not lost.
  const std::size_t capacity = n > kBlock + kSlack ? n : kBlock + kSlack;
  buf_.reset(new char[capacity]);  // uninitialised: untouched pages cost no memory
  capacity_ = capacity;
}

void OutFile::free(std::initializer_list<Value> items) {
  std::string& line = scratch_;
  line.clear();
  line.push_back(' ');
  bool first = true;
  for (const Value& v : items) {
    if (!first) line.push_back(' ');
    first = false;
    switch (v.kind) {
      case Value::Kind::Int: append_free_int(line, v.i); break;
      case Value::Kind::Real: append_free_real(line, v.f); break;
      case Value::Kind::Text: line.append(v.s); break;
    }
  }
  line.push_back('\n');
  append(line);
  after_write();
}

void OutFile::flush() {
  if (!stream_) {
    used_ = 0;  // not opened: what is written goes nowhere
    return;
  }
  if (used_ == 0) return;
  const std::size_t n = std::fwrite(buf_.get(), 1, used_, stream_);
  // Owned streams are unbuffered, so fwrite alone reaches the system. A borrowed stream also needs
  // fflush for its data to appear.
  const bool ok = n == used_ && (owned_ || std::fflush(stream_) == 0);
  used_ = 0;
  if (!ok) {
    const int error = errno;
    std::FILE* s = stream_;
    // The stream is detached before the throw so a later close does not write again. errno is
    // restored after fclose so the message gives the write's reason.
    stream_ = nullptr;
    if (owned_) std::fclose(s);
    errno = error;
    write_failed("cannot write " + name_);
  }
}

void OutFile::close() {
  if (!stream_) return;
  flush();
  if (owned_) {
    std::FILE* s = stream_;
    stream_ = nullptr;
    if (std::fclose(s) != 0) write_failed("cannot write " + name_);
  }
  stream_ = nullptr;
}

}  // namespace trajid
