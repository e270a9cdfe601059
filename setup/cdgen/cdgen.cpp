// The CD fixture generator: descriptions in, CD trees and manifests out.
#include "setup/cdgen/cdgen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "files/pfa.h"
#include "files/zformat.h"

namespace fs = std::filesystem;

namespace {

// Two lines: pfa_is_compressed reads the first line from its third byte on.
constexpr const char* HEADER_LINE = "#Zel/member\n#Zel/compressed\n";

// sink_write gets no string of its own, so cdgen_compress points this at its local result for one
// run and clears it afterwards. Two runs must therefore not overlap.
std::string* s_sink = nullptr;  // where the compressor's output goes

int sink_write(const void* bytes, int count, ZelFile* /*target*/) {
  s_sink->append(static_cast<const char*>(bytes), static_cast<size_t>(count));
  return count;
}

// True for the two fixed names and for names that end in "lib" with something before it; "lib"
// alone does not count. cdgen_installed uses the answer to decide on CR LF line ends.
bool text_product(const std::string& product) {
  const size_t n = product.size();
  return (n > 3 && product.compare(n - 3, 3, "lib") == 0) || product == "zelv_demos" ||
         product == "zelv_train";
}

// Splits a description line into words; "..." holds blanks and the escapes
// \n \r \t \\ \" \xHH. A word key="..." keeps its key.
bool split_words(const std::string& line, std::vector<std::string>* words, std::string* error) {
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isspace(static_cast<unsigned char>(line[i]))) i++;
    if (i >= line.size()) break;
    std::string word;
    // A word ends at the first blank outside quotes, and a quote may open in mid-word: text="a b"
    // gives the one word text=a b. An empty pair of quotes gives an empty word.
    while (i < line.size() && !isspace(static_cast<unsigned char>(line[i]))) {
      if (line[i] != '"') {
        word += line[i++];
        continue;
      }
      i++;
      while (i < line.size() && line[i] != '"') {
        char c = line[i++];
        if (c == '\\' && i < line.size()) {
          const char e = line[i++];
          switch (e) {
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'x': {
              // Both hex digits must still be on the line; \x41 gives 'A'.
              if (i + 2 > line.size()) {
                *error = "bad \\x escape";
                return false;
              }
              c = static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
              i += 2;
              break;
            }
            default: c = e;
          }
        }
        word += c;
      }
      // The inner loop stops at the closing quote or at the end of the line; reaching the end
      // means the quote was never closed.
      if (i >= line.size()) {
        *error = "unterminated quote";
        return false;
      }
      i++;
    }
    words->push_back(word);
  }
  return true;
}

// The rest of the line after the first word and one blank.
std::string rest_after_word(const std::string& line) {
  size_t i = line.find_first_not_of(" \t");
  // For a line of blanks i is already npos here, the search finds nothing and the result is empty.
  // Only one blank is dropped later, so further ones stay in the text.
  i = line.find_first_of(" \t", i);
  if (i == std::string::npos) return "";
  return line.substr(i + 1);
}

// Base 0 takes decimal, 0x hex and leading-zero octal: "010" is 8. The whole text must be a
// number, so "12a" is refused, though `out` has been written by then.
bool to_int(const std::string& text, long long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  *out = strtoll(text.c_str(), &end, 0);
  return end != nullptr && *end == '\0';
}

