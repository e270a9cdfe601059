// Machine types and their directory names, the slash and backslash forms of
// paths, directories under the system directory and the path record.
#include "files/pathforms.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/coreinit.h"
#include "files/dirtests.h"
#include "files/fnames.h"
#include "files/pfa.h"
#include "files/vqd.h"
#include "files/widefile.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "messages/remotefs.h"

namespace {

using WString = std::u16string;

// In stored order; codes 2 and 15 have no directory name.
constexpr ZelMachineRow MACHINE_TABLE[ZEL_MACHINE_TABLE_ROWS] = {
    {1, "vax"},         {2, ""},           {3, "sun386"},      {4, "nec"},
    {21, "nec_risc"},   {5, "apollo"},     {6, "sgi_elf1"},    {7, "decstation"},
    {8, "hp300"},       {9, "ibm_ps2"},    {10, "ibm_rt"},     {11, "tek"},
    {12, "hp800"},      {13, "mitsubishi"}, {14, "ibm_rs6000"}, {15, ""},
    {16, "dg"},         {17, "i486"},      {18, "sun3"},       {19, "sun4"},
    {22, "mips_risc"},  {23, "sgi_elf2"},  {25, "m88k"},       {26, "alpha_vms"},
    {24, "alpha_unix"}, {27, "alpha_nt"},  {29, "i486_win95"}, {28, "r4000_nt"},
    {30, "hitachi"},    {32, "power_nt"},  {33, "nec_mips"},
};

// The whole-path converters' buffers grow in steps of this many characters.
constexpr int32_t FORM_BUFFER_STEP = 256;

WString wstr(const ZelWchar* text) { return text != nullptr ? WString(text) : WString(); }

// Narrow text in wide form, whatever its length.
WString widen(const char* text) {
  if (text == nullptr) return WString();
  // The buffer counts on a character taking at least one byte in narrow form, so the wide text is
  // never longer than strlen(text) units, and one more holds the terminator.
  std::vector<ZelWchar> wide(strlen(text) + 1);
  strtows(wide.data(), text);
  return WString(wide.data());
}

// Four bytes for each wide unit leave room for multibyte characters: a text of 10 units gets a
// buffer of 41 bytes. NULL gives an empty string, as in widen.
std::string narrow(const ZelWchar* text) {
  if (text == nullptr) return std::string();
  std::vector<char> mb(4 * static_cast<size_t>(zel_wstrlen(text)) + 1);
  wstostr(mb.data(), text);
  return std::string(mb.data());
}

// Copies text into out of `size` units; a text that does not fit leaves out
// empty, since a cut name would name another file. 1 when it fits.
int put_wide(const WString& text, ZelWchar* out, size_t size) {
  if (out == nullptr) return 0;
  // The size counts the terminator, so a size of 4 takes "abc" and refuses "abcd".
  if (text.size() >= size) {
    out[0] = 0;
    return 0;
  }
  memcpy(out, text.c_str(), (text.size() + 1) * sizeof(ZelWchar));
  return 1;
}

// The narrow counterpart of put_wide, with the same refusal of a long text, for buffers of
// ZEL_PATHFORM_SIZE bytes. It does not test out for NULL; the directory builders do that before
// they call it.
int put_narrow(const std::string& text, char* out) {
  if (text.size() >= static_cast<size_t>(ZEL_PATHFORM_SIZE)) {
    out[0] = 0;
    return 0;
  }
  snprintf(out, ZEL_PATHFORM_SIZE, "%s", text.c_str());
  return 1;
}

void replace_all(WString& text, ZelWchar from, ZelWchar to) {
  for (ZelWchar& c : text)
    if (c == from) c = to;
}

// Every run of backslashes as one '/'.
WString slash_runs(const ZelWchar* text) {
  WString out;
  bool in_run = false;
  for (; *text != 0; text++) {
    // Only backslashes are merged; a '/' already in the text is copied as it is. "a\\\b" with
    // three backslashes becomes "a/b", while "a//b" stays "a//b".
    if (*text != u'\\') {
      out += *text;
    } else if (!in_run) {
      out += u'/';
    }
    in_run = *text == u'\\';
  }
  return out;
}

// A growable result buffer of wide characters: an xarray whose count is its
// capacity.
struct FormBuffer {
  // NULL until the first reserve. The buffer only grows and is kept for later calls, so a pointer
  // from an earlier call must not be used after the next one.
  ZelWchar* chars = nullptr;

