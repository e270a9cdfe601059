// Documentation volumes: the CD's volume list and size files, the volume
// choice, the copies of the user guide and of the on-line help with their
// progress, the user guide's start script and the help's table of
// products.
#include "setup/config/zsdocs.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "foundation/xarray.h"
#include "setup/zsuif.h"
#include "platform/files.h"
#include "setup/config/zscmdfile.h"
#include "setup/zscdcopy.h"
#include "setup/zscdidx.h"
#include "setup/zsfile.h"
#include "setup/zsperm.h"
#include "setup/zsstate.h"
#include "setup/zstables.h"
#include "setup/zswdhook.h"

namespace {

// Copies documentation from the CD to an action's load point, reporting progress and leaving one
// message when it stops early. The configure step at the end opens the working dialog, makes the
// target writable, runs the user guide or the help copy by the CD's product, and then makes the
// tree read-only again. Both copies pass a Progress record along, whose message buffer carries
// first the percentage and then the failure or cancel text. CD paths are written with forward
// slashes and translated to real file names just before use. Volume names are kept with a trailing
// slash in the sections and stripped for file names.
constexpr int MSG_PERCENT = 550;
constexpr int MSG_CANCELLED = 809;
constexpr int MSG_DOCS_FAILED = 810;
constexpr int MSG_NO_VOLUME = 1000;

std::string lower(std::string text) {
  // The cast matters: tolower is undefined for negative values, which a plain char can hold for
  // bytes above 127.
  for (char& ch : text) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  return text;
}

std::string backslashed(std::string path) {
  for (char& ch : path) ch = ch == '/' ? '\\' : ch;
  return path;
}

// A path below a root, in Windows form.
std::string below(const char* root, const std::string& rel) {
  std::string base = root != nullptr ? root : "";
  // A separator is added only where the root lacks one, so "C:\zel" and "C:\zel\" with "bin/x"
  // both give "C:\zel\bin\x". An empty or null root leaves the path relative.
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  return backslashed(base + rel);
}

std::string cd(const std::string& rel) { return below(zs_get_cdroot(), rel); }

std::string vdir() {
  char out[ZS_PATH_SIZE];
  zs_get_prodvdir(out);
  return out;
}

std::string volume_name(const char* volume) {
  // Turns the stored form "kbc/" into "kbc", which file names such as "kbc.vol" and the product
  // markers need.
  std::string v = volume;
  while (!v.empty() && v.back() == '/') v.pop_back();
  return v;
}

int count_of(ZsName* list) { return list != nullptr ? XAR_COUNT(&list) : 0; }

bool cd_os_name(const std::string& path, int is_dir, std::string* out) {
  ZsFileRec rec;
  char name[ZS_PATH_SIZE * 2] = "";
  // The output string is assigned only after both lookups succeed, so a caller's value is
  // untouched on failure.
  if (rec.rec == nullptr || !get_pfa_cdfilename(rec.rec, path.c_str(), is_dir) ||
      pfa_get_os_name(rec.rec, name) != PFA_E_NO_ERROR) {
    return false;
  }
  *out = name;
  return true;
}

bool make_dirs(const std::string& path) {
  std::string p = backslashed(path);
  while (!p.empty() && p.back() == '\\') p.pop_back();
  if (p.empty() || zs_access(p.c_str(), 0)) return true;
  size_t cut = p.rfind('\\');
  // Parents are made first, by recursion. The limit on the cut stops at a drive root: "C:\zel\bin"
  // recurses to "C:\zel", whose last separator is at index 2, so "C:" is never created as a
  // directory.
  if (cut != std::string::npos && cut > 2 && !make_dirs(p.substr(0, cut))) return false;
  return zs_make_dir(p.c_str()) != 0;
}

bool copy_cd_file(const std::string& cdpath, const std::string& target) {
  std::string os;
  if (!cd_os_name(cdpath, 0, &os) || !zs_access(os.c_str(), 0)) return false;
  // An earlier run leaves its files read-only, so an existing target is made writable before it is
  // overwritten.
  if (zs_access(target.c_str(), 0)) zs_chmod(target.c_str(), 0755);
  return zs_copy_file(os.c_str(), target.c_str()) != 0;
}

bool copy_cd_tree(const std::string& cdpath, const std::string& target) {
  // The target directory must exist before the tree copy starts, and its name is passed on with a
  // closing backslash.
  return make_dirs(target) && zs_copy_cdtree(cdpath.c_str(), (backslashed(target) + "\\").c_str()) != 0;
}

// The copy's progress in the working dialog.
struct Progress {
  const char* wd;
  int64_t total;
  int64_t sum;
  int last;
  ZelWchar* message;
};

int percent_of(const Progress& p) {
  // A total below 100 bytes cannot be divided by its hundredth part.
  int64_t step = p.total / 100;
  // Total 50 and sum 20 give 40 by the second formula, and a total of 0 counts as complete.
  // Rounding the step down can overshoot: total 250 has step 2, so a sum of 250 gives 125, which
  // the next line limits to 100.
  int64_t pct = step > 0 ? p.sum / step : (p.total > 0 ? p.sum * 100 / p.total : 100);
  return static_cast<int>(pct < 0 ? 0 : pct > 100 ? 100 : pct);
}

// Shows `percent`; false when the user cancelled.
bool show(Progress* p, int percent) {
  // The same buffer holds the percentage and, after a cancel, the cancel text. Callers can
  // therefore return 0 at once and leave the message for the configure step to report.
  message_translate(p->message, ZS_PATH_SIZE, MSG_PERCENT, percent);
  if (zs_wd_update(p->wd, p->message, 0, percent)) return true;
  message_translate(p->message, ZS_PATH_SIZE, MSG_CANCELLED);
  return false;
}

bool advance(Progress* p, const char* volume) {
  // Adds the volume's "usascii" size whatever language was copied. The dialog is updated only when
  // the whole percentage rises, so a cancel during small volumes is noticed at the next rise.
  p->sum += zs_get_volsize(volume, "usascii");
  int pct = percent_of(*p);
  if (pct <= p->last) return true;
  p->last = pct;
  return show(p, pct);
}

int fail(ZelWchar* message, const std::string& what) {
  // Returns 0 so that a copy routine can set the message and leave in one statement.
  message_translate(message, ZS_PATH_SIZE, MSG_DOCS_FAILED, what.c_str());
  return 0;
}

// The user guide's start script, whole or not at all. The argument test
// uses %1 alone, and the program is started on two lines so that
// "-edit volumes" reaches it as two arguments.
int write_zelguide(const char* lp) {
  std::string path = below(lp, "bin\\zelguide.bat");
  // A load point that fails this test ends the step before an existing script is made writable or
  // replaced.
  if (!zs_batch_value_ok(lp)) return 0;
  if (zs_access(path.c_str(), 0)) zs_chmod(path.c_str(), 0755);
  ZsReplaceFile out;
  if (!zs_replace_begin(path.c_str(), &out)) return 0;
  // %MC% is left for the command interpreter to expand when the script runs, so the line that
  // changes i486_win95 to i486_95 must be written before the start lines. The quotes keep a load
  // point with blanks together as one program name.
  std::string program = "\"" + zs_batch_literal(lp) + "\\%MC%\\obj\\zelguide\"";
  zs_write_mc_header(&out, lp, "zelguide");
  zs_put_line(&out, "if \"%MC%\" == \"i486_win95\" set MC=i486_95");
  zs_put_line(&out, "");
  zs_put_line(&out, "set par1=");
  zs_put_line(&out, "if \"%1\" == \"-e\" set par1=-edit volumes");
  zs_put_line(&out, "");
  zs_write_setvar(&out, "ZELGUIDE_DIRECTORY", below(lp, "uifdoc\\").c_str());
  zs_write_setvar(&out, "ZEL_DOCS", lp);
  zs_put_line(&out, "if not \"%1\" == \"-e\" " + program);
  zs_put_line(&out, "if \"%1\" == \"-e\" " + program + " -edit volumes");
  // The script is set read-only only after the commit, since the mode belongs to the finished
  // file.
  if (!zs_replace_commit(&out)) return 0;
  zs_chmod(path.c_str(), 0555);
  return 1;
}

bool name_qualifies(const char* name) {
  for (const char* part : {".gif", ".GIF", ".class", ".CLASS", ".txt", ".TXT", ".h", ".H"}) {
    // The test looks anywhere in the name, not just at its end, because CD names may carry a
    // version such as ";1". That also lets ".h" admit ".htm" and ".html". Mixed case such as
    // ".Gif" does not match.
    if (strstr(name, part) != nullptr) return true;
  }
  return false;
}

// The HTML files of one language directory (not its subdirectories).
bool copy_html_files(const std::string& cddir, const std::string& target) {
  std::string os;
  if (!cd_os_name(cddir, 1, &os)) return false;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((backslashed(os) + "\\*").c_str(), &found);
  // A directory without entries counts as success; any other search error fails the copy.
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  bool ok = true;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    if (!name_qualifies(found.cFileName)) continue;
    std::string name = lower(found.cFileName);
    // CD names become plain lower-case ones: "INDEX.HTM;1" is written as "index.htm", and
    // "A.TXT.;1" loses its version and then the dot left at the end. The source path further down
    // still uses the name as it was found.
    size_t version = name.find(";1");
    if (version != std::string::npos) name.erase(version);
    if (!name.empty() && name.back() == '.') name.pop_back();
    std::string to = target + "\\" + name;
    if (zs_access(to.c_str(), 0)) zs_chmod(to.c_str(), 0755);
    if (!zs_copy_file((backslashed(os) + "\\" + found.cFileName).c_str(), to.c_str())) ok = false;
  } while (ok && FindNextFileA(search, &found));
  // A failed copy ends the loop instead of returning, so that the search handle is closed on that
  // path too.
  FindClose(search);
  return ok;
}

