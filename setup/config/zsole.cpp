// OLE server configuration: the form's values, its check, and the run of
// the OLE server program's installation.
#include "setup/config/zsole.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "platform/process.h"
#include "setup/zsmain.h"
#include "setup/zspriv.h"
#include "setup/zsstate.h"
#include "setup/zswin95.h"

namespace {

// Takes the OLE server settings from the previous registration to the form, from the form to the
// setup state, and from there to the installer's environment. One language table drives both
// option menus and the choice of DLL, and its first entry is the fallback throughout. The form
// functions work on the first action's load point; accepting the form stores the settings and
// queues action 54. zs_cfg_ole relies on those stored settings, so the form check has to succeed
// before it runs.
struct OleLang {
  const char* entry;  // the option menus' text
  const char* dir;    // text/<dir> of the load point
  const char* dll;    // DLL base name
};
// The menus' order after "Usascii".
const OleLang kLangs[] = {{"Usascii", "usascii", "zeloleus"},
                          {"French", "french", "zelolefr"},
                          {"German", "german", "zelolede"},
                          {"Japanese", "japanese", "zelolejp"},
                          {"Italian", "italian", "zeloleit"}};

// The cast matters because tolower is undefined for negative char values.
std::string lower(std::string text) {
  for (char& ch : text) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  return text;
}

const char* first_loadpoint() {
  SetupState* s = zs_get_state();
  if (s->actions == nullptr || XAR_COUNT(&s->actions) < 1) return nullptr;
  return s->actions[0].loadpoint;
}

// Nothing is put between directory and file name, so the directory has to end in a separator. An
// empty string means there is no boot directory, and callers then skip the file.
std::string ini_path() {
  char dir[ZS_PATH_SIZE];
  if (!zs_get_winbootdir(dir)) return std::string();
  return std::string(dir) + "zelobj.ini";
}

std::string obj_path(const char* loadpoint, const char* file) {
  return std::string(loadpoint) + "\\" + zs_get_machname() + "\\obj\\" + file;
}

bool has_blank(const char* text) { return strchr(text, ' ') != nullptr; }

}  // namespace

// Without an action it answers 0 before touching the form, so the caller should pass an
// initialized one.
int zs_ole_form_defaults(OleForm* form) {
  const char* lp = first_loadpoint();
  if (lp == nullptr) return 0;
  std::string ini = ini_path();
  char lang[ZS_PATH_SIZE] = "", dll[ZS_PATH_SIZE] = "";
  form->zelexe[0] = form->zeldir[0] = form->oledir[0] = '\0';
  if (!ini.empty()) {
    zs_read_inivalue(ini.c_str(), "ZEL_E_EXECUTABLE", form->zelexe);
    zs_read_inivalue(ini.c_str(), "ZELV_START_DIRECTORY", form->zeldir);
    zs_read_inivalue(ini.c_str(), "ZELOBJ_START_DIRECTORY", form->oledir);
    zs_read_inivalue(ini.c_str(), "LANG", lang);
    zs_read_inivalue(ini.c_str(), "ZELOBJ_LANG_DLL", dll);
  }
  // The stored code's name in the language table; an unknown one is none.
  std::string lang_name;
  if (lang[0] != '\0') {
    int32_t code = zel_lang_code_from_name(lang);
    if (zel_lang_code_is_known(code) && zel_lang_name(code) != nullptr) lang_name = zel_lang_name(code);
  }
  form->langs.clear();
  form->dlls.clear();
  // Index 0 is "Usascii", which is listed without a look at the disk, so both selections are valid
  // even when nothing else is installed.
  form->lang_sel = form->dll_sel = 0;
  for (const OleLang& l : kLangs) {
    bool first = &l == &kLangs[0];
    std::string text_dir = std::string(lp) + "\\text\\" + l.dir;
    if (first || zs_access(text_dir.c_str(), 0)) {
      // The size before the push is the index the entry will get. With French absent, German has
      // index 1 although it is third in the table.
      if (!lang_name.empty() && lang_name == l.dir) form->lang_sel = static_cast<int>(form->langs.size());
      form->langs.push_back(l.entry);
    }
    std::string dll_file = obj_path(lp, (std::string(l.dll) + ".dll").c_str());
    if (first || zs_access(dll_file.c_str(), 0)) {
      // The stored value may be a whole path, so the base name is searched within it: "zelolede"
      // in "...\obj\zelolede.dll" selects German. The first match stays.
      if (!first && strstr(dll, l.dll) != nullptr && form->dll_sel == 0) {
        form->dll_sel = static_cast<int>(form->dlls.size());
      }
      form->dlls.push_back(l.entry);
    }
  }
  return 1;
}