  // Room for `length` characters and the terminator.
  ZelWchar* reserve(int32_t length) {
    // The loop ends with a capacity above `length`, which leaves a place for the terminator. With
    // a capacity of 256, a length of 255 fits and a length of 256 adds another step.
    if (chars == nullptr) chars = static_cast<ZelWchar*>(xar_alloc(FORM_BUFFER_STEP, 2, FORM_BUFFER_STEP));
    while (chars != nullptr && length >= XAR_COUNT(&chars)) XAR_EXTEND(&chars, FORM_BUFFER_STEP);
    return chars;
  }
  // Two more characters for a drive prefix that is widened.
  ZelWchar* widen_by_two(int32_t length) {
    // "c:\a" has 4 characters and its slash form "///c/a" has 6, so the result can need length + 3
    // units with the terminator. After reserve the capacity is at least length + 1, and the extra
    // 2 just cover that.
    if (reserve(length) != nullptr && length + 2 >= XAR_COUNT(&chars)) XAR_EXTEND(&chars, 2);
    return chars;
  }
  // No capacity is tested here: the caller must first have reserved room for the whole text, and
  // must have seen a buffer that is not NULL.
  const ZelWchar* store(const WString& text) {
    memcpy(chars, text.c_str(), (text.size() + 1) * sizeof(ZelWchar));
    return chars;
  }
};

// Each converter has its own buffer, so a result of one survives a call of the other but is
// overwritten by the next call of the same one. Callers that need it longer copy it at once,
// mostly through wstr.
FormBuffer s_to_backslash;
FormBuffer s_to_slash;

ZelWchar s_name_only[ZEL_PATH_RECORD_NAME_SIZE];

const char* this_machine_name() { return zel_get_machine_name(zel_get_machine_type()); }

std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The system directory as narrow text, with or without a trailing backslash.
std::string system_dir_narrow(bool strip_backslash) {
  std::string dir = narrow(zel_get_system_directory());
  // At most one backslash goes, so "c:\" becomes "c:" and a caller that appends "\bin" gets
  // "c:\bin" without a doubled separator.
  if (strip_backslash && !dir.empty() && dir.back() == '\\') dir.pop_back();
  return dir;
}

// Mode 0 asks only whether the name exists, not whether it can be read or written; the access call
// answers 0 on success.
int exists(const WString& name) { return zel_access_ws(name.c_str(), 0) == 0 ? 1 : 0; }

// The record's directory in backslash form: host and device kept apart,
// then the base (or the override) joined with the relative directory.
struct RecordDir {
  WString host, device, dir;
};

// A non-empty override replaces host, device and base together, so nothing of the record's own
// base is mixed in. The relative directory still comes from the record.
RecordDir record_dir(const ZelPathRecord* rec, const ZelWchar* base_override, bool with_rel) {
  RecordDir out;
  WString base;
  if (base_override != nullptr && base_override[0] != 0) {
    ZelWchar host[ZEL_PATHFORM_SIZE], device[ZEL_PATHFORM_SIZE], dir[ZEL_PATHFORM_SIZE];
    zel_split_full_name_ws(base_override, host, device, dir, nullptr, nullptr, nullptr);
    out.host = host;
    out.device = device;
    base = dir;
  } else {
    out.host = rec->host;
    out.device = rec->device;
    // The base is stored in slash form and is converted here. The converter answers NULL when it
    // has no buffer, which wstr turns into an empty base.
    const ZelWchar* bs = zel_path_slash_to_backslash(rec->base_dir);
    base = wstr(bs);
  }
  const WString rel = with_rel ? WString(rec->rel_dir) : WString();
  // The join can add a separator between the parts and a backslash after a final colon; with the
  // terminator that is 3 units, so 4 are enough.
  std::vector<ZelWchar> joined(base.size() + rel.size() + 4);
  zel_join_backslash_path(base.c_str(), rel.c_str(), joined.data());
  out.dir = joined.data();
  return out;
}

// A host or a device alone counts as a base, since either already fixes where the relative
// directory starts. Without any of them the relative directory is taken from the current
// directory.
bool record_has_base(const ZelPathRecord* rec, const ZelWchar* base_override) {
  return (base_override != nullptr && base_override[0] != 0) || rec->base_dir[0] != 0 ||
         rec->host[0] != 0 || rec->device[0] != 0;
}

}  // namespace

