// The CD fixture generator: writes a product CD (kvx_inst/kvx.inf, the
// numbered kvxsh directories, volume trees and other files) from a small
// text description or a description built in code, in any of the four
// name conventions, with a manifest of the correct installation beside it.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// How a file is stored: as it is, as a .Z member, as a member behind two
// "#Zel/" header lines, as a member with unreadable codes, or as a member
// cut inside a code (give it a short content, up to 200 bytes).
enum class CdGenStore { plain, z, header, corrupt, truncated };

struct CdGenFile {
  int dirnum = 1;
  std::string name;     // inside kvxsh<dirnum>
  std::string dest;     // relative to the load point
  int mode = 0;         // octal as written in the index
  std::string col14 = "x";
  std::string rest = "-";
  std::string content;  // the installed bytes (before any CR LF conversion)
  CdGenStore store = CdGenStore::plain;
  bool missing = false;  // listed in the index, absent from the CD
  bool raw = false;      // `raw_line` goes into the index unchanged
  std::string raw_line;
};

struct CdGenSection {
  std::string name;
  std::vector<CdGenFile> files;
};

// A file outside the index: volume trees, library index files.
struct CdGenExtra {
  std::string path;  // relative to the CD root
  std::string content;
};

struct CdGenDesc {
  std::string product = "zelvantel";
  std::string media = "file";
  int convention = 1;
  bool has_index = true;
  bool product_type = true;  // write the [Product_Type] section first
  bool crlf_index = false;   // index lines end with CR LF
  std::vector<std::string> top_lines;  // raw lines before the first section
  std::vector<CdGenSection> sections;
  std::vector<CdGenExtra> extras;
  // Library index files kvx_inst/lib<N>.ndx: each holds the index's
  // sections (no Product_Type) for release N.
  std::vector<int> lib_indexes;
  // Native directories copied into the CD whole: (native source, CD path).
  std::vector<std::pair<std::string, std::string>> trees;
};

// One file of the correct installation.
struct CdGenManifestRow {
  std::string section;
  std::string dest;
  uint64_t hash = 0;
  bool writable = false;
  uint64_t size = 0;
};

// Parses a description; false with a message naming the line.
bool cdgen_parse(const std::string& text, CdGenDesc* out, std::string* error);
// Writes the CD into `dir` (made when missing, emptied first) and the
// manifest into `dir` + ".manifest"; false with a message.
bool cdgen_write(const CdGenDesc& desc, const std::string& dir, std::string* error);

// Seeded bytes; each run of them holds 00 and 1F 9D.
std::string cdgen_seeded(uint32_t seed, size_t size);
// The .Z form of `bytes`, made by the system's compressor.
std::string cdgen_compress(const std::string& bytes);
// The bytes a correct installation of the file holds, and the sizes the
// index gives (column 18: installed bytes; column 16: what the installed
// file's counted size is).
std::string cdgen_installed(const CdGenDesc& desc, const CdGenFile& file);
uint64_t cdgen_counted_size(const CdGenFile& file, const std::string& installed);
// The name of a CD path in the description's convention.
std::string cdgen_cd_path(int convention, const std::string& rel);
uint64_t cdgen_hash(const std::string& bytes);
// The manifest rows of the given sections (all when empty), in index order.
std::vector<CdGenManifestRow> cdgen_manifest(const CdGenDesc& desc,
                                             const std::vector<std::string>& sections = {});
// Reads a manifest file written by cdgen_write.
bool cdgen_read_manifest(const std::string& path, std::vector<CdGenManifestRow>* rows);