// Options key=value into a file's content and fields.
bool apply_options(const std::vector<std::string>& words, size_t from, CdGenFile* f,
                   std::string* error) {
  // Negative means not given. Both are kept until the loop ends, so seed and size may come in
  // either order.
  long long seed = -1, size = -1;
  for (size_t i = from; i < words.size(); i++) {
    const std::string& w = words[i];
    // A word without '=' is all key with an empty value, which is how a bare `missing` works.
    const size_t eq = w.find('=');
    const std::string key = w.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : w.substr(eq + 1);
    long long n = 0;
    if (key == "missing") {
      f->missing = true;
    } else if (key == "mode") {
      // The mode is read as octal: mode=644 is stored as 420, and index_line prints it as 644
      // again.
      f->mode = static_cast<int>(strtol(value.c_str(), nullptr, 8));
    } else if (key == "col14") {
      f->col14 = value;
    } else if (key == "rest") {
      f->rest = value;
    } else if (key == "text") {
      f->content = value;
    } else if (key == "seed" && to_int(value, &n)) {
      seed = n;
    } else if (key == "size" && to_int(value, &n) && n >= 0) {
      size = n;
    } else if (key == "store") {
      static const std::pair<const char*, CdGenStore> stores[] = {
          {"plain", CdGenStore::plain},     {"z", CdGenStore::z},
          {"header", CdGenStore::header},   {"corrupt", CdGenStore::corrupt},
          {"truncated", CdGenStore::truncated}};
      bool found = false;
      for (const auto& [name, store] : stores) {
        if (value == name) {
          f->store = store;
          found = true;
        }
      }
      if (!found) {
        *error = "unknown store " + value;
        return false;
      }
    } else {
      *error = "unknown option " + w;
      return false;
    }
  }
  // A size replaces the content even when text= was given, before or after it. Without a seed, or
  // with a negative one, seed 1 is used; a seed without a size changes nothing.
  if (size >= 0) f->content = cdgen_seeded(static_cast<uint32_t>(seed < 0 ? 1 : seed), static_cast<size_t>(size));
  return true;
}

// What the CD holds for a file.
std::string stored_bytes(const CdGenFile& f) {
  switch (f.store) {
    case CdGenStore::plain: return f.content;
    case CdGenStore::z: return cdgen_compress(f.content);
    case CdGenStore::header: return HEADER_LINE + cdgen_compress(f.content);
    case CdGenStore::corrupt: {
      std::string z = cdgen_compress(f.content);
      // Codes far beyond any assigned one make the member unreadable.
      for (size_t i = 3; i < z.size(); i++) z[i] = static_cast<char>(0xFF);
      // Very short members are lengthened, so that at least five bad bytes follow the first three,
      // which are left as the compressor wrote them.
      if (z.size() < 8) z.append(8, static_cast<char>(0xFF));
      return z;
    }
    case CdGenStore::truncated: {
      // Cut inside a code: the last group keeps one byte. Short contents
      // keep 9-bit codes (groups of 9 bytes) throughout.
      std::string z = cdgen_compress(f.content);
      const size_t groups = z.size() > 3 ? (z.size() - 3) / 9 : 0;
      // For 39 compressed bytes there are 4 groups, so the cut is at 3 + 18 + 1 = 22: the first
      // three bytes, two whole groups and one byte of the third.
      size_t cut = 3 + 9 * (groups / 2) + 1;
      if (cut >= z.size()) cut = 4;
      return z.substr(0, cut);
    }
  }
  return f.content;
}

bool write_file(const fs::path& path, const std::string& bytes, std::string* error) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the test flushes the buffer, so a late write error is seen too. A directory
  // that could not be made shows here as well, since the file then failed to open.
  out.close();
  if (!out) {
    *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

// One comma-separated index line. The fillers c3 to c19 carry their own column number, which shows
// the real ones: 12 is the destination, 13 the octal mode, 14 col14, 16 the counted size, 18 the
// installed size and 21 the rest.
std::string index_line(const CdGenFile& f, const std::string& installed) {
  char mode[16];
  snprintf(mode, sizeof mode, "%o", f.mode);
  std::ostringstream line;
  line << "kvxsh" << f.dirnum << "," << f.name;
  for (int i = 3; i <= 11; i++) line << ",c" << i;
  line << "," << f.dest << "," << mode << "," << f.col14 << ",c15," << cdgen_counted_size(f, installed)
       << ",c17," << installed.size() << ",c19,c20," << f.rest;
  return line.str();
}

// Always 16 digits with leading zeros; cdgen_read_manifest reads them back in base 16.
std::string hex64(uint64_t v) {
  char text[20];
  snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

}  // namespace

// The C++ standard fixes the output of mt19937, and each byte is the low 8 bits of one number, so
// a seed and size give the same content on each run.
std::string cdgen_seeded(uint32_t seed, size_t size) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random());
  // Every run holds 00 and 1F 9D, so that plain binaries show a cut copy.
  static const char marks[] = {'\0', '\x1f', '\x9d'};
  if (size < 3) return out;
  // The marks go in the middle, moved back when they would not fit: size 100 puts them at 50, size
  // 4 at 1 instead of 2. Sizes below 3 have none.
  const size_t at = std::min(size / 2, size - 3);
  for (size_t i = 0; i < 3; i++) out[at + i] = marks[i];
  return out;
}