std::vector<std::string> chosen_names(const SetupAction* a) {
  std::vector<std::string> out;
  for (int i = 0; i < count_of(a->sections); i++) out.push_back(volume_name(a->sections[i]));
  return out;
}

// Rewrites products.htm of one language; it is replaced only when the
// whole filtered text was written.
int filter_products(const char* lp, const char* lang, const std::vector<std::string>& chosen) {
  std::string dir = below(lp, std::string("html\\") + lang);
  std::string path = dir + "\\products.htm";
  if (!zs_access(path.c_str(), 0)) return 1;  // nothing to adapt
  char** lines = nullptr;
  // The whole file is read into memory before the replacement begins, as source and target are the
  // same path.
  if (!zs_read_lines(path.c_str(), &lines)) {
    zs_free_lines(&lines);
    return 0;
  }
  zs_chmod(path.c_str(), 0755);
  ZsReplaceFile out;
  int ok = zs_replace_begin(path.c_str(), &out);
  for (int32_t i = 0; ok && i < XAR_COUNT(&lines); i++) {
    std::string line = zs_filter_product_line(std::string(lines[i]) + "\n", chosen, dir.c_str());
    // The lines come without their ends, so a newline is added before filtering. Write results are
    // not looked at here; success rests on the commit.
    zs_replace_write(&out, line.data(), static_cast<int32_t>(line.size()));
  }
  zs_free_lines(&lines);
  if (ok) ok = zs_replace_commit(&out);
  // Reached on success and failure alike, so the page is read-only again even when the old text
  // stays in place.
  zs_chmod(path.c_str(), 0555);
  return ok;
}

}  // namespace

