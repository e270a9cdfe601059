// The CD's description and index: reading kvx_inst/kvx.inf into sections of
// file lines, the four forms of CD file names, section sizes, the
// documentation-volume files and the CD look-ups of the installation state.
#include "setup/zscdidx.h"
#include "setup/zsfile.h"

#include <cctype>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "files/pfaopen.h"
#include "files/pfaops.h"
#include "foundation/getmem.h"
#include "foundation/print.h"
#include "foundation/strutil.h"
#include "foundation/xarray.h"
#include "platform/base.h"
#include "platform/files.h"
#include "setup/zsmain.h"
#include "setup/zstables.h"

namespace {

// Finds out how names are spelled on the CD, loads its index into sections of file lines and
// answers what the disc holds and how large it is. zs_detect_cdcnv comes first: it stores the
// spelling that opened as 1 to 4 in s_cdcnv, and get_pfa_cdfilename_low builds no name while that
// is unset. zs_read_cdindex then fills s_sections, which the section look-ups and size sums walk.
// The documentation-volume readers leave the index aside and open small files beside it through
// the same name builder.
int s_cdcnv = 0;
CdSection* s_sections = nullptr;  // the index; never freed during a run

constexpr const char* INDEX_PATH = "kvx_inst/kvx.inf";
constexpr int READ_BLOCK = 65536;

// Passes ZS_PATH_SIZE whatever the real size of `out` is, so a buffer given here must hold that
// many chars.
void set(char* out, const char* text) { zs_copy_text(out, ZS_PATH_SIZE, text); }

// The format must take a string first and a long second. A format with just %s is fine, as the
// surplus argument is ignored.
void trace_line(const char* format, const char* a, long b = 0) {
  char line[2 * ZS_PATH_SIZE + 128];
  snprintf(line, sizeof line, format, a, b);
  zs_trace(line);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Cuts the text to ZS_PATH_SIZE - 1 chars. The cast to unsigned char is needed because tolower is
// undefined for negative values, which chars above 127 can be.
void to_lower(const char* in, char* out) {
  size_t i = 0;
  for (; in[i] != '\0' && i + 1 < ZS_PATH_SIZE; i++) {
    out[i] = static_cast<char>(tolower(static_cast<unsigned char>(in[i])));
  }
  out[i] = '\0';
}

// Same limit and same cast as to_lower.
void to_upper(const char* in, char* out) {
  size_t i = 0;
  for (; in[i] != '\0' && i + 1 < ZS_PATH_SIZE; i++) {
    out[i] = static_cast<char>(toupper(static_cast<unsigned char>(in[i])));
  }
  out[i] = '\0';
}

// The whole content of an open record.
bool read_all(ZelFile* rec, std::string* out) {
  out->clear();
  std::string block(READ_BLOCK, '\0');
  for (;;) {
    int got = 0;
    const int status = pfa_read(rec, READ_BLOCK, &got, block.data());
    // The bytes are taken before the status is looked at, so data that arrives together with the
    // end status is kept. After a failure `out` holds what was read up to then.
    if (got > 0) out->append(block.data(), static_cast<size_t>(got));
    if (status == PFA_E_QUIT) return true;
    if (status != PFA_E_NO_ERROR) return false;
  }
}

// Reads a CD file named by `rec` whole; false when it cannot be opened.
bool read_cd_file(ZelFile* rec, std::string* out) {
  if (pfa_fopen(rec, 0, "rb") != PFA_E_NO_ERROR) return false;
  const bool ok = read_all(rec, out);
  // Closed whether the read succeeded or not, so a failure leaves no open record behind.
  pfa_close(rec);
  return ok;
}

// The next line of `text` from `*pos` without its line end (LF, or CR LF);
// false at the end. An unterminated last line is a line too.
bool next_line(const std::string& text, size_t* pos, std::string_view* line) {
  // The line is a view into `text`, which must stay alive and unchanged while the line is used.
  // "a\r\nb" gives "a" and moves *pos to 3, then gives "b" and moves it to 4, and the third call
  // returns false.
  if (*pos >= text.size()) return false;
  size_t end = text.find('\n', *pos);
  const size_t next = end == std::string::npos ? text.size() : end + 1;
  if (end == std::string::npos) end = text.size();
  // The test against *pos keeps an empty line from looking at the char before its own start.
  if (end > *pos && text[end - 1] == '\r') end--;
  *line = std::string_view(text).substr(*pos, end - *pos);
  *pos = next;
  return true;
}

// The copy comes from getmem and belongs to the caller; free_entry releases it for index entries.
// An empty field gives an allocated empty string, not NULL.
char* dup_text(std::string_view text) {
  char* out = static_cast<char*>(getmem(static_cast<int32_t>(text.size() + 1)));
  memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

// Skips blanks, takes one optional sign and reads digits up to the first other char, so " -42x"
// gives -42. A field without digits gives 0.
int64_t parse_decimal(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) i++;
  bool minus = false;
  if (i < field.size() && (field[i] == '-' || field[i] == '+')) minus = field[i++] == '-';
  int64_t value = 0;
  for (; i < field.size() && isdigit(static_cast<unsigned char>(field[i])); i++) {
    // The leading digits read so far are kept, not a maximum: twenty nines come out as eighteen
    // nines.
    if (value > (INT64_MAX - 9) / 10) break;  // no overflow on absurd digits
    value = value * 10 + (field[i] - '0');
  }
  return minus ? -value : value;
}

// Reads up to the first char that is not an octal digit, without accepting a sign: "755" gives
// 7*64 + 5*8 + 5 = 493, and an empty field gives 0.
int32_t parse_octal(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) i++;
  int32_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; i++) {
    // Past this bound the digits are dropped. The largest value that still gets another digit ends
    // as 16777215, well inside int32_t.
    if (value > 07777777) break;
    value = value * 8 + (field[i] - '0');
  }
  return value;
}