// --- Machine types ---

int32_t zel_get_machine_type() { return ZEL_MACHINE_TYPE; }

// The table is not sorted by code, so it is searched from the start. An unknown code gives the
// same empty name as a code without a directory, never NULL, so callers test for an empty string.
const char* zel_get_machine_name(int32_t code) {
  for (const ZelMachineRow& row : MACHINE_TABLE)
    if (row.code == code) return row.name;
  return "";
}

// --- Path forms ---

const ZelWchar* zel_path_slash_to_backslash(const ZelWchar* path) {
  if (path == nullptr) return nullptr;
  const int32_t length = zel_wstrlen(path);
  if (s_to_backslash.reserve(length) == nullptr) return nullptr;
  WString text(path);
  if (text.find(u'/') == WString::npos) return s_to_backslash.store(text);
  if (length > 3 && text.compare(0, 3, u"///") == 0) {
    // ///c/x: the drive c followed by the rest.
    WString rest = text.substr(4);
    replace_all(rest, u'/', u'\\');
    return s_to_backslash.store(text.substr(3, 1) + u":" + rest);
  }
  // Relative paths, //host/x and anything else beginning with '/'.
  replace_all(text, u'/', u'\\');
  return s_to_backslash.store(text);
}

const ZelWchar* zel_path_backslash_to_slash(const ZelWchar* path) {
  if (path == nullptr) return nullptr;
  const int32_t length = zel_wstrlen(path);
  if (s_to_slash.reserve(length) == nullptr) return nullptr;
  // A drive is recognised by the colon in second place alone. Such a path goes on to the drive
  // cases below even when it holds no backslash.
  const bool has_drive = length > 1 && path[1] == u':';
  if (length > 1 && !has_drive && zel_wstrchr(path, u'\\') == nullptr) {
    return s_to_slash.store(path);
  }
  if (!has_drive) {
    if (path[0] == u'\\' && path[1] == u'\\') return s_to_slash.store(u"//" + slash_runs(path + 2));
    return s_to_slash.store(slash_runs(path));
  }
  // A drive without a root directory has no slash form. The answer is an empty text and not NULL,
  // which is kept for a NULL path or a lack of memory.
  if (path[2] != u'\\') return s_to_slash.store(WString());  // c: or c:x
  if (s_to_slash.widen_by_two(length) == nullptr) return nullptr;
  return s_to_slash.store(u"///" + WString(1, path[0]) + slash_runs(path + 2));
}

// The result is never longer than dir, so out needs room for dir and its terminator; no size is
// tested. The two must be different buffers, because out is emptied before dir is read. Unlike
// zel_path_backslash_to_slash it keeps the "c:" prefix and does not merge runs of separators.
void zel_dir_to_slash_form(const ZelWchar* dir, ZelWchar* out) {
  if (out == nullptr) return;
  out[0] = 0;
  if (dir == nullptr || dir[0] == 0) return;
  const WString path(dir);
  const size_t colon = path.rfind(u':');
  const WString prefix = colon != WString::npos ? path.substr(0, colon + 1) : WString();
  const WString body = colon != WString::npos ? path.substr(colon + 1) : path;
  const bool leading = !body.empty() && body[0] == u'\\';
  const bool trailing = !body.empty() && body.back() == u'\\';
  WString text;
  if ((!leading && !trailing) || (leading && trailing && body.size() == 1)) {
    text = body;  // the leading separator, when there is one, starts the body
  } else {
    text = trailing ? body.substr(0, body.size() - 1) : body;
  }
  replace_all(text, u'\\', u'/');
  text = prefix + text;
  memcpy(out, text.c_str(), (text.size() + 1) * sizeof(ZelWchar));
}