int zs_docs_is_help() { return strcmp(zs_get_prodname(), "kvxhelp") == 0; }

int zs_list_volumes(std::vector<std::string>* volumes) {
  volumes->clear();
  std::string dir = zs_docs_is_help() ? cd("html/usascii/") : cd("volumes/" + vdir() + "/usascii/");
  std::string os;
  if (!cd_os_name(dir, 1, &os)) return 0;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((backslashed(os) + "\\*").c_str(), &found);
  // An empty directory is a successful listing with no volumes, which the choice later refuses
  // with its own message.
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    std::string name = lower(found.cFileName);
    size_t at = name.find(".vol");
    // "KBC.VOL;1" becomes "kbc/", the form that the sections store. A name that begins with ".vol"
    // has no volume name and is left out.
    if (at != std::string::npos && at > 0) volumes->push_back(name.substr(0, at) + "/");
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return 1;
}

static int64_t size_file(const std::string& path) {
  std::string os;
  if (!cd_os_name(path, 0, &os)) return 0;
  FILE* in = win_fopen(os.c_str(), "r");
  if (in == nullptr) return 0;
  char text[64] = "";
  size_t n = fread(text, 1, sizeof text - 1, in);
  fclose(in);
  text[n] = '\0';
  int64_t value = 0;
  for (const char* p = text; isdigit(static_cast<unsigned char>(*p)); p++) {
    // The bound leaves room for one more digit of up to 9, so the next step cannot overflow. A
    // number too large gives 0, like a missing or unreadable file, and reading stops at the first
    // non-digit: "1234 x" gives 1234.
    if (value > (INT64_MAX - 9) / 10) return 0;
    value = value * 10 + (*p - '0');
  }
  return value;
}