std::string cdgen_compress(const std::string& bytes) {
  std::string out;
  s_sink = &out;
  ZelFile target;
  pfa_init_zel_file(&target);
  PfaZState* state = nullptr;
  pfa_z_compress_bytes(&target, &state, bytes.data(), static_cast<int>(bytes.size()), sink_write);
  if (state != nullptr) pfa_z_compress_end(&target, &state, sink_write);
  // Cleared only after the end step, which is given sink_write too and may still append.
  s_sink = nullptr;
  return out;
}

// The bytes expected after installation, from which index sizes and manifest hashes are made. For
// filezip media they are the stored bytes, with CR added for plain text files; for other media
// they are the unpacked content, behind the header lines if it was stored with them.
std::string cdgen_installed(const CdGenDesc& desc, const CdGenFile& f) {
  if (desc.media == "filezip") {
    const std::string stored = stored_bytes(f);
    const bool exe = f.dest.size() >= 4 && f.dest.compare(f.dest.size() - 4, 4, ".exe") == 0;
    if (!text_product(desc.product) || exe || f.store != CdGenStore::plain) return stored;
    std::string text;
    for (char c : stored) {
      // A CR goes before each newline, so "a\nb\n" grows from 4 bytes to 6.
      if (c == '\n') text += '\r';
      text += c;
    }
    return text;
  }
  if (f.store == CdGenStore::header) return HEADER_LINE + f.content;
  return f.content;
}