// The header's name when the line is a section header ("[" first, a "]"
// somewhere); false otherwise.
bool header_name(std::string_view line, std::string_view* name) {
  // The name ends at the first "]" and text after it is ignored, so "[ab] x" gives "ab". "[]" is a
  // header too, with an empty name.
  if (line.empty() || line[0] != '[') return false;
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return false;
  *name = line.substr(1, close - 1);
  return true;
}

void append_name(ZsName** list, const char* name) {
  ZsName item = {};
  set(item, name);
  xar_alloc_or_append(list, 1, sizeof(ZsName), 4, item);
}

// The array stays allocated with length 0, and a NULL list stays NULL. A caller whose search finds
// nothing can therefore still hold NULL.
void empty_list(ZsName** list) {
  if (*list != nullptr) XAR_RESIZE(list, 0);
}

// Tests the pointer to the section's entry array, not how many entries it has.
bool has_section(const char* name) { return zs_find_cdsection(name) != nullptr; }

// The relative part of `path` below the CD root, with '/' separators;
// false when the path does not lie under the root.
bool relative_to_root(const char* root, const char* path, std::string* rel) {
  std::string full = path;
  // A drive letter or a leading separator makes the path absolute; any other path is taken from
  // the current directory.
  const bool absolute = (full.size() > 1 && full[1] == ':') || (!full.empty() && is_separator(full[0]));
  if (!absolute) {
    char cwd[ZS_PATH_SIZE] = "";
    ZelFile* current = pfa_get_current_dir();
    if (current == nullptr || pfa_get_os_dir(current, cwd) != PFA_E_NO_ERROR) return false;
    // No separator is put between the two, so the directory text has to end in one already.
    full = std::string(cwd) + full;
  }
  std::string base = root;
  for (char& c : base) c = c == '/' ? '\\' : c;
  for (char& c : full) c = c == '/' ? '\\' : c;
  // The closing backslash makes the prefix match stop at a directory boundary: root "D:\cd"
  // becomes "D:\cd\", which does not match "D:\cdrom\x".
  if (base.empty() || base.back() != '\\') base += '\\';
  // A path shorter than the root can still be the root itself without its closing backslash. It
  // then gives an empty relative part and counts as found.
  if (full.size() < base.size()) {
    if (full + "\\" != base) return false;
    rel->clear();
    return true;
  }
  // Case is ignored for the root, while the part below it keeps its own: root "D:\cd" and path
  // "d:/CD/kvx_inst/kvx.inf" give "kvx_inst/kvx.inf".
  if (strncasecmp(full.c_str(), base.c_str(), base.size()) != 0) return false;
  *rel = full.substr(base.size());
  for (char& c : *rel) c = c == '\\' ? '/' : c;
  return true;
}

// Opens the name for reading through the platform; true when it opens.
bool opens(const std::string& name) {
  // Tries the name exactly as spelled, with no conversion by s_cdcnv, because zs_detect_cdcnv
  // calls this to find that value.
  FILE* f = win_fopen(name.c_str(), "rb");
  if (f == nullptr) return false;
  fclose(f);
  return true;
}

