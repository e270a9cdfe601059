// Copying CD sections: each file line of the chosen sections goes from its
// numbered CD directory to its destination under the load point, expanded,
// converted to CR LF text or byte for byte as the media kind asks, through a
// temporary file beside the target that takes the target's name only when
// complete. Also the copy of a whole CD directory tree.
#include "setup/zscdcopy.h"
#include "setup/zsfile.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/pfaopen.h"
#include "files/pfaops.h"
#include "files/zformat.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "setup/zscdidx.h"
#include "setup/zsmain.h"
#include "setup/zsuif.h"
#include "setup/zswdhook.h"

namespace {

constexpr int MSG_PERCENT = 550;
constexpr int MSG_FILE_FAILED = 805;
constexpr int MSG_CANCELLED = 809;
constexpr int COPY_BLOCK = 65536;
constexpr int TEXT_BLOCK = 4096;

// Set when an update answered 0: the dialog is closed then and is not
// removed again.
bool s_dialog_closed = false;

enum class How { expand, bytes, text };

void trace(const char* format, const char* a, const char* b = "") {
  char line[3 * ZS_PATH_SIZE];
  snprintf(line, sizeof line, format, a, b);
  zs_trace(line);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool copy_bytes(ZelFile* src, ZelFile* dst) {
  std::string block(COPY_BLOCK, '\0');
  for (;;) {
    int got = 0;
    const int status = pfa_read(src, COPY_BLOCK, &got, block.data());
    if (got > 0 && pfa_write(dst, got, block.data()) != PFA_E_NO_ERROR) return false;
    if (status == PFA_E_QUIT) return true;
    if (status != PFA_E_NO_ERROR) return false;
  }
}

// Every line feed becomes carriage return and line feed, as a text-mode
// stream of the system's run-time library writes it.
bool copy_text(ZelFile* src, ZelFile* dst) {
  char in[TEXT_BLOCK];
  char out[2 * TEXT_BLOCK];
  for (;;) {
    int got = 0;
    const int status = pfa_read(src, TEXT_BLOCK, &got, in);
    int n = 0;
    for (int i = 0; i < got; i++) {
      if (in[i] == '\n') out[n++] = '\r';
      out[n++] = in[i];
    }
    if (n > 0 && pfa_write(dst, n, out) != PFA_E_NO_ERROR) return false;
    if (status == PFA_E_QUIT) return true;
    if (status != PFA_E_NO_ERROR) return false;
  }
}

// Compressed data stands at the start or behind header lines, so only a
// file that begins with the magic or a header line is worth asking about
// (the question reads a plain file to its end).
bool may_be_compressed(ZelFile* src) {
  char head[5] = {};
  int got = 0;
  pfa_read(src, sizeof head, &got, head);
  pfa_rewind(src);
  if (got >= 2 && static_cast<unsigned char>(head[0]) == PFA_Z_MAGIC_0 &&
      static_cast<unsigned char>(head[1]) == PFA_Z_MAGIC_1) {
    return true;
  }
  return (got >= 5 && memcmp(head, "#Zel/", 5) == 0) || (got >= 4 && memcmp(head, "#QX/", 4) == 0);
}

bool expand_or_copy(ZelFile* src, ZelFile* dst) {
  int64_t offset = 0;
  const bool compressed = may_be_compressed(src) && pfa_is_compressed(src, &offset, 0) == 1;
  if (pfa_rewind(src) != PFA_E_NO_ERROR) return false;
  // Plain files are copied whole: the expander's prefix copy would stop at
  // the first 1F 9D pair inside a binary.
  if (!compressed) return copy_bytes(src, dst);
  return pfa_uncompress_open_file(src, dst, -1) == PFA_E_NO_ERROR;
}

// Writes `target` (a closed record) from the closed `source` through a
// temporary file in the target's directory, renamed over the target when
// complete. On any failure the temporary file goes and the target stays.
bool write_through_temp(ZelFile* source, ZelFile* target, How how, bool target_exists = true) {
  char target_name[ZS_PATH_SIZE * 2] = "";
  if (pfa_get_os_name(target, target_name) != PFA_E_NO_ERROR) return false;
  ZsFileRec temp;
  char temp_name[ZS_PATH_SIZE * 2] = "";
  if (temp.rec == nullptr || !win_create_replacement_file(target_name, temp_name, sizeof temp_name)) {
    return false;
  }
  // The record must name exactly the file that was made.
  char named[ZS_PATH_SIZE * 2] = "";
  bool ok = pfa_set_full_name(temp.rec, temp_name) == PFA_E_NO_ERROR &&
            pfa_get_os_name(temp.rec, named) == PFA_E_NO_ERROR && strcmp(named, temp_name) == 0;
  if (ok && pfa_fopen(source, 0, "rb") != PFA_E_NO_ERROR) ok = false;
  if (ok && pfa_fopen(temp.rec, 0, "wb") != PFA_E_NO_ERROR) ok = false;
  if (ok) {
    switch (how) {
      case How::expand: ok = expand_or_copy(source, temp.rec); break;
      case How::bytes: ok = copy_bytes(source, temp.rec); break;
      case How::text: ok = copy_text(source, temp.rec); break;
    }
  }
  if (pfa_is_open(source)) pfa_close(source);
  if (pfa_is_open(temp.rec) && pfa_close(temp.rec) != PFA_E_NO_ERROR) ok = false;
  // A program on the CD stays one once installed.
  char source_name[ZS_PATH_SIZE * 2] = "";
  if (ok && pfa_get_os_name(source, source_name) == PFA_E_NO_ERROR) {
    win_copy_exec_bits(source_name, temp_name);
  }
  if (ok && target_exists && GetFileAttributesA(target_name) != INVALID_FILE_ATTRIBUTES) {
    SetFileAttributesA(target_name, FILE_ATTRIBUTE_NORMAL);  // a read-only target is replaced too
  }
  if (ok && !MoveFileExA(temp_name, target_name, MOVEFILE_REPLACE_EXISTING)) ok = false;
  if (!ok && temp_name[0] != '\0') DeleteFileA(temp_name);
  return ok;
}

// The directory part of a Windows-form file name, with its separator.
std::string parent_of(const char* path) {
  const std::string text = path;
  const size_t cut = text.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
}

void lower(char* text) {
  for (char* p = text; *p != '\0'; p++) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
}

bool is_text_product() {
  const char* title = zs_get_prodtitle();
  return strcmp(title, "Zel/LIBRARY") == 0 || strcmp(title, "Zel/DEMO") == 0 ||
         strcmp(title, "Zel/VANTEL Training Files") == 0;
}

// Names a listed CD file: its name is kept whole as the name part, so that
// a version such as ";1" stays part of it.
bool name_cd_entry(ZelFile* rec, const std::string& dir, const char* name) {
  if (strchr(name, ';') == nullptr) return pfa_set_full_name(rec, (dir + name).c_str()) == PFA_E_NO_ERROR;
  return pfa_set_full_name(rec, dir.c_str()) == PFA_E_NO_ERROR &&
         pfa_set_name(rec, name) == PFA_E_NO_ERROR && pfa_set_ext(rec, "") == PFA_E_NO_ERROR;
}

}  // namespace

int zs_copy_path_ok(const char* rel) {
  if (rel == nullptr || rel[0] == '\0' || is_separator(rel[0])) return 0;
  if (strchr(rel, ':') != nullptr) return 0;
  int depth = 0;
  const char* p = rel;
  while (*p != '\0') {
    const char* end = p;
    while (*end != '\0' && !is_separator(*end)) end++;
    const size_t n = static_cast<size_t>(end - p);
    if (n > 0 && (p[0] == '$' || p[0] == '~')) return 0;  // would be expanded
    if (n == 2 && p[0] == '.' && p[1] == '.') {
      if (--depth < 0) return 0;
    } else if (n > 0 && !(n == 1 && p[0] == '.')) {
      depth++;
    }
    p = *end != '\0' ? end + 1 : end;
  }
  return depth > 0 ? 1 : 0;
}

int zs_copy_percent(uint64_t count, uint64_t total) {
  if (total == 0) return 100;
  const uint64_t percent = total < 100 ? count * 100 / total : count / (total / 100);
  return percent > 100 ? 100 : static_cast<int>(percent);
}

int zs_cdload() {
  SetupState* state = zs_get_state();
  SetupAction* actions = state->actions;
  const int32_t n = actions != nullptr ? XAR_COUNT(&actions) : 0;
  uint64_t total = 0;
  for (int32_t i = 0; i < n; i++) {
    const int type = actions[i].type;
    if (type == 16 || type == 62 || type == 18) continue;
    const int64_t size = zs_get_sectlist_size(type, actions[i].sections, actions[i].langs, 0);
    if (size > 0) total += static_cast<uint64_t>(size);
  }
  if (total == 0) return 1;
  uifAttribute options[3];
  int count = 0;
  if (strcmp(zs_get_cdinfo()->media, "file") != 0) options[count++] = {ZS_WD_OPT_CANCEL, 0, 0};
  options[count++] = {ZS_WD_OPT_COLUMNS, 30, 0};
  options[count++] = {ZS_WD_OPT_GAUGE, 1, 0};
  zs_wd_init(ZS_COPY_DIALOG, options, count);
  ZelWchar text[ZS_PATH_SIZE] = {};
  message_translate(text, ZS_PATH_SIZE, MSG_PERCENT, 0);
  if (!zs_wd_update(ZS_COPY_DIALOG, text, 0, 0)) zs_trace("ERROR:  zs_cdload() - clock not up\n");
  uint64_t done = 0;
  int result = 1;
  s_dialog_closed = false;
  for (int32_t i = 0; i < n && result; i++) {
    SetupAction& action = actions[i];
    if (action.sections == nullptr || XAR_COUNT(&action.sections) == 0) continue;
    if (!zs_access(action.loadpoint, 0)) zs_make_dir(action.loadpoint);
    zs_chmod(action.loadpoint, 0755);
    zs_trace("INFO:  sects:\n");
    for (int32_t s = 0; s < XAR_COUNT(&action.sections); s++) trace("%s\n", action.sections[s]);
    zs_trace("\n");
    ZelWchar error[ZS_PATH_SIZE] = {};
    result = zs_copy_cdsects(action.loadpoint, ZS_COPY_DIALOG, error, &done, total, action.sections);
    if (!result) zs_add_endmsg(error);
  }
  if (!s_dialog_closed) zs_wd_remove(ZS_COPY_DIALOG);
  return result;
}

int zs_copy_cdsects(const char* loadpoint, const char* wdname, ZelWchar* errtext, uint64_t* count,
                    uint64_t total, ZsName* sections) {
  if (loadpoint == nullptr || errtext == nullptr || count == nullptr || sections == nullptr) return 0;
  const int32_t n = XAR_COUNT(&sections);
  for (int32_t s = 0; s < n; s++) {
    CdIndexEntry* entries = zs_find_cdsection(sections[s]);
    if (entries == nullptr) continue;  // volumes and absent sections have no files here
    const int32_t m = XAR_COUNT(&entries);
    for (int32_t i = 0; i < m; i++) {
      const CdIndexEntry& e = entries[i];
      if (!zs_copy_cdfile(e.dirnum, e.name, loadpoint, e.dest, e.mode, e.col14)) {
        message_translate(errtext, ZS_PATH_SIZE, MSG_FILE_FAILED, "kvxsh", e.dirnum, e.name, e.dest);
        return 0;
      }
      if (e.size2 > 0) *count += static_cast<uint64_t>(e.size2);
      const int percent = zs_copy_percent(*count, total);
      ZelWchar text[ZS_PATH_SIZE] = {};
      message_translate(text, ZS_PATH_SIZE, MSG_PERCENT, percent);
      if (!zs_wd_update(wdname, text, 1, percent)) {
        s_dialog_closed = true;
        message_translate(errtext, ZS_PATH_SIZE, MSG_CANCELLED);
        return 0;
      }
    }
  }
  return 1;
}

int zs_copy_cdfile(int32_t dirnum, const char* name, const char* loadpoint, const char* dest,
                   int32_t mode, const char* col14) {
  if (loadpoint == nullptr || !zs_copy_path_ok(name) || !zs_copy_path_ok(dest)) {
    trace("ERROR:  zs_copy_cdfile() - refused %s -> %s\n", name != nullptr ? name : "",
          dest != nullptr ? dest : "");
    return 0;
  }
  char dir[32];
  snprintf(dir, sizeof dir, "%s%d", "kvxsh", dirnum);
  ZsFileRec source;
  if (source.rec == nullptr ||
      !get_pfa_cdfilename_low(source.rec, zs_get_cdinfo()->copyroot, dir, name)) {
    return 0;
  }
  const char* media = zs_get_cdinfo()->media;
  if (strcmp(media, "tarfile") == 0) {
    char os_name[ZS_PATH_SIZE * 2] = "";
    pfa_get_os_name(source.rec, os_name);
    CdIndexEntry entry = {dirnum, const_cast<char*>(name), const_cast<char*>(dest), 0, 0,
                          nullptr, mode, const_cast<char*>(col14)};
    return zs_post_copy_file(os_name, &entry);
  }
  char target_path[ZS_PATH_SIZE];
  ZsFileRec target;
  if (!zs_join_path(loadpoint, dest, target_path) || target.rec == nullptr ||
      pfa_set_full_name(target.rec, target_path) != PFA_E_NO_ERROR) {
    return 0;
  }
  const std::string parent = parent_of(target_path);
  if (!parent.empty() && !zs_access(parent.c_str(), 0) && !zs_make_dir(parent.c_str())) return 0;
  // Each look-up of a name that is not there scans its directory, so the
  // target's existence is asked once.
  const bool existed = zs_access(target_path, 0) != 0;
  if (existed) zs_chmod(target_path, 0755);
  const int result = strcmp(media, "filezip") == 0
                         ? zs_copy_zipfile(source.rec, target.rec)
                         : (write_through_temp(source.rec, target.rec, How::expand, existed) ? 1 : 0);
  if (result || existed) zs_chmod(target_path, mode != 0 ? mode : 0555);
  return result;
}

int zs_copy_zipfile(ZelFile* source, ZelFile* target) {
  if (source == nullptr || target == nullptr) return 0;
  bool text = false;
  if (is_text_product() && pfa_fopen(source, 0, "rb") == PFA_E_NO_ERROR) {
    int64_t offset = 0;
    char ext[ZEL_EXT_SIZE + 1] = "";
    pfa_get_ext(target, ext);
    text = strcmp(ext, "exe") != 0 && pfa_is_compressed(source, &offset, 0) != 1;
    pfa_close(source);
  }
  if (text) return zs_copy_textmode(source, "rb", target, "w");
  return write_through_temp(source, target, How::bytes) ? 1 : 0;
}

int zs_copy_textmode(ZelFile* source, const char* /*rmode*/, ZelFile* target,
                     const char* /*wmode*/) {
  if (source == nullptr || target == nullptr) return 0;
  return write_through_temp(source, target, How::text) ? 1 : 0;
}

int zs_copy_cdtree(const char* cddir, const char* targetdir) {
  ZsFileRec dir;
  char listing[ZS_PATH_SIZE * 2] = "";
  if (cddir == nullptr || targetdir == nullptr || dir.rec == nullptr ||
      !get_pfa_cdfilename(dir.rec, cddir, 1) || pfa_get_os_name(dir.rec, listing) != PFA_E_NO_ERROR) {
    return 0;
  }
  std::string base = listing;
  if (base.empty() || !is_separator(base.back())) base += '\\';
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((base + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  if (!zs_access(targetdir, 0) && !zs_make_dir(targetdir)) {
    FindClose(search);
    return 0;
  }
  int result = 1;
  do {
    if (strcmp(found.cFileName, ".") == 0 || strcmp(found.cFileName, "..") == 0) continue;
    char name[ZS_PATH_SIZE];
    zs_copy_text(name, ZS_PATH_SIZE, found.cFileName);
    lower(name);
    char* version = strstr(name, ";1");
    if (version != nullptr) *version = '\0';
    const size_t n = strlen(name);
    if (n > 1 && name[n - 1] == '.') name[n - 1] = '\0';  // the ISO 9660 dot of a bare name
    if (!zs_copy_path_ok(name)) {
      result = 0;
      continue;
    }
    const std::string source_name = base + found.cFileName;
    char target_path[ZS_PATH_SIZE];
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      const std::string sub = std::string(name) + "/";
      if (!zs_join_path(targetdir, sub.c_str(), target_path) ||
          (!zs_access(target_path, 0) && !zs_make_dir(target_path)) ||
          !zs_copy_cdtree(source_name.c_str(), target_path)) {
        result = 0;
      }
      continue;
    }
    ZsFileRec source, target;
    if (!zs_join_path(targetdir, name, target_path) || source.rec == nullptr ||
        target.rec == nullptr || pfa_set_full_name(target.rec, target_path) != PFA_E_NO_ERROR ||
        !name_cd_entry(source.rec, base, found.cFileName)) {
      result = 0;
      continue;
    }
    if (zs_access(target_path, 0)) zs_chmod(target_path, 0777);
    if (!write_through_temp(source.rec, target.rec, How::bytes)) {
      result = 0;
      continue;
    }
    zs_chmod(target_path, 0555);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return result;
}
