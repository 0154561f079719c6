#pragma once
// The run's files have fixed relative paths written with "\" separators, on a platform
// where letter case in names does not matter. They are mapped onto this file system
// one component at a time.
#include <string>
#include <string_view>

namespace trajid {

// "..\a\b\name" becomes "../a/b/name" relative to the working directory. Each directory
// component is matched against the entries of its parent: an exact match wins, then a
// single match that differs only in letter case, otherwise the name as written. The last
// component is matched the same way when match_name is set (files to be read); files to
// be created keep the name as written. A non-empty base stands for the working directory:
// the result then starts with it.
std::string resolve_run_path(std::string_view spelled, bool match_name, const std::string& base = {});

// A name (or any text from outside) as a message shows it: a control character or DEL
// becomes \n, \r, \t or \xNN, so that a file name with a newline cannot break a message
// or the console's lines into two. Other bytes are kept as they are.
std::string printable_name(std::string_view name);

}  // namespace trajid