void volume_path(const char* volume, const char* lang, const char* ext, std::string* dir,
                 std::string* file) {
  char name[ZS_PATH_SIZE];
  set(name, volume);
  const size_t n = strlen(name);
  // Volumes in a section list carry a closing '/', which must go before the extension is added:
  // "guide/" with ".vol" gives "guide.vol".
  if (n > 0 && name[n - 1] == '/') name[n - 1] = '\0';
  char low[ZS_PATH_SIZE];
  to_lower(lang, low);
  // For this product the volume files lie directly under the language in html/; for others the
  // product's own directory comes between volumes/ and the language.
  if (strcmp(zs_get_prodname(), "kvxhelp") == 0) {
    *dir = std::string("html/") + low;
  } else {
    char vdir[ZS_PATH_SIZE] = "";
    zs_get_prodvdir(vdir);
    *dir = std::string("volumes/") + vdir + "/" + low;
  }
  *file = std::string(name) + ext;
}

// False covers a missing file as well as a failed read; the callers turn both into a default title
// or a size of 0.
bool volume_text(const char* volume, const char* lang, const char* ext, std::string* text) {
  std::string dir, file;
  volume_path(volume, lang, ext, &dir, &file);
  ZsFileRec f;
  if (f.rec == nullptr) return false;
  if (!get_pfa_cdfilename_low(f.rec, zs_get_cdinfo()->root, dir.c_str(), file.c_str())) return false;
  return read_cd_file(f.rec, text);
}

// These four texts are what zs_parse_cdidx_line allocates with dup_text. A new text field in
// CdIndexEntry needs its release here.
void free_entry(CdIndexEntry* e) {
  rlsmem_and_null(&e->name);
  rlsmem_and_null(&e->dest);
  rlsmem_and_null(&e->rest);
  rlsmem_and_null(&e->col14);
}

// Empties the index, releasing what its entries own.
void free_sections() {
  // Works from the inside out: the texts of the entries, then each entry array, then the section
  // count. The outer array is kept at length 0, so s_sections stays usable for the next read.
  const int32_t n = XAR_COUNT(&s_sections);
  for (int32_t i = 0; i < n; i++) {
    CdIndexEntry* entries = s_sections[i].entries;
    const int32_t m = XAR_COUNT(&entries);
    for (int32_t j = 0; j < m; j++) free_entry(&entries[j]);
    XAR_FREE(&s_sections[i].entries);
  }
  XAR_RESIZE(&s_sections, 0);
}

}  // namespace

// Takes the value unchecked. 1 is lower case, 2 lower case with ";1", 3 upper case, 4 upper case
// with ";1"; get_pfa_cdfilename_low refuses other values.
void zs_set_cdcnv(int cnv) { s_cdcnv = cnv; }
int zs_get_cdcnv() { return s_cdcnv; }

int zs_read_cd_description(char* prodname, char* media) {
  CdInfo* cd = zs_get_cdinfo();
  // Must come before the product type is read, since opening the index by name needs the detected
  // form. When no form opens, neither output is touched.
  if (!zs_detect_cdcnv(cd->root, INDEX_PATH)) return 0;
  char name[ZS_PATH_SIZE] = "";
  // The result is not looked at: an index without the header gives an empty product name, and the
  // media kind stays as it was in the shared CdInfo.
  zs_read_product_type(cd->idxpath, name);
  set(prodname, name);
  set(media, cd->media);
  zs_set_copyroot();
  return 1;
}

// The two lines after [Product_Type] are the product name and the media kind; the second goes
// straight into the shared CdInfo. 0 means that the file could not be read. An index without the
// header gives 1 and leaves both values alone.
int zs_read_product_type(const char* path, char* prodname) {
  ZsFileRec f;
  std::string text;
  if (f.rec == nullptr || !get_pfa_cdfilename(f.rec, path, 0) || !read_cd_file(f.rec, &text)) {
    return 0;
  }
  size_t pos = 0;
  std::string_view line, name;
  while (next_line(text, &pos, &line)) {
    if (!header_name(line, &name) || name != "Product_Type") continue;
    // Only the line ends go: a CR LF index gives the same names.
    std::string_view product, kind;
    if (next_line(text, &pos, &product)) set(prodname, std::string(product).c_str());
    if (next_line(text, &pos, &kind)) set(zs_get_cdinfo()->media, std::string(kind).c_str());
    return 1;
  }
  return 1;
}

int zs_get_util_prodname(const char* loadpoint, char* prodname) {
  char pdm[ZS_PATH_SIZE];
  // A pdm directory below the load point decides between the two names.
  const bool has_pdm = zs_join_path(loadpoint, "pdm/", pdm) && zs_access(pdm, 0);
  set(prodname, has_pdm ? "zelpdm" : "zelvantel");
  // Looked up last, so a value in the environment wins over what the load point suggests.
  const char* forced = win_getenv("ZELSETUP_PRODNAME");
  if (forced != nullptr) set(prodname, forced);
  return 1;
}

