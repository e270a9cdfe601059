// Small pieces shared by the tests of wide-name files: ASCII text in wide
// form and back, what a stream or a file holds, and a directory's names.
#pragma once
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/wtext.h"

// ASCII text in wide form, for cases and arguments.
inline std::u16string W(const std::string& text) {
  std::u16string out;
  for (char c : text) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

// Wide text back in narrow form for messages; anything beyond ASCII is '?'.
inline std::string N(const ZelWchar* text) {
  if (text == nullptr) return "(null)";
  std::string out;
  for (; *text != 0; text++) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

// Everything left in `stream`, which is closed.
inline std::string read_stream(FILE* stream) {
  if (stream == nullptr) return "(not open)";
  std::string text;
  for (int c = fgetc(stream); c != EOF; c = fgetc(stream)) text += static_cast<char>(c);
  fclose(stream);
  return text;
}

// What the file at `path` holds.
inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names in the directory `dir`, sorted.
inline std::vector<std::string> sorted_names(const std::filesystem::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    found.push_back(entry.path().filename().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}
