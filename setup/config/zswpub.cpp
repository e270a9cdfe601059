// Web publishing configure step: the CGI program moved into the CGI
// directory, the files the copy placed in the architecture tree removed
// after a successful move, and the MIME types file completed.
#include "setup/config/zswpub.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/pfaops.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "setup/zscdidx.h"
#include "setup/zsfile.h"
#include "setup/zsperm.h"

namespace {

struct MimeType {
  const char* type;
  const char* line;
};
const MimeType kMimeTypes[] = {{"image/cgm", "image/cgm cgm\n"},
                               {"x-world/x-vrml", "x-world/x-vrml wrl vrml\n"}};

std::string backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

int file_mode(const char* path, int* mode) {
  ZelFile* rec = nullptr;
  if (pfa_alloc_zel_file(&rec) != PFA_E_NO_ERROR) return 0;
  int ok = pfa_set_full_name(rec, path) == PFA_E_NO_ERROR && pfa_get_mode(rec, mode) == PFA_E_NO_ERROR;
  pfa_free_zel_file(&rec);
  return ok;
}

int move_program(const std::string& from, const std::string& to) {
  if (!zs_access(from.c_str(), 0)) return 0;
  if (zs_access(to.c_str(), 0)) zs_chmod(to.c_str(), 0755);
  if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
    return 0;
  }
  zs_chmod(to.c_str(), 0555);
  return 1;
}

// Removes the files of the action's sections that lie in the architecture
// tree, then the directories they leave empty, deepest first; whatever
// else is in the tree stays.
void remove_copied(const SetupAction* action, const std::string& docroot, const std::string& arch) {
  std::vector<std::string> dirs;
  std::string prefix = arch + "/";
  for (int32_t i = 0; action->sections != nullptr && i < XAR_COUNT(&action->sections); i++) {
    CdIndexEntry* entries = zs_find_cdsection(action->sections[i]);
    for (int32_t j = 0; entries != nullptr && j < XAR_COUNT(&entries); j++) {
      std::string dest = entries[j].dest != nullptr ? entries[j].dest : "";
      std::replace(dest.begin(), dest.end(), '\\', '/');
      if (dest.compare(0, prefix.size(), prefix) != 0 || dest.find("..") != std::string::npos) continue;
      std::string path = backslashed(docroot + "/" + dest);
      if (zs_access(path.c_str(), 0)) {
        zs_chmod(path.c_str(), 0755);
        zs_remove_file(path.c_str());
      }
      for (size_t slash = dest.rfind('/'); slash != std::string::npos && slash >= arch.size();
           slash = slash == 0 ? std::string::npos : dest.rfind('/', slash - 1)) {
        dirs.push_back(dest.substr(0, slash));
      }
    }
  }
  dirs.push_back(arch);
  std::sort(dirs.begin(), dirs.end());
  dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
  std::sort(dirs.begin(), dirs.end(), [](const std::string& a, const std::string& b) {
    return a.size() > b.size();
  });
  // A directory that still holds something is not removed.
  for (const std::string& d : dirs) RemoveDirectoryA(backslashed(docroot + "/" + d).c_str());
}

// Appends the missing types through a replacement, so a failed write
// leaves the file as it was; the file keeps its mode.
int complete_mime(const char* path) {
  std::string text;
  FILE* in = win_fopen(path, "rb");
  if (in == nullptr) return 0;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
  fclose(in);
  std::string missing;
  for (const MimeType& m : kMimeTypes) {
    if (text.find(m.type) == std::string::npos) missing += m.line;
  }
  if (missing.empty()) return 1;
  int mode = 0;
  int known = file_mode(path, &mode);
  zs_chmod(path, 0755);
  ZsReplaceFile out;
  int ok = zs_replace_begin(path, &out);
  if (ok) {
    // A last line without its line end would join the first new line.
    if (!text.empty() && text.back() != '\n') text += "\n";
    zs_replace_write(&out, text.data(), static_cast<int32_t>(text.size()));
    zs_replace_write(&out, missing.data(), static_cast<int32_t>(missing.size()));
    ok = zs_replace_commit(&out);
  }
  if (known) zs_chmod(path, mode);
  return ok;
}

}  // namespace

int zs_cfg_wpub(const SetupAction* action) {
  SetupState* state = zs_get_state();
  if (action == nullptr || action->archs == nullptr || XAR_COUNT(&action->archs) < 1) return 0;
  std::string docroot = state->wpub_docroot;
  std::string arch = action->archs[0];
  if (docroot.empty() || arch.empty() || strpbrk(arch.c_str(), "/\\") != nullptr ||
      arch.find("..") != std::string::npos) {
    return 0;
  }
  std::string tree = backslashed(docroot + "/" + arch);
  std::string from = tree + "\\obj\\zelcgi";
  std::string to = backslashed(std::string(state->wpub_cgidir) + "/zelcgi.exe");

  // The mode change leaves the working directory at the tree's top, which
  // then could not be removed: the setup's own is put back first.
  char cwd[ZS_PATH_SIZE] = "";
  const DWORD got = GetCurrentDirectoryA(sizeof cwd, cwd);
  zs_recur_chmod(tree.c_str(), 0755, -1, -1);
  if (got > 0 && got < sizeof cwd) SetCurrentDirectoryA(cwd);
  int moved = move_program(from, to);
  if (moved) {
    remove_copied(action, docroot, arch);
  } else {
    zs_recur_chmod(tree.c_str(), 0555, -1, -1);
    if (got > 0 && got < sizeof cwd) SetCurrentDirectoryA(cwd);
  }
  if (!complete_mime(state->wpub_mimepath)) return 0;
  return moved;
}