int zs_set_copyroot() {
  CdInfo* cd = zs_get_cdinfo();
  set(cd->copyroot, cd->root);
  return 1;
}

int zs_read_cdindex() {
  CdInfo* cd = zs_get_cdinfo();
  // Emptied first: an unreadable index leaves no sections of an earlier one.
  if (s_sections != nullptr) free_sections();
  else s_sections = static_cast<CdSection*>(xar_alloc(0, sizeof(CdSection), 4));
  // Set before the file is opened, so that after a failed read cd->sections points at the emptied
  // array.
  cd->sections = s_sections;
  ZsFileRec f;
  std::string text;
  if (f.rec == nullptr || !get_pfa_cdfilename(f.rec, cd->idxpath, 0) ||
      !read_cd_file(f.rec, &text)) {
    trace_line("ERROR:  Could not open CD index file %s.\n", cd->idxpath);
    return 0;
  }
  // The section that receives the file lines, NULL until the first header that makes one.
  CdSection* open = nullptr;
  size_t pos = 0;
  long number = 0;
  std::string_view line, name;
  while (next_line(text, &pos, &line)) {
    number++;
    if (header_name(line, &name)) {
      // This header makes no section and leaves `open` as it is. When it comes first, the lines
      // below it are passed over because `open` is still NULL.
      if (name == "Product_Type") continue;
      CdSection section = {};
      set(section.name, std::string(name).c_str());
      section.entries = static_cast<CdIndexEntry*>(xar_alloc(0, sizeof(CdIndexEntry), 4));
      XAR_APPEND(&s_sections, 1, &section);
      // Taken anew after each append, because growing the array can move it and leave an earlier
      // address invalid.
      open = &s_sections[XAR_COUNT(&s_sections) - 1];
      continue;
    }
    if (line.empty() || open == nullptr) continue;
    CdIndexEntry entry = {};
    // A short line is reported with its number and skipped; the lines after it are still read.
    if (!zs_parse_cdidx_line(std::string(line).c_str(), &entry)) {
      trace_line("ERROR:  zs_read_cdindex() - too few fields in %s, line %ld\n", cd->idxpath,
                 number);
      continue;
    }
    // The structure is copied as it stands, so the array now owns the texts the parser allocated
    // and `entry` must not release them.
    XAR_APPEND(&open->entries, 1, &entry);
  }
  // Set again because the appends may have moved the array since the first assignment.
  cd->sections = s_sections;
  return 1;
}

int zs_parse_cdidx_line(const char* line, CdIndexEntry* entry) {
  if (line == nullptr || entry == nullptr) return 0;
  std::string_view text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  std::string_view fields[ZS_CDIDX_FIELDS];
  size_t start = 0;
  // Looks for 20 commas and returns before anything is allocated when one is missing. The last
  // field takes the rest of the line, further commas included. Fields count from 0, so column 12
  // is fields[11] and column 21 is fields[20].
  for (int i = 0; i < ZS_CDIDX_FIELDS - 1; i++) {
    const size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) return 0;
    fields[i] = text.substr(start, comma - start);
    start = comma + 1;
  }
  fields[ZS_CDIDX_FIELDS - 1] = text.substr(start);
  *entry = {};
  // zs_skip_to_digit needs a terminated string, which a view into the middle of the line is not.
  const std::string first(fields[0]);
  // The letters before the number are passed over: "kvxsh12" gives 12, and a field without digits
  // gives 0.
  entry->dirnum = static_cast<int32_t>(parse_decimal(zs_skip_to_digit(first.c_str())));
  entry->name = dup_text(fields[1]);
  entry->dest = dup_text(fields[11]);
  entry->mode = parse_octal(fields[12]);
  entry->col14 = dup_text(fields[13]);
  entry->size = parse_decimal(fields[15]);
  entry->size2 = parse_decimal(fields[17]);
  entry->rest = dup_text(fields[20]);
  return 1;
}

// Without a digit the result points at the closing null, which parse_decimal reads as 0.
const char* zs_skip_to_digit(const char* text) {
  while (*text != '\0' && !isdigit(static_cast<unsigned char>(*text))) text++;
  return text;
}

// Compares without regard to case, and the first of two sections with the same name wins. The
// array still belongs to the index: the next zs_read_cdindex frees it, so do not keep or free the
// pointer.
CdIndexEntry* zs_find_cdsection(const char* name) {
  if (name == nullptr || s_sections == nullptr) return nullptr;
  const int32_t n = XAR_COUNT(&s_sections);
  for (int32_t i = 0; i < n; i++) {
    if (strcasecmp(s_sections[i].name, name) == 0) return s_sections[i].entries;
  }
  return nullptr;
}

