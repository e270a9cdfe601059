// Application-manager menu step: start rows, the rewrite of config.apm
// from them, and the application manager's load-point test.
#include "setup/config/zsappmenu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/pfaops.h"
#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "setup/config/zsappmgr.h"
#include "setup/zsmain.h"
#include "setup/zsstate.h"
#include "setup/zstables.h"

// The order matters: zs_add_apm_start_row uses the index, giving entry 0 the keyword "zel" and
// entry 2 a label without a type, and zs_split_apm_label takes the first name it finds.
const char* const apm_type_names[APM_TYPE_COUNT] = {"Zel/Vantel", "Zel/NCPOST", "Other"};

namespace {

// Filled by the dialog or from config.apm, and emptied by zs_cfg_appmgr once it has built the new
// text.
std::vector<AppmgrStartRow> g_rows;
// Tells an empty list the user asked for from rows never given. Only in the second case does
// zs_cfg_appmgr take the rows from the file.
bool g_rows_given = false;

int file_mode(const char* path, int* mode) {
  ZsFileRec rec;
  return rec.rec != nullptr && pfa_set_full_name(rec.rec, path) == PFA_E_NO_ERROR &&
         pfa_get_mode(rec.rec, mode) == PFA_E_NO_ERROR;
}

// Reads config.apm: the entries, and the text outside the sections.
AppmgrConfig* read_apm(const char* path, std::string* outside) {
  FILE* in = win_fopen(path, "rb");
  if (in == nullptr) return nullptr;
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  if (out == nullptr) {
    fclose(in);
    return nullptr;
  }
  AppmgrConfig* config = apm_read(in, out);
  // The stream must be closed before buffer and size are read, as open_memstream only brings them
  // up to date on a flush or close. The buffer then belongs to this function, which frees it.
  fclose(out);
  outside->assign(buffer != nullptr ? buffer : "", size);
  free(buffer);
  return config;
}

// The keyword of the entry as read with this label and command, if any.
const char* word_as_read(const AppmgrConfig* config, const AppmgrStartRow& row) {
  // Label and command must both match exactly, and the first such entry wins. The result points
  // into config, so it is good only until apm_free.
  for (const AppmgrEntry* e = config->start_head; e != nullptr; e = e->next) {
    if (e->label != nullptr && e->command != nullptr && strcmp(e->label, row.label) == 0 &&
        strcmp(e->command, row.path) == 0) {
      return e->word;
    }
  }
  return nullptr;
}

// All outside text is written first and the entries after it, so text that stood between or after
// the sections moves ahead of them.
std::string write_config(const std::string& outside, const AppmgrConfig* config) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  if (out == nullptr) return std::string();
  fwrite(outside.data(), 1, outside.size(), out);
  apm_write(config, out);
  fclose(out);
  std::string text(buffer != nullptr ? buffer : "", size);
  free(buffer);
  return text;
}

}  // namespace

// The whole label and "Other" are set first and stand when no type name is found. "Mill
// Zel/NCPOST" gives command "Mill" and type "Zel/NCPOST"; "Notepad" stays whole as type "Other".
void zs_split_apm_label(const char* label, char* command, char* type) {
  zs_copy_text(command, ZS_PATH_SIZE, label);
  zs_copy_text(type, ZS_PATH_SIZE, "Other");
  for (const char* name : apm_type_names) {
    if (strstr(label, name) == nullptr) continue;
    zs_copy_text(type, ZS_PATH_SIZE, name);
    const char* blank = strrchr(label, ' ');
    // Labels of type "Other" carry no type suffix, so one that merely contains the word, such as
    // "Other tools", is not cut at its last blank.
    if (strcmp(name, "Other") != 0 && blank != nullptr) {
      size_t n = static_cast<size_t>(blank - label);
      if (n > ZS_PATH_SIZE - 1) n = ZS_PATH_SIZE - 1;
      memcpy(command, label, n);
      command[n] = '\0';
    }
    return;
  }
}

// Does the reverse of zs_split_apm_label: "Mill" with type "Zel/NCPOST" becomes the label "Mill
// Zel/NCPOST" inside double quotes, while type "Other" adds nothing to the command.
int zs_add_apm_start_row(const char* command, const char* path, const char* type) {
  if (command == nullptr || path == nullptr || type == nullptr) return 0;
  int kind = -1;
  for (int i = 0; i < APM_TYPE_COUNT; i++) {
    if (strcmp(type, apm_type_names[i]) == 0) kind = i;
  }
  if (kind < 0) return 0;
  std::string inner = kind == 2 ? std::string(command) : std::string(command) + " " + type;
  if (!apm_label_ok(inner.c_str()) || !apm_command_ok(path)) return 0;
  AppmgrStartRow row = {};
  std::string label = "\"" + inner + "\"";
  // The added quotes count towards the size limit. The row is still local here, so a text that
  // does not fit leaves g_rows as it was.
  if (!zs_copy_text(row.label, ZS_PATH_SIZE, label.c_str()) ||
      !zs_copy_text(row.path, ZS_PATH_SIZE, path)) {
    return 0;
  }
  zs_copy_text(row.word, ZS_PATH_SIZE, kind == 0 ? "zel" : "");
  g_rows.push_back(row);
  g_rows_given = true;
  return 1;
}

void zs_apm_rows_given() { g_rows_given = true; }

int zs_count_apm_start_rows() { return static_cast<int>(g_rows.size()); }

// The pointer leads into g_rows and is no longer valid once a row is added or the rows are freed.
// An index out of range gives null.
const AppmgrStartRow* zs_get_apm_start_row(int n) {
  return n >= 0 && n < zs_count_apm_start_rows() ? &g_rows[static_cast<size_t>(n)] : nullptr;
}