// The caller must give out room for both texts and 3 more units. The result is built completely
// before out is written, so out may be the same buffer as prefix or path.
void zel_join_backslash_path(const ZelWchar* prefix, const ZelWchar* path, ZelWchar* out) {
  if (out == nullptr) return;
  WString head = wstr(prefix);
  replace_all(head, u'/', u'\\');
  WString tail;
  if (path != nullptr && path[0] != 0) {
    const WString whole(path);
    const size_t colon = whole.rfind(u':');
    const WString drive = colon != WString::npos ? whole.substr(0, colon + 1) : WString();
    WString rest = colon != WString::npos ? whole.substr(colon + 1) : whole;
    // The part after a drive is always made to start at a separator, even with no prefix: "a"
    // becomes "\a" and "c:a" becomes "c:\a".
    if (!rest.empty() && rest[0] != u'/' && rest[0] != u'\\') rest = u"\\" + rest;
    replace_all(rest, u'/', u'\\');
    tail = drive + rest;
  }
  WString text;
  if (head.empty()) {
    text = tail;
  } else if (tail.empty()) {
    text = head;
  } else if (head.back() == u'\\' && tail[0] == u'\\') {
    text = head + tail.substr(1);
  } else {
    text = head + tail;
  }
  // A bare "c:" would mean the current directory of that drive, so it is made the root "c:\". Two
  // empty parts give the root "\", so the result is never empty.
  if (!text.empty() && text.back() == u':') text += u'\\';
  if (text.empty()) text = u"\\";
  memcpy(out, text.c_str(), (text.size() + 1) * sizeof(ZelWchar));
}

void zel_sysdir_path(const char* rel, ZelWchar* out) {
  if (out == nullptr) return;
  ZelWchar slash[2 * ZEL_PATHFORM_SIZE];
  zel_dir_to_slash_form(zel_get_system_directory(), slash);
  // No separator is put between the two, so rel has to begin with its own: "c:\zel" and "/bin"
  // give "c:\zel\bin". The join with a NULL prefix then only turns the slashes into backslashes. A
  // NULL rel gives the system directory itself.
  const WString text = WString(slash) + widen(rel);
  std::vector<ZelWchar> joined(text.size() + 4);
  zel_join_backslash_path(nullptr, text.c_str(), joined.data());
  put_wide(joined.data(), out, ZEL_PATHFORM_SIZE);
}

// Turns a directory into its full name by changing into it, asking for the current directory and
// changing back. The process's current directory is therefore different for a moment. With a NULL
// out the call only tests whether this works. On failure out is left as it was, so callers that
// need it empty clear it first.
int zel_resolve_dir_path(const ZelWchar* dir, ZelWchar* out) {
  ZelWchar local[ZEL_PATHFORM_SIZE];
  if (out == nullptr) out = local;
  char os_name[ZEL_PATH_SIZE] = "";
  bool blank = true;
  for (const ZelWchar* p = dir; p != nullptr && *p != 0; p++)
    if (*p != u' ' && *p != u'\t') blank = false;
  // A NULL, empty or blank dir means the current directory. This answers 1 even when no current
  // directory is known, and out is then empty.
  if (blank) {
    const ZelFile* current = pfa_get_current_dir();
    if (current != nullptr) pfa_get_os_name(current, os_name);
    strtows(out, os_name);
    return 1;
  }
  if (zel_wstrlen(dir) >= ZEL_PATH_SIZE) return 0;
  ZelFile* rec = nullptr;
  ZelFile* saved = nullptr;
  int result = 0;
  if (pfa_alloc_zel_file(&rec) == PFA_E_NO_ERROR && pfa_alloc_zel_file(&saved) == PFA_E_NO_ERROR &&
      pfa_set_full_name(rec, narrow(dir).c_str()) == PFA_E_NO_ERROR) {
    // The current directory is copied before the change, since the copy is the way back. When the
    // copy fails, no change is tried.
    const ZelFile* current = pfa_get_current_dir();
    if (current != nullptr && pfa_copy_zel_file(current, saved) == PFA_E_NO_ERROR &&
        pfa_change_dir(rec) == PFA_E_NO_ERROR) {
      if (pfa_get_os_name(pfa_get_current_dir(), os_name) == PFA_E_NO_ERROR) {
        strtows(out, os_name);
        result = 1;
      }
      // The way back is taken whether or not the name could be read; without it a failed call
      // would leave the process in dir.
      pfa_change_dir(saved);
    }
  }
  // Either record may have been allocated before a later step failed, so each is freed on its own.
  if (rec != nullptr) pfa_free_zel_file(&rec);
  if (saved != nullptr) pfa_free_zel_file(&saved);
  return result;
}