CdSection* zs_get_cdsections() { return s_sections; }

int zs_detect_cdcnv(const char* root, const char* relpath) {
  if (root == nullptr || relpath == nullptr) return 0;
  std::string base = root;
  for (char& c : base) c = c == '/' ? '\\' : c;
  if (base.empty() || base.back() != '\\') base += '\\';
  char rel[ZS_PATH_SIZE];
  set(rel, relpath);
  for (char* p = rel; *p != '\0'; p++) *p = *p == '/' ? '\\' : *p;
  char low[ZS_PATH_SIZE], up[ZS_PATH_SIZE];
  to_lower(rel, low);
  to_upper(rel, up);
  // Root "D:" and "kvx_inst/kvx.inf" give "D:\kvx_inst\kvx.inf", the same with ";1", then
  // "D:\KVX_INST\KVX.INF" and that with ";1". The root keeps its own case.
  const std::string forms[4] = {base + low, base + low + ";1", base + up, base + up + ";1"};
  // The place in the array plus one is the stored form, so the order of the four must not change.
  // Where the file system ignores case, the lower-case name opens first and an upper-case disc
  // also counts as form 1.
  for (int i = 0; i < 4; i++) {
    if (opens(forms[i])) {
      zs_set_cdcnv(i + 1);
      return 1;
    }
  }
  // The form found by an earlier call stays in force.
  return 0;
}

int get_pfa_cdfilename(ZelFile* out, const char* path, int is_dir) {
  if (out == nullptr || path == nullptr) return 0;
  std::string rel;
  if (!relative_to_root(zs_get_cdinfo()->root, path, &rel)) return 0;
  while (!rel.empty() && rel.back() == '/') rel.pop_back();
  std::string dir, file;
  if (is_dir) {
    // With is_dir the whole relative path is the directory and the file part stays empty.
    dir = rel;
  } else {
    const size_t slash = rel.rfind('/');
    dir = slash == std::string::npos ? "" : rel.substr(0, slash);
    file = slash == std::string::npos ? rel : rel.substr(slash + 1);
    // A name without a dot gets one at its end, so "README" becomes "README.;1" in the versioned
    // forms. The plain forms drop the dot again in get_pfa_cdfilename_low.
    if (file.find('.') == std::string::npos) file += '.';
  }
  return get_pfa_cdfilename_low(out, zs_get_cdinfo()->root, dir.c_str(), file.c_str());
}

int get_pfa_cdfilename_low(ZelFile* out, const char* root, const char* reldir, const char* file) {
  if (out == nullptr || root == nullptr || reldir == nullptr || file == nullptr) return 0;
  const int cnv = s_cdcnv;
  if (cnv < 1 || cnv > 4) {
    zel_printf("get_pfa_cdfilename_low:  unknown cnv type\n");
    return 0;
  }
  char dir[ZS_PATH_SIZE], name[ZS_PATH_SIZE];
  // Forms 3 and 4 are folded to upper case here. Forms 1 and 2 use the caller's spelling as it is,
  // so callers pass lower-case names.
  if (cnv >= 3) {
    to_upper(reldir, dir);
    to_upper(file, name);
  } else {
    set(dir, reldir);
    set(name, file);
  }
  const bool versioned = cnv == 2 || cnv == 4;
  std::string rel = dir;
  if (!rel.empty() && rel.back() != '/') rel += '/';
  std::string n = name;
  // A name's own directories go into the directory part.
  const size_t slash = n.rfind('/');
  if (slash != std::string::npos) {
    rel += n.substr(0, slash + 1);
    n = n.substr(slash + 1);
  }
  if (!versioned && !n.empty() && n.back() == '.') n.pop_back();  // Windows drops a trailing dot
  // For a directory, or a name with a version, the record first gets the directory alone.
  if (versioned || n.empty()) {
    char joined[ZS_PATH_SIZE];
    if (!zs_join_path(root, rel.c_str(), joined)) return 0;
    const size_t len = strlen(joined);
    // The closing backslash marks the last part as a directory. The length test leaves room for it
    // and the closing null.
    if (len > 0 && !is_separator(joined[len - 1]) && len + 1 < ZS_PATH_SIZE) strcat(joined, "\\");
    if (pfa_set_full_name(out, joined) != PFA_E_NO_ERROR) return 0;
    if (n.empty()) return 1;
    // The version stays part of the name: an ISO 9660 name always holds a
    // dot before it.
    if (n.find('.') == std::string::npos) n += '.';
    n += ";1";
    // The complete text goes in as the name and the extension is cleared: "kvx.inf" is stored as
    // name "kvx.inf;1" with an empty extension.
    return pfa_set_name(out, n.c_str()) == PFA_E_NO_ERROR && pfa_set_ext(out, "") == PFA_E_NO_ERROR
               ? 1
               : 0;
  }
  char joined[ZS_PATH_SIZE];
  if (!zs_join_path(root, (rel + n).c_str(), joined)) return 0;
  return pfa_set_full_name(out, joined) == PFA_E_NO_ERROR ? 1 : 0;
}