int64_t zs_get_pssize(const char* cdroot, const SetupAction* action) {
  int64_t total = 0;
  for (int i = 0; action != nullptr && i < count_of(action->langs); i++) {
    std::string lang = action->langs[i];
    total += size_file(below(cdroot, "psfiles/" + lang + "/psfiles.siz"));
  }
  return total;
}

int64_t zs_get_htmlsize(const char* cdroot, const SetupAction* action, const char* volume) {
  int64_t total = 0;
  for (int i = 0; action != nullptr && i < count_of(action->langs); i++) {
    std::string lang = action->langs[i];
    // The slash must go first, or "kbc/" would lead to "kbc/.siz". Languages without a size file
    // add 0, and a null action gives a total of 0.
    total += size_file(below(cdroot, "html/" + lang + "/" + volume_name(volume) + ".siz"));
  }
  return total;
}

int zs_docinfo_choose(const std::vector<std::string>& volumes, int instps) {
  if (volumes.empty()) return MSG_NO_VOLUME;
  SetupState* s = zs_get_state();
  for (int i = 0; s->actions != nullptr && i < XAR_COUNT(&s->actions); i++) {
    SetupAction* a = &s->actions[i];
    // Only the first action of type 16 or 62 receives the volumes. They are appended to sections
    // already there, so a caller that wants to replace a choice must empty the list beforehand.
    // Without such an action the result is 1000 and the PostScript choice stays unchanged.
    if (a->type != 16 && a->type != 62) continue;
    for (const std::string& v : volumes) {
      ZsName item = {};
      zs_copy_text(item, ZS_PATH_SIZE, v.c_str());
      xar_alloc_or_append(&a->sections, 1, sizeof(ZsName), 4, &item);
    }
    s->instps = instps;
    return 0;
  }
  return MSG_NO_VOLUME;
}

std::string zs_filter_product_line(const std::string& line, const std::vector<std::string>& chosen,
                                   const char* html_dir) {
  if (line.find("<!-- product ") == std::string::npos) return line;
  for (const std::string& v : chosen) {
    // The marker is matched with its closing " -->", so choosing "kb" does not keep the line of
    // "kbc".
    if (line.find("<!-- product " + v + " -->") != std::string::npos) return line;
  }
  // The third blank-separated word names an installed file or directory.
  std::vector<std::string> words;
  for (size_t at = 0; words.size() < 3;) {
    at = line.find_first_not_of(" \t\r\n", at);
    // Ends the search on a short line too: after a last word without a following blank the
    // position is npos, and the next search from there finds nothing.
    if (at == std::string::npos) break;
    size_t end = line.find_first_of(" \t\r\n", at);
    words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end;
  }
  // A word with a separator, or "..", is not looked up, which keeps the test to names directly
  // inside the language directory.
  if (words.size() == 3 && words[2].find_first_of("\\/") == std::string::npos && words[2] != ".." &&
      zs_access(below(html_dir, words[2]).c_str(), 0)) {
    return line;
  }
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // Blanking the first comment end stretches the comment over the whole line: "<!-- product kb -->
  // <li>KB" keeps its opening, loses the inner "-->" and gets a new one after "KB". The line end
  // is removed before and put back after it.
  size_t close = text.find("-->");
  if (close != std::string::npos) text.replace(close, 3, "   ");
  return text + " -->\n";
}