// --- Narrow directory builders ---

int zel_get_machine_dir(char* out) {
  if (out == nullptr) return 0;
  const std::string mach = this_machine_name();
  out[0] = 0;
  // Machine types without a directory name end here with an empty out, instead of naming the
  // system directory itself.
  if (mach.empty()) return 0;
  return put_narrow(system_dir_narrow(false) + "/" + mach, out);
}

int zel_get_machine_obj_dir(char* out) {
  if (out == nullptr) return 0;
  const std::string mach = this_machine_name();
  out[0] = 0;
  if (mach.empty()) return 0;
  return put_narrow(system_dir_narrow(false) + "/" + mach + "/obj", out);
}

int zel_get_bin_dir(char* out) {
  if (out == nullptr) return 0;
  return put_narrow(system_dir_narrow(true) + "\\bin", out);
}

int zel_find_in_obj_dir(const char* name, char* out) {
  if (out == nullptr) return 0;
  out[0] = 0;
  if (name == nullptr || name[0] == 0) return 0;
  // A name that exists as given wins over the object directory and is returned unchanged, so a
  // relative name may be found from the current directory first.
  if (exists(widen(name))) return put_narrow(name, out);
  const std::string mach = lower_ascii(this_machine_name());
  if (mach.empty()) return 0;
  const std::string full = system_dir_narrow(true) + "\\" + mach + "\\obj\\" + name;
  if (!exists(widen(full.c_str()))) return 0;
  return put_narrow(full, out);
}

// --- Small path helpers ---

int zel_path_is_dot_relative(const ZelWchar* path) {
  if (path == nullptr) return 1;
  const WString p(path);
  if (p == u"." || p == u".." || p.compare(0, 2, u".\\") == 0 || p.compare(0, 3, u"..\\") == 0) {
    return 0;
  }
  return 1;
}

void zel_path_add_backslash(ZelWchar* dir) {
  if (dir == nullptr) return;
  const int32_t length = zel_wstrlen(dir);
  // The buffer must hold ZEL_PATHFORM_SIZE units. At the longest accepted length, size - 2, the
  // backslash and the terminator take the last two places; a longer text is left unchanged. An
  // empty text becomes "\".
  if (length >= ZEL_PATHFORM_SIZE - 1 || (length > 0 && dir[length - 1] == u'\\')) return;
  dir[length] = u'\\';
  dir[length + 1] = 0;
}

void zel_wstr_lower_in_place(ZelWchar* text) {
  for (; text != nullptr && *text != 0; text++)
    if (*text >= u'A' && *text <= u'Z') *text = static_cast<ZelWchar>(*text - u'A' + u'a');
}

// --- Path records ---

int zel_path_record_init(ZelPathRecord* rec, const ZelWchar* name) {
  if (rec == nullptr) return 0;
  memset(rec, 0, sizeof *rec);
  // -1 means that no version is recorded; zel_path_record_full_name uses a version only from 1 up.
  // The other fields start empty or zero.
  rec->version = -1;
  if (name != nullptr) {
    zel_wstrncpy(rec->name, name, ZEL_PATH_RECORD_NAME_SIZE - 1);
    rec->name[ZEL_PATH_RECORD_NAME_SIZE - 1] = 0;
    zel_wstr_lower_in_place(rec->name);
  }
  return 1;
}

// -2 for a NULL record keeps that case apart from the -1 of a record without a version.
int32_t zel_path_record_version(const ZelPathRecord* rec) { return rec != nullptr ? rec->version : -2; }