// Unlike get_pfa_cdfilename_low, this folds to lower case for forms 1 and 2: "Kvx.inf" gives
// "kvx.inf;1" in form 2. With no known form the name is traced and copied unchanged.
void zs_cdname_convert(const char* name, char* out) {
  char text[ZS_PATH_SIZE];
  switch (s_cdcnv) {
    case 1: to_lower(name, out); break;
    case 2: to_lower(name, text); set(out, (std::string(text) + ";1").c_str()); break;
    case 3: to_upper(name, out); break;
    case 4: to_upper(name, text); set(out, (std::string(text) + ";1").c_str()); break;
    default:
      // The empty string feeds the %s that trace_line always fills first, so the number lands in
      // %ld.
      trace_line("ERROR:  unknown cnv type %s%ld\n", "", s_cdcnv);
      set(out, name);
  }
}

int zs_cdfile_exists(const char* path, int is_dir) {
  ZsFileRec f;
  if (f.rec == nullptr || !get_pfa_cdfilename(f.rec, path, is_dir)) return 0;
  return pfa_access(f.rec, 0) ? 1 : 0;
}

// Adds up column 18 of the section's files. An unknown section is traced and gives 0, the same
// result as an empty one.
int64_t zs_get_sectsize_fromidx(const char* section, int64_t block) {
  CdIndexEntry* entries = zs_find_cdsection(section);
  if (entries == nullptr) {
    trace_line("ERROR:  zs_get_sectsize_fromidx() - %s not found\n", section != nullptr ? section : "");
    return 0;
  }
  int64_t total = 0;
  const int32_t n = XAR_COUNT(&entries);
  for (int32_t i = 0; i < n; i++) {
    const int64_t size = entries[i].size2 > 0 ? entries[i].size2 : 0;
    // Each file is rounded up to whole blocks by itself: with 2048-byte blocks, 1 byte counts
    // 2048, 4097 bytes count 6144 and 0 stays 0. A block of 0 or less adds the plain sizes.
    total += block > 0 ? (size + block - 1) / block * block : size;
  }
  return total;
}

int64_t zs_get_sectsize(const char* section, const char* lang, int64_t block) {
  const size_t n = section != nullptr ? strlen(section) : 0;
  // A closing '/' marks a documentation volume, whose size comes from its own file and is not
  // rounded to blocks.
  if (n > 0 && section[n - 1] == '/') return zs_get_volsize(section, lang);
  return zs_get_sectsize_fromidx(section, block);
}

int64_t zs_get_sectlist_size(int action_type, ZsName* sections, ZsName* langs, int64_t block) {
  if (sections == nullptr) return 0;
  int64_t total = 0;
  const int32_t n = XAR_COUNT(&sections);
  const bool docs = action_type == 16 || action_type == 62;
  const int32_t nl = langs != nullptr ? XAR_COUNT(&langs) : 0;
  for (int32_t i = 0; i < n; i++) {
    // Only the two documentation action types count per language: two volumes in three languages
    // make six look-ups. Otherwise each section counts once, and a name listed twice counts twice.
    if (!docs || nl == 0) {
      total += zs_get_sectsize(sections[i], "usascii", block);
      continue;
    }
    for (int32_t l = 0; l < nl; l++) total += zs_get_sectsize(sections[i], langs[l], block);
  }
  return total;
}

int zs_get_volfile(ZelFile* out, const char* volume, const char* lang) {
  if (out == nullptr || volume == nullptr || lang == nullptr) return 0;
  std::string dir, file;
  volume_path(volume, lang, ".vol", &dir, &file);
  // Builds the name without checking that the file exists, so 1 does not mean that it can be
  // opened.
  return get_pfa_cdfilename_low(out, zs_get_cdinfo()->root, dir.c_str(), file.c_str());
}