int zs_copy_userguide(const SetupAction* a, const char* wdname, ZelWchar* message) {
  const char* lp = a->loadpoint;
  Progress p = {wdname, 0, 0, 0, message};
  // Multiplied by the number of languages because each volume's size is added once per language as
  // the copy goes on.
  p.total = count_of(a->langs) * zs_get_sectlist_size(a->type, a->sections, a->langs, 0);
  const std::string v = vdir();
  const std::string voldir = "volumes/" + v + "/";
  if (!make_dirs(below(lp, voldir)) ||
      !copy_cd_file(cd(voldir + "product.txt"), below(lp, voldir + "product.txt"))) {
    return fail(message, below(lp, voldir + "product.txt"));
  }
  for (int i = 0; i < count_of(a->archs); i++) {
    char shortname[ZS_PATH_SIZE];
    zs_get_archshort(a->archs[i], shortname);
    if (!copy_cd_tree(cd(std::string(shortname) + "/"), below(lp, shortname))) {
      return fail(message, below(lp, shortname));
    }
    // Redrawing at 0 moves no gauge, but it gives the user a chance to cancel between the large
    // trees.
    if (!show(&p, 0)) return 0;
  }
  if (!copy_cd_tree(cd("uifdoc/"), below(lp, "uifdoc"))) return fail(message, below(lp, "uifdoc"));
  if (!show(&p, 0)) return 0;
  // The script's directory must exist before the script is written into it.
  if (!make_dirs(below(lp, "bin")) || !write_zelguide(lp)) return fail(message, below(lp, "bin\\zelguide.bat"));
  if (!show(&p, 0)) return 0;
  for (int l = 0; l < count_of(a->langs); l++) {
    const std::string langdir = voldir + lower(a->langs[l]) + "/";
    if (!make_dirs(below(lp, langdir))) return fail(message, below(lp, langdir));
    for (int s = 0; s < count_of(a->sections); s++) {
      const std::string name = volume_name(a->sections[s]);
      // A volume the CD lacks in this language is skipped without an error. Its size is not added
      // to the sum, so the closing call sets the gauge to 100 itself.
      if (!zs_cdfile_exists(cd(langdir + name).c_str(), 1)) continue;
      if (!copy_cd_tree(cd(langdir + name + "/"), below(lp, langdir + name)) ||
          !copy_cd_file(cd(langdir + name + ".vol"), below(lp, langdir + name + ".vol"))) {
        return fail(message, below(lp, langdir + name));
      }
      // The reference file is optional and its failure does not stop the
      // step; one the CD has but that cannot be copied is named.
      const std::string ref = langdir + name + ".ref";
      if (zs_cdfile_exists(cd(ref).c_str(), 1) && !copy_cd_file(cd(ref), below(lp, ref))) {
        printf("ERROR:  zs_copy_userguide() - can't copy %s\n", below(lp, ref).c_str());
      }
      if (!advance(&p, a->sections[s])) return 0;
    }
  }
  return show(&p, 100) ? 1 : 0;
}