int zel_path_record_set_dir(ZelPathRecord* rec, const ZelWchar* dir) {
  if (rec == nullptr || dir == nullptr || zel_wstrlen(dir) >= ZEL_PATHFORM_SIZE - 1) return 0;
  ZelWchar text[ZEL_PATHFORM_SIZE];
  zel_wstrcpy(text, dir);
  // With a closing backslash the split takes the last component as part of the directory and not
  // as a file name. The length test above leaves room for it, and zel_dir_to_slash_form drops it
  // again.
  zel_path_add_backslash(text);
  ZelWchar host[ZEL_PATHFORM_SIZE], device[ZEL_PATHFORM_SIZE], rest[ZEL_PATHFORM_SIZE];
  zel_split_full_name_ws(text, host, device, rest, nullptr, nullptr, nullptr);
  // Host and device are measured before the record is touched, so a directory refused here leaves
  // the old base whole.
  if (zel_wstrlen(host) >= ZEL_PATH_RECORD_HOST_SIZE ||
      zel_wstrlen(device) >= ZEL_PATH_RECORD_DEVICE_SIZE) {
    return 0;
  }
  zel_wstrcpy(rec->host, host);
  zel_wstrcpy(rec->device, device);
  zel_dir_to_slash_form(rest, rec->base_dir);
  return 1;
}

// Answers 1 only when the resulting directory exists, but the fields are stored before that test.
// After a 0 the record may therefore already hold the new directories.
int zel_path_record_set(const ZelWchar* base_dir, const ZelWchar* rel_dir, ZelPathRecord* rec) {
  if (rec == nullptr) return 0;
  const bool has_base = base_dir != nullptr && base_dir[0] != 0;
  const bool has_rel = rel_dir != nullptr && rel_dir[0] != 0;
  if (!has_base && !has_rel) return 0;
  if (zel_path_is_dot_relative(base_dir) == 0 || zel_path_is_dot_relative(rel_dir) == 0) return 0;
  if (has_base && !zel_path_record_set_dir(rec, base_dir)) return 0;
  // Without a new base the old one is cleared, or the relative directory would be joined to a base
  // of an earlier call.
  if (!has_base) rec->host[0] = rec->device[0] = rec->base_dir[0] = 0;
  if (!put_wide(wstr(rel_dir), rec->rel_dir, ZEL_PATH_RECORD_DIR_SIZE)) return 0;
  ZelWchar joined[ZEL_PATHFORM_SIZE];
  if (!zel_path_record_dir_part(rec, 1, joined)) return 0;
  return zel_is_directory_ws(joined);
}

int zel_path_record_dir_part(const ZelPathRecord* rec, int with_rel, ZelWchar* out) {
  if (out == nullptr) return 0;
  out[0] = 0;
  if (rec == nullptr) return 0;
  // With only a relative directory the answer depends on the current directory at the time of the
  // call. Without a base, and with the relative directory empty or not asked for, there is nothing
  // to name.
  if (!record_has_base(rec, nullptr)) {
    if (with_rel == 0 || rec->rel_dir[0] == 0) return 0;
    const ZelWchar* bs = zel_path_slash_to_backslash(rec->rel_dir);
    return zel_resolve_dir_path(wstr(bs).c_str(), out);
  }
  const RecordDir dir = record_dir(rec, nullptr, with_rel != 0);
  zel_build_full_name_ws(dir.host.c_str(), dir.device.c_str(), dir.dir.c_str(), u"", 0, out);
  return out[0] != 0 ? 1 : 0;
}

int zel_path_record_full_name(const ZelPathRecord* rec, const ZelWchar* base_override,
                              int version_flag, ZelWchar* out) {
  if (out == nullptr) return 0;
  out[0] = 0;
  if (rec == nullptr) return 0;
  const bool has_base = record_has_base(rec, base_override);
  // A record with nothing but a name gives that name as it stands, without a version even when
  // version_flag asks for one.
  if (!has_base && rec->rel_dir[0] == 0) {
    zel_wstrcpy(out, rec->name);
    return out[0] != 0 ? 1 : 0;
  }
  // This comes before the local cases because a remote relative directory already says where it
  // lies: the base and the override are not used, and no version is added.
  if (zel_is_remote_name(rec->rel_dir)) {
    return zel_compose_remote_name(rec->rel_dir, rec->name, u"", 0, out) == 0 ? 1 : 0;
  }
  WString full;
  if (!has_base) {
    ZelWchar resolved[ZEL_PATHFORM_SIZE];
    const ZelWchar* bs = zel_path_slash_to_backslash(rec->rel_dir);
    if (!zel_resolve_dir_path(wstr(bs).c_str(), resolved)) return 0;
    std::vector<ZelWchar> joined(zel_wstrlen(resolved) + zel_wstrlen(rec->name) + 4);
    zel_join_backslash_path(resolved, rec->name, joined.data());
    full = joined.data();
  } else {
    const RecordDir dir = record_dir(rec, base_override, true);
    ZelWchar built[ZEL_PATHFORM_SIZE];
    zel_build_full_name_ws(dir.host.c_str(), dir.device.c_str(), dir.dir.c_str(), rec->name, 0, built);
    full = built;
  }
  if (full.empty()) return 0;
  if (version_flag > 0 && !zel_is_directory_ws(full.c_str())) {
    // A recorded version wins; otherwise the highest one found for the file is taken. Version 3
    // turns "a.map" into "a.map.3". With no version found the name stays without a suffix, and a
    // directory never gets one.
    const int version = rec->version >= 1 ? rec->version : zel_get_highest_version(full.c_str());
    if (version >= 1) {
      std::string suffix(1, '.');
      suffix += std::to_string(version);
      full += widen(suffix.c_str());
    }
  }
  return put_wide(full, out, ZEL_PATHFORM_SIZE);
}