void zs_parse_voltitle(const char* line, char* title) {
  set(title, "(unknown)");
  if (line == nullptr) return;
  const char* p = line;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
  const char* word = p;
  while (*p != '\0' && !isspace(static_cast<unsigned char>(*p))) p++;
  // The length is compared too, so "titles" is not taken for "title". Case matters here.
  if (static_cast<size_t>(p - word) != 5 || strncmp(word, "title", 5) != 0) return;
  while (*p == ' ' || *p == '\t') p++;
  const char* end = p;
  while (*end != '\0' && *end != '\n' && *end != '\r') end++;
  // The "(unknown)" set at the start then stays.
  if (end == p) return;  // no text after the word
  const size_t n = std::min(static_cast<size_t>(end - p), static_cast<size_t>(ZS_PATH_SIZE - 1));
  memcpy(title, p, n);
  title[n] = '\0';
}

// Line ends before the number are skipped here because parse_decimal skips just blanks and tabs.
// At most 64 chars after them are looked at.
int64_t zs_parse_volsize(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
  return parse_decimal(std::string_view(p, strnlen(p, 64)));
}

int zs_get_voltitle(const char* volume, char* title) {
  std::string text;
  if (volume == nullptr || title == nullptr) return 0;
  // The title is always read from the usascii volume. A missing file still gives 1, with
  // "(unknown)" as the title; 0 is kept for NULL arguments.
  if (!volume_text(volume, "usascii", ".vol", &text)) {
    set(title, "(unknown)");
    return 1;
  }
  size_t pos = 0;
  std::string_view line;
  if (!next_line(text, &pos, &line)) line = {};
  zs_parse_voltitle(std::string(line).c_str(), title);
  return 1;
}

int64_t zs_get_volsize(const char* volume, const char* lang) {
  std::string text;
  // A volume without a readable size file counts as 0 bytes.
  if (volume == nullptr || lang == nullptr || !volume_text(volume, lang, ".siz", &text)) return 0;
  return zs_parse_volsize(text.c_str());
}

int64_t zs_get_volpssize(const char* volume, const char* lang) {
  if (volume == nullptr || lang == nullptr) return 0;
  std::string dir, file;
  volume_path(volume, lang, "", &dir, &file);
  // The PostScript file lies in a directory named after the volume: "guide/" gives file "guide.ps"
  // in a directory "guide" below the language.
  dir += "/" + file;
  file += ".ps";
  ZsFileRec f;
  int64_t size = 0;
  if (f.rec == nullptr ||
      !get_pfa_cdfilename_low(f.rec, zs_get_cdinfo()->root, dir.c_str(), file.c_str()) ||
      pfa_get_file_size(f.rec, &size) != PFA_E_NO_ERROR) {
    return 0;
  }
  return size;
}

// Gives the size to compare with the index: the plain file size, less one byte per line for text.
// 0 means that the size itself could not be had.
int zs_get_idxsize(const char* path, int64_t* size) {
  if (path == nullptr || size == nullptr || !zs_get_filesize(path, size)) return 0;
  // Matches anywhere in the path and in lower case only; such a file keeps its plain size.
  if (strstr(path, ".exe") != nullptr) return 1;
  ZsFileRec f;
  if (f.rec == nullptr || pfa_set_full_name(f.rec, path) != PFA_E_NO_ERROR ||
      pfa_fopen(f.rec, 0, "rb") != PFA_E_NO_ERROR) {
    return 1;
  }
  int64_t offset = 0;
  const bool compressed = pfa_is_compressed(f.rec, &offset, 0) != 0;
  pfa_close(f.rec);
  // Compressed data has no lines to take off, so its size stays as it is.
  if (compressed) return 1;
  int64_t lines = 0;
  // For CR LF text this leaves the size it has with LF ends: "ab\r\ncd\r\n" has 8 bytes in two
  // lines and gives 6.
  if (zs_count_text_lines(path, &lines)) *size -= lines;
  return 1;
}