// Fields are checked in order and the first bad one decides: an empty one gives its own number,
// one with a blank the next. An empty `zeldir` gives 1552, "C:\my dir" there gives 1553. Nothing
// is stored until all three pass.
int zs_ole_form_ok(const OleForm* form, const char* lang, const char* dll) {
  struct Field {
    const char* text;
    int empty_msg;
  } fields[] = {{form->zelexe, 1550}, {form->zeldir, 1552}, {form->oledir, 1554}};
  for (const Field& f : fields) {
    if (f.text[0] == '\0') return f.empty_msg;
    if (has_blank(f.text)) return f.empty_msg + 1;
  }
  const char* lp = first_loadpoint();
  if (lp == nullptr) return 1550;
  const OleLang* chosen = &kLangs[0];
  for (const OleLang& l : kLangs) {
    // A text that matches no entry leaves "Usascii" chosen; "Japanese" leads to zelolejp.dll.
    if (strcasecmp(dll, l.dir) == 0 || strcasecmp(dll, l.entry) == 0) chosen = &l;
  }
  SetupState* s = zs_get_state();
  zs_copy_text(s->ole.zelexe, ZS_PATH_SIZE, form->zelexe);
  zs_copy_text(s->ole.zeldir, ZS_PATH_SIZE, form->zeldir);
  zs_copy_text(s->ole.oledir, ZS_PATH_SIZE, form->oledir);
  zs_copy_text(s->ole.langlib, ZS_PATH_SIZE, obj_path(lp, (std::string(chosen->dll) + ".dll").c_str()).c_str());
  zs_copy_text(s->ole.lang, ZS_PATH_SIZE, lower(lang).c_str());
  zs_add_action(54, 0);
  return 0;
}

// The settings travel in the environment, so they must all be set before the program starts. The
// result rests on its exit code alone.
int zs_cfg_ole(const SetupAction* action) {
  if (action == nullptr) return 0;
  // An OLE action that no path step gave a load point works on the
  // flagship's, the first action's.
  const char* lp = action->loadpoint[0] != '\0' ? action->loadpoint : first_loadpoint();
  if (lp == nullptr || lp[0] == '\0') return 0;
  const SetupState* s = zs_get_state();
  zs_putenv("ZEL_DIRECTORY", lp);
  zs_putenv("ZEL_COMM_MSG_EXE", obj_path(lp, "zel_comm_msg.exe").c_str());
  zs_putenv("ZEL_E_EXECUTABLE", s->ole.zelexe);
  zs_putenv("ZELV_START_DIRECTORY", s->ole.zeldir);
  zs_putenv("ZELOBJ_START_DIRECTORY", s->ole.oledir);
  zs_putenv("ZELOBJ_LANG_DLL", s->ole.langlib);
  // The setup's own language was read at its start; the child alone sees
  // this one.
  zs_putenv("LANG", s->ole.lang);
  zs_putenv("ZELOBJ_HELPFILE", (std::string(lp) + "\\text\\usascii\\zelole.hlp").c_str());

  // The previous registration is moved aside, not deleted, so that a
  // failed run can give it back.
  std::string ini = ini_path();
  std::string saved = ini.empty() ? std::string() : ini + ".old";
  bool moved = false;
  if (!ini.empty() && zs_access(ini.c_str(), 0)) {
    // A copy left by an earlier run makes way for the current registration.
    if (zs_access(saved.c_str(), 0)) zs_remove_file(saved.c_str());
    moved = MoveFileExA(ini.c_str(), saved.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  }

  std::string command;
  // Quoted because the load point may contain blanks.
  win_append_quoted_argument(&command, obj_path(lp, "zelobj.exe").c_str());
  command += " /install";
  int code = zs_exec_hidden(command.c_str());
  if (code == 0) {
    // `moved` limits the clean-up and the restore to a copy made by this run.
    if (moved) zs_remove_file(saved.c_str());
    return 1;
  }
  printf("ERROR:  failed to Configure KVX OLE Server (%s)\n", command.c_str());
  fflush(stdout);
  // Replaces whatever registration the failed run may have written.
  if (moved) MoveFileExA(saved.c_str(), ini.c_str(), MOVEFILE_REPLACE_EXISTING);
  return 0;
}