// The size without one byte per line, except that .exe destinations and compressed data count
// whole. "ab\ncd\n" is 6 bytes in 2 lines and gives 4; an empty file gives 0.
uint64_t cdgen_counted_size(const CdGenFile& f, const std::string& installed) {
  if (f.dest.find(".exe") != std::string::npos) return installed.size();
  // Compressed data anywhere at the start or behind header lines is counted whole.
  size_t pos = 0;
  uint64_t lines = 0;
  while (pos < installed.size()) {
    if (pos + 1 < installed.size() && installed[pos] == '\x1f' && installed[pos + 1] == '\x9d') {
      return installed.size();
    }
    lines++;
    const size_t end = installed.find('\n', pos);
    // A last line without a newline has been counted already, so "ab\ncd" gives 5 - 2 = 3. Each
    // counted line has at least one byte, so the subtraction cannot go below zero.
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return installed.size() - lines;
}

// Convention 1 keeps the path, 2 adds a version suffix, 3 turns it to upper case and 4 does both.
// "readme" becomes "readme.;1" under 2 and "README.;1" under 4.
std::string cdgen_cd_path(int convention, const std::string& rel) {
  std::string out = rel;
  if (convention >= 3) {
    for (char& c : out) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  }
  // A path that ends in a slash is a directory and gets no suffix, so callers convert the
  // directory and the name separately.
  if ((convention == 2 || convention == 4) && !out.empty() && out.back() != '/') {
    const size_t slash = out.rfind('/');
    // Only the part after the last slash is searched, so a dot in a directory name does not count.
    if (out.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) out += '.';
    out += ";1";
  }
  return out;
}

// Each byte is mixed in before the multiplication, which wraps at 64 bits, so the order of bytes
// matters. Changing a constant makes manifests already written disagree with new ones.
uint64_t cdgen_hash(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

bool cdgen_parse(const std::string& text, CdGenDesc* out, std::string* error) {
  *out = CdGenDesc();
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // Puts the line number before the reason. The first error ends the parse and leaves `out` filled
  // up to that line.
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    number++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> words;
    std::string why;
    if (!split_words(line, &words, &why)) return fail(why);
    if (words.empty() || words[0][0] == '#') continue;
    const std::string& key = words[0];
    long long n = 0;
    // A known key with the wrong number of words or a bad number matches no branch and ends in the
    // "cannot read" error at the bottom.
    if (key == "product" && words.size() == 2) {
      out->product = words[1];
    } else if (key == "media" && words.size() == 2) {
      out->media = words[1];
    } else if (key == "convention" && words.size() == 2 && to_int(words[1], &n) && n >= 1 && n <= 4) {
      out->convention = static_cast<int>(n);
    } else if (key == "noindex") {
      out->has_index = false;
    } else if (key == "noproducttype") {
      out->product_type = false;
    } else if (key == "crlfindex") {
      out->crlf_index = true;
    } else if (key == "top") {
      out->top_lines.push_back(rest_after_word(line));
    } else if (key == "section" && words.size() >= 2) {
      // The name is the rest of the line, so it may hold blanks. Following raw and file lines go
      // into the section opened last.
      out->sections.push_back({rest_after_word(line), {}});
    } else if (key == "raw") {
      if (out->sections.empty()) return fail("raw line outside a section");
      CdGenFile f;
      f.raw = true;
      // Taken from the line itself, so quotes and escapes stay as written; the split words only
      // choose the branch.
      f.raw_line = rest_after_word(line);
      out->sections.back().files.push_back(f);
    } else if (key == "file" && words.size() >= 4 && to_int(words[1], &n)) {
      if (out->sections.empty()) return fail("file outside a section");
      CdGenFile f;
      f.dirnum = static_cast<int>(n);
      f.name = words[2];
      f.dest = words[3];
      if (!apply_options(words, 4, &f, &why)) return fail(why);
      out->sections.back().files.push_back(f);
    } else if (key == "extra" && words.size() >= 2) {
      CdGenFile f;
      if (!apply_options(words, 2, &f, &why)) return fail(why);
      // Options are read into a temporary file record, of which only the content is kept.
      out->extras.push_back({words[1], f.content});
    } else if (key == "libindex" && words.size() == 2 && to_int(words[1], &n) && n >= 0) {
      out->lib_indexes.push_back(static_cast<int>(n));
    } else if (key == "tree" && words.size() == 3) {
      out->trees.emplace_back(words[1], words[2]);
    } else {
      return fail("cannot read \"" + line + "\"");
    }
  }
  return true;
}

std::vector<CdGenManifestRow> cdgen_manifest(const CdGenDesc& desc,
                                             const std::vector<std::string>& sections) {
  std::vector<CdGenManifestRow> rows;
  if (desc.media == "tarfile") return rows;  // nothing is written from those
  for (const CdGenSection& s : desc.sections) {
    // No names given means every section; otherwise a name matches whatever its case.
    bool chosen = sections.empty();
    for (const std::string& name : sections) {
      if (strcasecmp(name.c_str(), s.name.c_str()) == 0) chosen = true;
    }
    if (!chosen) continue;
    for (const CdGenFile& f : s.files) {
      // Raw lines have no file behind them, and missing files stand in the index only.
      if (f.raw || f.missing) continue;
      const std::string installed = cdgen_installed(desc, f);
      // Any write bit makes a row writable: 0644 & 0222 is 0200, while 0444 & 0222 is 0.
      rows.push_back({s.name, f.dest, cdgen_hash(installed), f.mode != 0 && (f.mode & 0222) != 0,
                      installed.size()});
    }
  }
  return rows;
}

// The CD is written beside its place and moved there when complete, so a
// failed run leaves no half-written CD under the name.
bool write_cd(const CdGenDesc& desc, const std::string& dir, std::string* error);

bool cdgen_write(const CdGenDesc& desc, const std::string& dir, std::string* error) {
  const std::string building = dir + ".new";
  std::error_code ec;
  // write_cd adds to a directory that exists, so remains of an interrupted run must go first.
  fs::remove_all(building, ec);
  // The old manifest goes before the build starts, so after a failed build the old CD stays, but
  // without a manifest.
  fs::remove(dir + ".manifest", ec);
  if (!write_cd(desc, building, error)) {
    fs::remove_all(building, ec);
    fs::remove(building + ".manifest", ec);
    return false;
  }
  // A rename does not replace a directory that has content, so the old tree is removed first. The
  // manifest is moved last, once the CD is in place.
  fs::remove_all(dir, ec);
  fs::rename(building, dir, ec);
  if (!ec) fs::rename(building + ".manifest", dir + ".manifest", ec);
  if (ec) {
    *error = "cannot move the CD to " + dir + ": " + ec.message();
    return false;
  }
  return true;
}

bool write_cd(const CdGenDesc& desc, const std::string& dir, std::string* error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    *error = "cannot make " + dir;
    return false;
  }
  const fs::path root(dir);
  const std::string eol = desc.crlf_index ? "\r\n" : "\n";
  std::string index;
  for (const std::string& line : desc.top_lines) index += line + eol;
  if (desc.product_type) index += "[Product_Type]" + eol + desc.product + eol + desc.media + eol;
  // Kept apart from `index` because the lib*.ndx files hold the sections alone, without the top
  // lines and the product type.
  std::string sections;
  for (const CdGenSection& s : desc.sections) {
    sections += "[" + s.name + "]" + eol;
    for (const CdGenFile& f : s.files) {
      if (f.raw) {
        sections += f.raw_line + eol;
        continue;
      }
      // Written before the test for missing, so a missing file is still listed with its sizes
      // though nothing is stored for it.
      sections += index_line(f, cdgen_installed(desc, f)) + eol;
      if (f.missing) continue;
      // With convention 4, directory number 3 and name a.txt this gives KVXSH3/A.TXT;1.
      const std::string rel = cdgen_cd_path(desc.convention, "kvxsh" + std::to_string(f.dirnum) + "/") +
                              cdgen_cd_path(desc.convention, f.name);
      if (!write_file(root / rel, stored_bytes(f), error)) return false;
    }
  }
  index += sections;
  const fs::path inst = root / cdgen_cd_path(desc.convention, "kvx_inst/");
  if (desc.has_index && !write_file(inst / cdgen_cd_path(desc.convention, "kvx.inf"), index, error)) {
    return false;
  }
  for (int release : desc.lib_indexes) {
    const std::string name = "lib" + std::to_string(release) + ".ndx";
    if (!write_file(inst / cdgen_cd_path(desc.convention, name), sections, error)) return false;
  }
  for (const CdGenExtra& e : desc.extras) {
    const size_t slash = e.path.rfind('/');
    // The directory part keeps its slash, so cdgen_cd_path gives it no version suffix. Extras
    // appear in neither the index nor the manifest.
    const std::string d = slash == std::string::npos ? "" : e.path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? e.path : e.path.substr(slash + 1);
    if (!write_file(root / (cdgen_cd_path(desc.convention, d) + cdgen_cd_path(desc.convention, name)),
                    e.content, error)) {
      return false;
    }
  }
  for (const auto& [source, target] : desc.trees) {
    const fs::path to = root / target;
    fs::create_directories(to, ec);
    // Trees are copied last and under their own names, whatever the convention; a file with the
    // same path as a generated one replaces it.
    fs::copy(source, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
      *error = "cannot copy " + source + ": " + ec.message();
      return false;
    }
  }
  std::string manifest;
  for (const CdGenManifestRow& r : cdgen_manifest(desc)) {
    manifest += r.section + "\t" + r.dest + "\t" + hex64(r.hash) + "\t" + (r.writable ? "w" : "r") +
                "\t" + std::to_string(r.size) + "\n";
  }
  // The manifest lies beside the CD directory, not in it, so cdgen_write has to move it
  // separately.
  return write_file(dir + ".manifest", manifest, error);
}

bool cdgen_read_manifest(const std::string& path, std::vector<CdGenManifestRow>* rows) {
  std::ifstream in(path);
  if (!in) return false;
  rows->clear();
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    CdGenManifestRow r;
    std::string hash, w, size;
    if (!std::getline(fields, r.section, '\t') || !std::getline(fields, r.dest, '\t') ||
        !std::getline(fields, hash, '\t') || !std::getline(fields, w, '\t') ||
        !std::getline(fields, size, '\t')) {
      // A line with fewer than five tab-separated fields ends the reading; rows taken before it
      // remain in `rows`.
      return false;
    }
    r.hash = std::stoull(hash, nullptr, 16);
    r.writable = w == "w";
    r.size = std::stoull(size);
    rows->push_back(r);
  }
  return true;
}