int zs_copy_helpdocs(const SetupAction* a, const char* wdname, ZelWchar* message) {
  const char* lp = a->loadpoint;
  Progress p = {wdname, 0, 0, 0, message};
  p.total = count_of(a->langs) * zs_get_sectlist_size(a->type, a->sections, a->langs, 0);
  if (!show(&p, 0)) return 0;
  if (!make_dirs(lp)) return fail(message, lp);
  std::vector<std::string> trees = {"bin", "text"};
  for (int i = 0; i < count_of(a->archs); i++) {
    char shortname[ZS_PATH_SIZE];
    zs_get_archshort(a->archs[i], shortname);
    trees.push_back(shortname);
  }
  for (const std::string& t : trees) {
    // These trees are shared by all languages and add nothing to the sum; the gauge moves only
    // with the volumes.
    if (!copy_cd_tree(cd(t + "/"), below(lp, t))) return fail(message, below(lp, t));
  }
  const std::vector<std::string> chosen = chosen_names(a);
  for (int l = 0; l < count_of(a->langs); l++) {
    const std::string lang = a->langs[l];
    if (lang == "japanese" && !copy_cd_tree(cd("plugins/"), below(lp, "plugins"))) {
      return fail(message, below(lp, "plugins"));
    }
    const std::string ps = "psfiles/" + lang;
    // PostScript files are copied only when the volume step stored a choice of 1 in the state.
    if (zs_get_state()->instps == 1 && !copy_cd_tree(cd(ps + "/"), below(lp, ps))) {
      return fail(message, below(lp, ps));
    }
    const std::string html = "html/" + lang;
    // This takes only the files directly in the language directory; the fixed subdirectories and
    // the chosen volumes follow as separate trees.
    if (!make_dirs(below(lp, html)) || !copy_html_files(cd(html + "/"), below(lp, html))) {
      return fail(message, below(lp, html));
    }
    for (const char* sub : {"support", "chars", "mixgifs", "zelhelp"}) {
      const std::string rel = html + "/" + sub;
      if (!copy_cd_tree(cd(rel + "/"), below(lp, rel))) return fail(message, below(lp, rel));
    }
    for (int s = 0; s < count_of(a->sections); s++) {
      const std::string rel = html + "/" + volume_name(a->sections[s]);
      // Unlike in the user guide, a chosen volume that is missing for a language stops the whole
      // step.
      if (!copy_cd_tree(cd(rel + "/"), below(lp, rel)) ||
          !copy_cd_file(cd(rel + ".vol"), below(lp, rel + ".vol"))) {
        return fail(message, below(lp, rel));
      }
      if (!advance(&p, a->sections[s])) return 0;
    }
    // Runs after this language's volumes are in place, because the filter keeps lines whose third
    // word exists in the directory.
    if (!filter_products(lp, lang.c_str(), chosen)) {
      return fail(message, below(lp, html + "/products.htm"));
    }
  }
  return show(&p, 100) ? 1 : 0;
}

int zs_cfg_docs(const SetupAction* action) {
  if (action == nullptr) return 0;
  const uifAttribute options[] = {{ZS_WD_OPT_GAUGE, 1, 0}, {ZS_WD_OPT_CANCEL, 1, 0},
                                  {ZS_WD_OPT_COLUMNS, 50, 0}};
  zs_wd_init(ZS_COPY_DIALOG, options, 3);
  ZelWchar message[ZS_PATH_SIZE] = {};
  message_translate(message, ZS_PATH_SIZE, MSG_PERCENT, 0);
  int result = zs_wd_update(ZS_COPY_DIALOG, message, 0, 0);
  // Clears the opening percentage, so that it cannot be taken for an error text if the step fails
  // without setting one.
  message[0] = 0;
  if (result) {
    // Files from an earlier run are read-only, so the tree is opened before the copy. It is closed
    // again afterwards even when the copy failed or was cancelled, provided the load point exists.
    if (zs_access(action->loadpoint, 0)) zs_recur_chmod(action->loadpoint, 0755, -1, -1);
    result = zs_docs_is_help() ? zs_copy_helpdocs(action, ZS_COPY_DIALOG, message)
                               : zs_copy_userguide(action, ZS_COPY_DIALOG, message);
    if (zs_access(action->loadpoint, 0)) zs_recur_chmod(action->loadpoint, 0555, -1, -1);
  } else {
    message_translate(message, ZS_PATH_SIZE, MSG_CANCELLED);
  }
  // After a success the buffer still holds the last percentage, hence the test of the result as
  // well as of the text.
  if (!result && message[0] != 0) zs_add_endmsg(message);
  zs_wd_remove(ZS_COPY_DIALOG);
  return result;
}
