// The message compiler: turns text message files into the compiled form
// that the catalogue loads as stored, and writes the index "mstg.ndx" that
// names each file with its range.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "messages/msgcat.h"

// One compiled file as the index names it.
struct MstgIndexLine {
  std::string name;  // plain file name, searched along the message paths
  int32_t first;
  int32_t last;
};

// Writes the loaded descriptor (table and text) in the compiled form to
// `target` (a native path); the file appears whole or not at all.
// 1 written, 0 failed (`error` says why).
int mstg_write_compiled(const MstgFileDesc* desc, const char* target, std::string* error);
// Loads the text message file `source` and writes it compiled to `target`;
// `line` gets the range. 1 done, 0 failed (`error` says why).
int mstg_compile_file(const char* source, const char* target, MstgIndexLine* line,
                      std::string* error);
// Writes the index, one "name first last" line per file, whole or not at all.
int mstg_write_index(const std::vector<MstgIndexLine>& lines, const char* target,
                     std::string* error);