void zs_free_apm_start_rows() {
  g_rows.clear();
  g_rows_given = false;
}

int zs_read_apm_rows(const char* config_path, const char* scratch_path, ZsWideLine** rows) {
  FILE* in = win_fopen(config_path, "rb");
  if (in == nullptr) return 0;
  FILE* out = win_fopen(scratch_path, "wb");
  if (out == nullptr) {
    fclose(in);
    return 0;
  }
  AppmgrConfig* config = apm_read(in, out);
  // Buffered text may fail to reach the disk only at the close, so its result counts. Entries that
  // were read are still appended when this makes the function return 0.
  int ok = fclose(out) == 0 && config != nullptr;
  char word[ZS_PATH_SIZE], label[ZS_PATH_SIZE], path[ZS_PATH_SIZE];
  for (int i = 0; config != nullptr && apm_get_entry(config, 1, i, word, label, path); i++) {
    char command[ZS_PATH_SIZE], type[ZS_PATH_SIZE];
    zs_split_apm_label(label, command, type);
    // The cells lie flat, three to an entry: starting from an empty array, the second entry has
    // its command at index 3, its path at 4 and its type at 5.
    for (const char* text : {static_cast<const char*>(command), static_cast<const char*>(path),
                             static_cast<const char*>(type)}) {
      ZsWideLine cell = {};
      strtows(cell, text);
      xar_alloc_or_append(rows, 1, sizeof(ZsWideLine), 8, &cell);
    }
  }
  apm_free(config);
  return ok;
}

int zs_apm_rows_from_file(const char* config_path) {
  std::string outside;
  AppmgrConfig* config = read_apm(config_path, &outside);
  if (config == nullptr) return 0;
  // Earlier rows are dropped only now, so a file that cannot be read leaves them alone.
  g_rows.clear();
  char word[ZS_PATH_SIZE], label[ZS_PATH_SIZE], path[ZS_PATH_SIZE];
  for (int i = 0; apm_get_entry(config, 1, i, word, label, path); i++) {
    char command[ZS_PATH_SIZE], type[ZS_PATH_SIZE];
    zs_split_apm_label(label, command, type);
    if (!zs_add_apm_start_row(command, path, type)) {
      char line[ZS_PATH_SIZE * 2];
      snprintf(line, sizeof line, "ERROR:  zs_apm_rows_from_file() - entry %s left out\n", label);
      zs_trace(line);
    }
  }
  // Set here as well because a file without start entries adds no row, and that empty list still
  // counts as given.
  g_rows_given = true;
  apm_free(config);
  return 1;
}

int zs_cfg_appmgr(const SetupAction*) {
  char path[ZS_PATH_SIZE];
  if (!zs_get_apm_path(path)) return 0;
  if (!g_rows_given && !zs_apm_rows_from_file(path)) return 0;
  std::string outside;
  AppmgrConfig* config = read_apm(path, &outside);
  if (config == nullptr) {
    zs_free_apm_start_rows();
    return 0;
  }
  // Build the new start list; list 0 stays as read.
  AppmgrConfig fresh = {config->on_start_head, config->on_start_tail, nullptr, nullptr};
  for (const AppmgrStartRow& row : g_rows) {
    // The keyword comes from the entry as read when there is one, otherwise from the row. An empty
    // keyword is passed on as null.
    const char* kept = word_as_read(config, row);
    const char* word = kept != nullptr ? kept : row.word;
    apm_add_entry(&fresh, 1, word[0] != '\0' ? word : nullptr, row.label, row.path);
  }
  std::string text = write_config(outside, &fresh);
  // Only list 1 is cleared, because list 0 of fresh is borrowed from config and is freed with it
  // on the next line. Both must wait until the text is built.
  apm_clear_list(&fresh, 1);
  apm_free(config);
  // The rows go before the file is written, so after a failed write the next call starts again
  // from config.apm.
  zs_free_apm_start_rows();

  int mode = 0;
  // The mode has to be read before the file is made writable, or a failed replacement would put
  // back 0755 instead of the old mode.
  int known = file_mode(path, &mode);
  zs_chmod(path, 0755);
  ZsReplaceFile out;
  int ok = zs_replace_begin(path, &out);
  if (ok) {
    zs_replace_write(&out, text.data(), static_cast<int32_t>(text.size()));
    ok = zs_replace_commit(&out);
  }
  if (ok) {
    zs_chmod(path, 0555);
  } else if (known) {
    zs_chmod(path, mode);
  }
  return ok;
}

// Names are compared with case, so "Bin" is foreign although "bin" is listed. The first foreign
// name ends the search with 0.
int zs_check_appmgr_dir(const char* dir) {
  static const char* const kNames[] = {"appmgr", "bin",     "install",  "zelsetup", "obj",
                                       "text",   "zelole",  "zelbatch", "zeltable"};
  ZsName* archs = nullptr;
  zs_get_archnames(&archs);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((std::string(dir) + "\\*").c_str(), &found);
  int result = 1;
  if (search == INVALID_HANDLE_VALUE) {
    // A directory with no entry at all passes; any other failure to list it, such as a missing
    // path, gives 0.
    result = GetLastError() == ERROR_FILE_NOT_FOUND ? 1 : 0;
  } else {
    do {
      const char* name = found.cFileName;
      if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
      bool known = false;
      for (const char* k : kNames) known = known || strcmp(name, k) == 0;
      for (int32_t i = 0; archs != nullptr && i < XAR_COUNT(&archs); i++) {
        known = known || strcmp(name, archs[i]) == 0;
      }
      if (!known) result = 0;
    } while (result == 1 && FindNextFileA(search, &found));
    FindClose(search);
  }
  if (archs != nullptr) XAR_FREE(&archs);
  return result;
}