int zs_count_text_lines(const char* path, int64_t* count) {
  if (path == nullptr || count == nullptr) return 0;
  *count = 0;
  ZsFileRec f;
  std::string text;
  if (f.rec == nullptr || pfa_set_full_name(f.rec, path) != PFA_E_NO_ERROR ||
      pfa_fopen(f.rec, 0, "rb") != PFA_E_NO_ERROR || !read_all(f.rec, &text)) {
    return 0;
  }
  size_t pos = 0;
  while (pos < text.size()) {
    // A line that begins with these two bytes ends the count; it and what follows are not counted.
    if (pos + 1 < text.size() && static_cast<unsigned char>(text[pos]) == 0x1F &&
        static_cast<unsigned char>(text[pos + 1]) == 0x9D) {
      break;
    }
    (*count)++;
    // An unterminated last line was counted already: "a\nb" gives 2, "a\n" gives 1 and an empty
    // file 0.
    const size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return 1;
}

const char* zs_get_setupdir() {
  static char dir[ZS_PATH_SIZE];
  static bool read = false;
  // The environment is read on the first call and kept, so later changes to it are not seen. The
  // result is "" when the variable is not set.
  if (!read) {
    const char* value = win_getenv("ZELSETUP_DIRECTORY");
    set(dir, value != nullptr ? value : "");
    read = true;
  }
  return dir;
}

int zs_get_cd_archs(ZsName** list) {
  if (list == nullptr) return 0;
  empty_list(list);
  ZsName* all = nullptr;
  zs_get_archnames(&all);
  const int32_t n = all != nullptr ? XAR_COUNT(&all) : 0;
  for (int32_t i = 0; i < n; i++) {
    // The names come from the program's own table, in its order. A CD section that the table does
    // not know is not reported.
    if (has_section(all[i])) append_name(list, all[i]);
  }
  if (all != nullptr) XAR_FREE(&all);
  return 1;
}

int zs_get_cd_langs(ZsName** list) {
  if (list == nullptr) return 0;
  ZsName* all = nullptr;
  // Collected apart, so the caller's list keeps its old content until the search is over.
  ZsName* found = nullptr;
  zs_get_langnames(&all);
  const int32_t n = all != nullptr ? XAR_COUNT(&all) : 0;
  for (int32_t i = 0; i < n; i++) {
    if (has_section(all[i])) append_name(&found, all[i]);
  }
  empty_list(list);
  const int32_t nf = found != nullptr ? XAR_COUNT(&found) : 0;
  for (int32_t i = 0; i < nf; i++) append_name(list, found[i]);
  if (all != nullptr) XAR_FREE(&all);
  if (found != nullptr) XAR_FREE(&found);
  return 1;
}

int zs_get_cd_archdirs(ZsName** list) {
  if (list == nullptr) return 0;
  empty_list(list);
  ZsName* all = nullptr;
  zs_get_archnames(&all);
  const int32_t n = all != nullptr ? XAR_COUNT(&all) : 0;
  const char* root = zs_get_cdinfo()->root;
  for (int32_t i = 0; i < n; i++) {
    char shortname[ZS_PATH_SIZE] = "", a[ZS_PATH_SIZE], b[ZS_PATH_SIZE];
    zs_get_archshort(all[i], shortname);
    // The directory may carry the short or the full name, and the short one is tried first. Either
    // way the full name goes into the list. This looks at the disc itself, not at the index.
    const bool by_short = shortname[0] != '\0' && zs_join_path(root, shortname, a) &&
                          zs_cdfile_exists(a, 1);
    if (by_short || (zs_join_path(root, all[i], b) && zs_cdfile_exists(b, 1))) {
      append_name(list, all[i]);
    }
  }
  if (all != nullptr) XAR_FREE(&all);
  return 1;
}

int zs_get_doc_langs(ZsName** list) {
  if (list == nullptr) return 0;
  empty_list(list);
  ZsName* all = nullptr;
  zs_get_langnames(&all);
  char vdir[ZS_PATH_SIZE] = "";
  zs_get_prodvdir(vdir);
  const int32_t n = all != nullptr ? XAR_COUNT(&all) : 0;
  for (int32_t i = 0; i < n; i++) {
    char low[ZS_PATH_SIZE], path[ZS_PATH_SIZE];
    to_lower(all[i], low);
    // The closing slash is harmless: get_pfa_cdfilename strips it before the name is built.
    const std::string rel = std::string("volumes/") + vdir + "/" + low + "/";
    if (zs_join_path(zs_get_cdinfo()->root, rel.c_str(), path) && zs_cdfile_exists(path, 1)) {
      append_name(list, all[i]);
    }
  }
  if (all != nullptr) XAR_FREE(&all);
  return 1;
}

int zs_get_html_langs(ZsName** list) {
  if (list == nullptr) return 0;
  empty_list(list);
  ZsName* all = nullptr;
  zs_get_langnames(&all);
  const int32_t n = all != nullptr ? XAR_COUNT(&all) : 0;
  for (int32_t i = 0; i < n; i++) {
    char low[ZS_PATH_SIZE], path[ZS_PATH_SIZE];
    to_lower(all[i], low);
    const std::string rel = std::string("html/") + low + "/";
    if (zs_join_path(zs_get_cdinfo()->root, rel.c_str(), path) && zs_cdfile_exists(path, 1)) {
      // Adds the lower-case name, whereas zs_get_doc_langs adds the table's own spelling.
      append_name(list, low);
    }
  }
  if (all != nullptr) XAR_FREE(&all);
  return 1;
}