const ZelWchar* zel_path_record_name_only(const ZelPathRecord* rec) {
  s_name_only[0] = 0;
  if (rec == nullptr) return s_name_only;
  ZelWchar cut[ZEL_PATHFORM_SIZE];
  zel_cut_ext_ws(rec->name, cut);
  zel_wstrcpy(s_name_only, cut);  // no longer than the record's name
  return s_name_only;
}

// Joins the relative directory and the shortened name only; host, device, base and version are
// left out. A separator is added just when both parts are there and the directory does not end in
// one.
int zel_path_record_os_name(const ZelPathRecord* rec, ZelWchar* out) {
  if (out == nullptr) return 0;
  out[0] = 0;
  if (rec == nullptr) return 0;
  WString dir = rec->rel_dir;
  replace_all(dir, u'/', u'\\');
  const WString name = zel_path_record_name_only(rec);
  WString text = dir;
  if (!dir.empty() && !name.empty() && dir.back() != u'\\') text += u'\\';
  text += name;
  return put_wide(text, out, ZEL_PATHFORM_SIZE);
}

// The last part is the name and those before it form the relative directory: "a", "", "b", "n"
// give the directory "a\b" and the name "n". The name keeps its case, unlike in
// zel_path_record_init. No parts at all count as success and change nothing.
int zel_path_record_set_from_parts(ZelPathRecord* rec, const ZelWchar* const* parts, int count) {
  if (rec == nullptr || parts == nullptr || count <= 0) return 1;
  WString dir;
  for (int i = 0; i < count - 1; i++) {
    if (parts[i] == nullptr || parts[i][0] == 0) continue;
    if (!dir.empty()) dir += u'\\';
    dir += parts[i];
  }
  if (!put_wide(dir, rec->rel_dir, ZEL_PATH_RECORD_DIR_SIZE)) return 0;
  if (!put_wide(wstr(parts[count - 1]), rec->name, ZEL_PATH_RECORD_NAME_SIZE)) return 0;
  return 1;
}

// Each output buffer must hold ZEL_PATH_RECORD_DIR_SIZE units. Pieces beyond max are dropped
// without a sign: "a/b" with the name "n" and a max of 2 gives "a" and "b" and answers 2.
int zel_path_record_split_dir(ZelWchar* const* parts, int max, const ZelPathRecord* rec) {
  if (parts == nullptr || rec == nullptr || max <= 0) return 0;
  int filled = 0;
  // The relative directory is cut at either separator: it is stored with '/'
  // or, when set from components, with '\'.
  WString piece;
  auto flush = [&]() {
    // Empty pieces, from a leading or doubled separator, are skipped and take no output buffer.
    if (!piece.empty() && filled < max) put_wide(piece, parts[filled++], ZEL_PATH_RECORD_DIR_SIZE);
    piece.clear();
  };
  for (const ZelWchar* p = rec->rel_dir; *p != 0; p++) {
    if (*p == u'/' || *p == u'\\') {
      flush();
    } else {
      piece += *p;
    }
  }
  // The last component has no separator after it, so it is still waiting in `piece` when the loop
  // ends.
  flush();
  if (rec->name[0] != 0 && filled < max) put_wide(rec->name, parts[filled++], ZEL_PATH_RECORD_DIR_SIZE);
  return filled;
}
