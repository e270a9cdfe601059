// The product, action-type, architecture and language tables, their
// lookups, and the test whether a directory is an existing installation.
#include "setup/zstables.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "setup/zsmain.h"
#include "setup/zsuif.h"

namespace {

// Each row holds the name, version directory, title, product number and subtitle. Names are the
// lookup key; numbers are not unique, as the library rows share 6 and differ only by name and
// subtitle.
const ProductRow PRODUCTS[] = {
    {"zelvantel", "", "Zel/VANTEL", 0, ""},
    {"zelglidex", "zelgld_v", "Zel/GLIDEX", 13, ""},
    {"zelminel", "zelmn_v", "QX/Products", 1, ""},
    {"zeldraw", "zdraw_v", "Zel/DRAW", 2, ""},
    {"zelpdm", "pdm_v", "Zel/PDM", 3, ""},
    {"zelpdmtoolkit", "pdm_v", "Zel/PDM Toolkit", 4, ""},
    {"moldlib", "", "Zel/LIBRARY", 6, "Mold Base"},
    {"objlib", "", "Zel/LIBRARY", 6, "Basic"},
    {"mfglib", "", "Zel/LIBRARY", 6, "Tooling"},
    {"connlib", "", "Zel/LIBRARY", 6, "Connector"},
    {"fittinglib", "", "Zel/LIBRARY", 6, "Pipe Fitting"},
    {"gensymlib", "", "Zel/LIBRARY", 6, "Piping And Heating Symbol"},
    {"elecsymlib", "", "Zel/LIBRARY", 6, "Electrical Symbol"},
    {"qxbasiclib", "", "Zel/LIBRARY", 6, "QX/Basic Library"},
    {"hmflib", "", "Zel/LIBRARY", 6, "Human Factors"},
    {"kvxhelp", "", "Zel/HELP", 14, ""},
    {"zeluserguide", "zel_v", "Zel/USERGUIDE", 5, ""},
    {"zelv_demos", "", "Zel/DEMO", 7, ""},
    {"zelv_train", "", "Zel/VANTEL Training Files", 8, ""},
    {"zelvlux", "", "Zel/DESIGNER", 9, ""},
    {"zeltinta", "ztn_v", "Zel/TINTA", 10, ""},
    {"zelstrv", "", "Zel/STRUVA", 12, ""},
};

// Titles of three rows change for the basic library (general_init), so the
// table is not const.
ActionTypeRow ACTIONS[] = {
    {50, 501, 542, 1, 1, 1, {"Install", "Zelv Tree"}, {"install", "zelv"}, {}},
    {53, 501, 545, 1, 1, 1, {"Install", "zelglidex"}, {"install", "zelglidex"}, {}},
    {0, 501, 510, 1, 1, 1, {"Install", "Zelv Tree"}, {"install", "zel_from_feas", "zelv"}, {}},
    {2, 501, 1152, 0, 0, 0, {"Demos"}, {}, {}},
    {51, 501, 1185, 0, 1, 0, {"zeltoolkit"}, {"zeltoolkit"}, {}},
    {3, 501, 1153, 0, 1, 0, {"PDev"}, {"pdev"}, {}},
    {56, 501, 1188, 0, 1, 0, {"zeltoolkit"}, {"zeltoolkit"}, {}},
    {4, 501, 1154, 1, 0, 0, {"zel_to_cat"}, {}, {}},
    {5, 501, 1155, 1, 1, 0, {"Install"}, {"zel_from_cdm"}, {"ibm_rs6000"}},
    {58, 501, 1164, 1, 1, 0, {"Install"}, {"zel_from_cdm"}, {"ibm_rs6000"}},
    {6, 501, 1156, 1, 1, 0, {"Install"}, {"zel_from_feas"}, {}},
    {7, 501, 1157, 1, 1, 0, {"Install"}, {"zel_from_pdgs"}, {"sun4_solaris", "hp700", "hp8k"}},
    {59, 501, 1191, 1, 1, 1, {"Install", "appmgr"}, {"install", "appmgr"}, {}},
    {8, 501, 1158, 1, 1, 0, {"Install", "Unicode"}, {"zel_from_cptr"},
     {"sun4_solaris", "hp700", "sgi_elf2", "ibm_rs6000", "hp8k"}},
    {52, 502, 544, 0, 1, 0, {}, {}, {}},
    {11, 502, 520, 0, 0, 0, {}, {}, {}},
    {14, 501, 521, 0, 0, 0, {}, {}, {}},
    {15, 501, 522, 0, 0, 0, {}, {}, {}},
    {62, 501, 1193, 0, 1, 1, {}, {}, {}},
    {16, 501, 1162, 0, 1, 1, {}, {}, {}},
    {17, 501, 524, 0, 0, 0, {}, {}, {}},
    {18, 502, 525, 0, 0, 0, {}, {}, {}},
    {19, 501, 526, 1, 1, 1, {"Install", "vlux Tree"}, {"install", "vlux"}, {}},
    {20, 501, 1159, 0, 0, 0, {"Graphic Library"}, {}, {}},
    {64, 501, 1194, 0, 0, 0, {"VLUX Library"}, {}, {}},
    {57, 501, 1190, 0, 0, 0, {"CBT"}, {}, {}},
    {21, 501, 1160, 0, 0, 0, {"primitives"}, {}, {}},
    {22, 501, 1161, 1, 1, 1, {"Install", "tinta Tree"}, {"install", "tinta"}, {}},
    {23, 501, 1163, 0, 0, 0, {"Tutorial"}, {}, {}},
    {26, 501, 533, 1, 1, 1, {"Install", "strv Tree"}, {"install", "strv"}, {}},
    {27, 501, 1165, 0, 0, 0, {"Online Manuals: FrameViewer Files"}, {}, {}},
    {28, 501, 1166, 0, 0, 0, {"Online Manuals: PostScript Files"}, {}, {}},
    {29, 501, 1167, 0, 0, 0, {"Getting Started with Zel/STRUVA/Structure"}, {}, {}},
    {30, 501, 1168, 0, 0, 0, {"Getting Started with Zel/STRUVA/Motion"}, {}, {}},
    {31, 501, 1169, 0, 0, 0, {"Interface Guide Models"}, {}, {}},
    {32, 501, 1170, 0, 0, 0, {"Verification Models: Structure"}, {}, {}},
    {33, 501, 1171, 0, 0, 0, {"Verification Models: Motion"}, {}, {}},
    {34, 501, 1172, 0, 0, 0, {"Training Models: Structure Workbook"}, {}, {}},
    {35, 501, 1173, 0, 0, 0, {"Training Models: Motion Workbook"}, {}, {}},
    {36, 501, 1174, 0, 0, 0, {"Training Models: Advanced Structure Workbook"}, {}, {}},
    {37, 501, 1175, 0, 0, 0, {"Training Models: Advanced Motion Workbook"}, {}, {}},
    {39, 501, 1177, 0, 0, 0, {"Training Manuals: Compressed Postscript Files"}, {}, {}},
    {40, 501, 1178, 0, 1, 0, {"Dev Toolkit"}, {"Dev Toolkit"}, {}},
    {41, 501, 1179, 0, 1, 0, {"Demo Shell"}, {"Demo Shell"}, {}},
    {42, 501, 1180, 0, 0, 0, {"Product Demonstrations"}, {}, {}},
    {43, 501, 1181, 0, 0, 0, {}, {}, {}},
    {49, 501, 1184, 0, 0, 0, {}, {}, {}},
    {47, 501, 1183, 0, 0, 0, {}, {}, {}},
    {13, 501, 538, 1, 1, 1, {"Install", "PdmK"}, {"install", "pdmk"}, {}},
    {12, 501, 539, 1, 1, 1, {"Install", "PdmC"}, {"install", "pdmc"}, {}},
    {45, 501, 540, 1, 1, 1, {"Install", "PdmC", "PdmK"}, {"install", "pdmc", "pdmk"}, {}},
    {46, 501, 541, 1, 1, 1, {"pdmtk"}, {"pdmtk"}, {}},
    {54, 501, 1186, 0, 0, 0, {}, {}, {}},
    {55, 501, 1187, 1, 0, 0, {}, {}, {}},
    {60, 501, 1192, 1, 0, 0, {}, {}, {}},
    {61, 501, 1450, 0, 1, 0, {"zelappt"}, {"zelcgi"}, {}},
    {63, 501, 1193, 1, 0, 0, {}, {}, {}},
};

// One architecture: the name used as a key in lists and directories, the title shown to the user,
// and a short form.
struct ArchRow {
  const char* name;
  const char* title;
  const char* shortname;
};
// The row order is also the order of the lists and titles handed out by zs_get_archnames and
// zs_get_archtitles, so both stay in step by index.
const ArchRow ARCHS[] = {
    {"i486_win95", "Windows 95", "i486_95"},
    {"i486_nt", "Intel on Windows NT (3.50, 3.51, 4.0)", "i486_nt"},
    {"alpha_nt", "DEC Alpha on Windows NT (3.50, 3.51, 4.0)", "alpha_nt"},
    {"r4000_nt", "MIPS R4400 on Windows NT (3.50, 3.51, 4.0)", "r4000_nt"},
    {"sun4_solaris", "Sun Microsystems (Solaris 2.4, 2.5, 2.51)", "sun4sol"},
    {"ibm_rs6000", "International Business Machines (AIX 4.1.1, 4.1.2, 4.1.3, 4.1.4)", "ibm"},
    {"hp700", "Hewlett Packard (HP-UX 9.07, 10.10, 10.20)", "hp700"},
    {"hp8k", "Hewlett Packard (HP-UX 10.20)", "hp8k"},
    {"sgi_elf2", "Silicon Graphics Inc. (Irix 5.3, 6.1, 6.2)", "sgi_elf2"},
    {"alpha_unix", "Digital Equipment Corp. (Digital Unix 3.2, 3.2B, 3.2C, 3.2D)", "alphunix"},
    {"hitachi", "Hitachi", "hitachi"},
    {"nec_mips", "NEC Corp.", "nec_mips"},
};

// zs_get_archtitles fills one slot per row without a bound, so adding an architecture must also
// raise the constant that callers can size their arrays by.
static_assert(sizeof ARCHS / sizeof ARCHS[0] == ZS_ARCH_COUNT);

const char* const LANGS[] = {"Japanese", "French", "German", "Italian"};

// The action types offered for one product number. The count is stored because unused slots are 0,
// and 0 is itself a valid action type.
struct CustomList {
  int prodnum;
  int types[12];
  int count;
};
const CustomList CUSTOM[] = {
    {0, {20, 2, 56, 4, 5, 58, 8, 6, 61, 59, 7}, 11},
    {1, {2, 20, 57, 51, 59}, 5},
    {13, {2}, 1},
    {9, {2, 64, 21}, 3},
    {12, {29, 30, 32, 33, 40, 41, 42}, 7},
    {10, {2, 23}, 2},
    {3, {2, 16}, 2},
};

// Matches the whole name, including letter case. Gives null for a null or unknown name, which the
// lookups below turn into a 0 return.
const ProductRow* find_product(const char* name) {
  if (name == nullptr) return nullptr;
  for (const ProductRow& p : PRODUCTS) {
    if (strcmp(p.name, name) == 0) return &p;
  }
  return nullptr;
}

// Every out buffer passed here must hold ZS_PATH_SIZE characters, because that is the limit given
// to the copy.
void set(char* out, const char* text) { zs_copy_text(out, ZS_PATH_SIZE, text); }

// The list stores fixed-size records, so the name is first copied into a full, zeroed ZsName;
// appending from the shorter literal would read past its end.
void append_name(ZsName** list, const char* name) {
  ZsName item = {};
  zs_copy_text(item, ZS_PATH_SIZE, name);
  xar_alloc_or_append(list, 1, sizeof(ZsName), 4, item);
}

// ---- Installation checks ----

bool has_all(const char* dir, std::initializer_list<const char*> subs) {
  // Stops at the first missing directory; an empty list of names would count as present.
  for (const char* s : subs) {
    if (!zs_has_subdir(dir, s)) return false;
  }
  return true;
}

bool file_below(const char* dir, const char* rel) {
  char path[ZS_PATH_SIZE];
  // Mode 0 asks only whether the path exists, not whether it can be read or run. A path that
  // cannot be joined counts as absent.
  return zs_join_path(dir, rel, path) && zs_access(path, 0);
}

// Recognizes an installation by five directories that must all be there. It serves type 0, type
// 55, one product of type 54, and the target of the symbol libraries.
bool flagship_tree(const char* dir) {
  return has_all(dir, {"formats", "intudfs", "mfg_cmdsyn", "symbols", "text"});
}

// Three common directories are not enough here, since a flagship tree has them as well; the
// program file of the current machine settles it.
bool entry_tree(const char* dir) {
  if (!has_all(dir, {"formats", "symbols", "text"})) return false;
  char rel[ZS_PATH_SIZE];
  snprintf(rel, sizeof rel, "%s/obj/zelmn.exe", zs_get_machname());
  if (file_below(dir, rel)) return true;
  // A machine named sgi_elf2 may also have its program under sgi_r4k, so that directory is tried
  // as a second chance for this machine alone.
  return strcmp(zs_get_machname(), "sgi_elf2") == 0 && file_below(dir, "sgi_r4k/obj/zelmn.exe");
}

// Looks only for the directory of the current architecture, with the same sgi_r4k alternative as
// entry_tree.
bool arch_tree(const char* dir) {
  if (zs_has_subdir(dir, zs_get_machname())) return true;
  return strcmp(zs_get_machname(), "sgi_elf2") == 0 && zs_has_subdir(dir, "sgi_r4k");
}

// Callers that want only the yes or no pass a null message, so the text is optional in all the
// checks.
void say(ZelWchar* message, int number) {
  if (message != nullptr) message_translate(message, ZS_PATH_SIZE, number);
}

void say_path(ZelWchar* message, int number, const char* path) {
  if (message != nullptr) message_translate(message, ZS_PATH_SIZE, number, path);
}

// The directory without its trailing separators, split into the part before
// its last two components (the grandparent) and those two.
bool split_grandparent(const char* dir, char* grand, char* last_two) {
  char text[ZS_PATH_SIZE];
  // Works on a private copy, because the separators are cut away in place.
  if (!zs_copy_text(text, ZS_PATH_SIZE, dir)) return false;
  size_t n = strlen(text);
  while (n > 0 && (text[n - 1] == '\\' || text[n - 1] == '/')) text[--n] = '\0';
  int seen = 0;
  size_t cut = n;
  while (cut > 0) {
    if (text[cut - 1] == '\\' || text[cut - 1] == '/') {
      if (++seen == 2) break;
    }
    cut--;
  }
  // With fewer than two separators there is no grandparent to name, and neither output has been
  // written.
  if (seen < 2) return false;
  set(last_two, text + cut);
  // This overwrites the first character of the last two components, so it must come after they
  // have been copied out.
  text[cut] = '\0';
  set(grand, text);
  return true;
}

// A symbol library goes to the "symbols/library_syms/" directory of a
// flagship installation.
bool symbol_library_dir(const char* dir) {
  char grand[ZS_PATH_SIZE];
  char last_two[ZS_PATH_SIZE];
  if (!split_grandparent(dir, grand, last_two)) return false;
  char shown[ZS_PATH_SIZE];
  char wanted[ZS_PATH_SIZE];
  // Both paths go through the same join, so that differences in how the user typed the separators
  // do not decide the comparison.
  if (!zs_join_path(grand, last_two, shown) || !zs_join_path(grand, "symbols/library_syms/", wanted)) {
    return false;
  }
  // Compared in operating-system form, where letter case does not count.
  size_t n = strlen(shown);
  // The trailing separator was stripped by the split, while the wanted path is built with one. It
  // is put back here, or equal directories would compare as different.
  if (n > 0 && shown[n - 1] != '\\') {
    // Needs room for the separator and a new terminator; a path that fills the buffer is refused.
    if (n + 1 >= sizeof shown) return false;
    shown[n] = '\\';
    shown[n + 1] = '\0';
  }
  // The right name alone is not enough: the directory two levels up must also be a flagship
  // installation.
  return zel_stricmp(shown, wanted) == 0 && flagship_tree(grand);
}

// Library installation: the library's directory must not be there yet and
// the directory must take a write. Its write permission is put back as it
// was, whatever the answer.
bool library_install_dir(const char* dir, ZelWchar* message) {
  const char* prod = zs_get_prodname();
  char sub[ZS_PATH_SIZE];
  // An existing directory of the product's name means the library is already there, and the
  // message names that path.
  if (zs_join_path(dir, prod, sub) && zs_access(sub, 0)) {
    say_path(message, 416, sub);
    return false;
  }
  // Remembers the state before the probe. The directory is then opened for writing, tested again
  // and put back before the result is acted on, so the early return for a failure cannot leave it
  // changed.
  const int was_writable = zs_access(dir, 2);
  zs_chmod(dir, 0755);
  const bool writable = zs_access(dir, 2) == 1;
  zs_chmod(dir, was_writable ? 0755 : 0555);
  if (!writable) {
    say(message, 405);
    return false;
  }
  // Only these two libraries are tied to a fixed place; the others may go to any directory that
  // passed the write test.
  if (strcmp(prod, "elecsymlib") == 0 || strcmp(prod, "gensymlib") == 0) {
    if (!symbol_library_dir(dir)) {
      say(message, 471);
      return false;
    }
  }
  return true;
}

bool library_compare_dir(const char* dir, ZelWchar* message) {
  char sub[ZS_PATH_SIZE];
  // The counterpart of library_install_dir: here the library must already exist and be readable.
  // win_access reports success as 0, while zs_access in this file is tested for a nonzero result.
  if (zs_join_path(dir, zs_get_prodname(), sub) && win_access(sub, 4) == 0) return true;
  say_path(message, 417, sub);
  return false;
}

bool check_by_type(const char* dir, int type, ZelWchar* message) {
  // The numbers are action types from ACTIONS, not product numbers. A type with no case of its own
  // accepts the directory as it is.
  switch (type) {
    case 0: return flagship_tree(dir);
    case 12:
    case 13:
    case 45: return zs_has_subdir(dir, "pdm");
    case 22: return has_all(dir, {"bin", "zelsetup"});
    case 19: return has_all(dir, {"animation", "environment"});
    case 26: return zs_has_subdir(dir, "struva");
    case 53: return zs_has_subdir(dir, "zelnav");
    case 50: return entry_tree(dir);
    // The answer depends on the current product: two products have their own tree test, and for
    // the others any directory will do.
    case 54:
      if (strcmp(zs_get_prodname(), "zelvantel") == 0) return flagship_tree(dir);
      if (strcmp(zs_get_prodname(), "zelminel") == 0) return entry_tree(dir);
      return true;
    // This case changes the disk as well as testing it: bin is made writable and stays so. A
    // failure there writes its own message, which keeps the general one from replacing it.
    case 55: {
      if (!flagship_tree(dir)) return false;
      char bin[ZS_PATH_SIZE];
      if (zs_join_path(dir, "bin", bin) && zs_chmod(bin, 0755)) return true;
      say(message, 405);
      return false;
    }
    case 52:
    case 63: return arch_tree(dir);
    case 60: return zs_has_subdir(dir, "appmgr");
    case 62: return zs_has_subdir(dir, "html");
    case 16: return zs_has_subdir(dir, "volumes");
    case 18: return library_compare_dir(dir, message);
    case 17: return library_install_dir(dir, message);
    default: return true;
  }
}

}  // namespace

// The four name lookups share one contract: 1 with out filled, or 0 with out untouched, so a
// caller can preset a default.
int zs_prodname_to_title(const char* name, char* out) {
  const ProductRow* p = find_product(name);
  if (p == nullptr) return 0;
  set(out, p->title);
  return 1;
}

int zs_prodname_to_num(const char* name, int* out) {
  const ProductRow* p = find_product(name);
  if (p == nullptr) return 0;
  *out = p->prodnum;
  return 1;
}

int zs_prodname_to_vdir(const char* name, char* out) {
  const ProductRow* p = find_product(name);
  if (p == nullptr) return 0;
  set(out, p->vdir);
  return 1;
}

int zs_prodname_to_subtitle(const char* name, char* out) {
  const ProductRow* p = find_product(name);
  if (p == nullptr) return 0;
  set(out, p->subtitle);
  return 1;
}

void zs_get_prodvdir(char* out) {
  // An unknown product gives an empty string here, so the caller gets a defined value without
  // testing a result.
  if (!zs_prodname_to_vdir(zs_get_prodname(), out)) set(out, "");
}

// Despite the name, the result is the action type that installs the current product's main tree,
// not its product number: number 1 gives 50 and number 13 gives 53.
int zs_get_prodnum() {
  int prodnum = -1;
  zs_prodname_to_num(zs_get_prodname(), &prodnum);
  switch (prodnum) {
    case 0: return 0;
    case 1: return 50;
    case 4: return 46;
    case 9: return 19;
    case 10: return 22;
    case 12: return 26;
    case 13: return 53;
    default:
      // Reached for an unknown name, whose number stays -1, and also for known products without a
      // main tree type, such as number 3.
      zs_trace("ERROR:  zs_get_prodnum() - invalid prodnum.\n");
      return -1;
  }
}

// Returns the table row itself, so a change made through the pointer is seen by every later
// lookup. Unknown types give null, which callers have to test.
ActionTypeRow* zs_get_actrow(int type) {
  for (ActionTypeRow& row : ACTIONS) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

// Compares against the translated text, so the title must be in the language in use. The first
// match wins: types 62 and 63 start with the same title number 1193, and the title finds 62.
ActionTypeRow* zs_actrow_by_title(const ZelWchar* title) {
  if (title == nullptr) return nullptr;
  for (ActionTypeRow& row : ACTIONS) {
    ZelWchar text[ZS_PATH_SIZE] = {};
    message_translate(text, ZS_PATH_SIZE, row.title);
    // A message without text must not match, or an empty title would pick the first row that has
    // none.
    if (text[0] == 0) continue;
    if (zel_wstrcmp(text, title) == 0) return &row;
  }
  return nullptr;
}

void zs_get_custom_types(int** list) {
  if (list == nullptr) return;
  // Emptied before the lookup, so that a product without custom types leaves an empty list and not
  // the previous product's. A null list stays null in that case.
  if (*list != nullptr) XAR_RESIZE(list, 0);
  int prodnum = -1;
  if (!zs_prodname_to_num(zs_get_prodname(), &prodnum)) return;
  for (const CustomList& c : CUSTOM) {
    if (c.prodnum != prodnum) continue;
    // Appends the counted entries in one step and in table order; the unused slots stay out.
    xar_alloc_or_append(list, c.count, sizeof(int), 4, c.types);
    return;
  }
}

// Keeps only the architectures the row allows, in the order they had in the list. Type 5 allows
// ibm_rs6000 alone, so i486_nt, ibm_rs6000, hp700 becomes just ibm_rs6000.
void zs_limit_archs(ZsName** list, const ActionTypeRow* row) {
  if (list == nullptr || *list == nullptr || row == nullptr) return;
  // A row without limits allows every architecture, so the list is left alone and not emptied.
  if (row->archlimits[0] == nullptr || row->archlimits[0][0] == '\0') return;
  // The survivors are collected aside because the original list is still being read; it is emptied
  // and refilled only after the loop.
  ZsName* kept = static_cast<ZsName*>(xar_alloc(0, sizeof(ZsName), 4));
  const int32_t count = XAR_COUNT(list);
  for (int32_t i = 0; i < count; i++) {
    for (const char* limit : row->archlimits) {
      // Unused limit slots follow the used ones, so the first empty slot ends the search.
      if (limit == nullptr || limit[0] == '\0') break;
      if (strcmp(limit, (*list)[i]) == 0) {
        XAR_APPEND(&kept, 1, (*list)[i]);
        break;
      }
    }
  }
  XAR_RESIZE(list, 0);
  const int32_t n = XAR_COUNT(&kept);
  // When nothing survives, the list stays allocated with no entries, which callers can tell from a
  // null list.
  if (n > 0) XAR_APPEND(list, n, kept);
  XAR_FREE(&kept);
}

void zs_get_archnames(ZsName** list) {
  if (list == nullptr) return;
  // Replaces the contents, so repeated calls do not pile up names.
  if (*list != nullptr) XAR_RESIZE(list, 0);
  for (const ArchRow& a : ARCHS) append_name(list, a.name);
}

const char* zs_get_archtitle(const char* name) {
  if (name == nullptr) return nullptr;
  for (const ArchRow& a : ARCHS) {
    if (strcmp(a.name, name) == 0) return a.title;
  }
  return nullptr;
}

void zs_get_archshort(const char* name, char* out) {
  set(out, "");
  if (name == nullptr) return;
  for (const ArchRow& a : ARCHS) {
    // out was cleared beforehand, so a null or unknown name gives an empty string and never stale
    // text.
    if (strcmp(a.name, name) == 0) set(out, a.shortname);
  }
}

// Appends without emptying first: entries already in the list stay in front of the four names.
void zs_get_langnames(ZsName** list) {
  if (list == nullptr) return;
  for (const char* l : LANGS) append_name(list, l);
}

// Hands out pointers to the table's own strings, so the caller must not free them. The array needs
// ZS_ARCH_COUNT slots.
void zs_get_archtitles(const char** out) {
  int i = 0;
  for (const ArchRow& a : ARCHS) out[i++] = a.title;
}

// A product for which zs_get_prodnum gives -1 reaches the default case, so any directory that is
// not null is accepted for it.
int zs_check_main_instdir(const char* dir, ZelWchar* message) {
  return zs_check_instdir(dir, zs_get_prodnum(), message);
}

int zs_check_instdir(const char* dir, int type, ZelWchar* message) {
  // Cleared first because an empty message afterwards is the sign that the check gave no reason of
  // its own; only then is the general text 404 filled in.
  if (message != nullptr) message[0] = 0;
  const bool valid = dir != nullptr && check_by_type(dir, type, message);
  if (!valid && message != nullptr && message[0] == 0) say(message, 404);
  return valid ? 1 : 0;
}

// Gives 1 only for an existing directory. The checks above rest on it, and null arguments or paths
// that cannot be joined simply count as absent.
int zs_has_subdir(const char* dir, const char* sub) {
  if (dir == nullptr || sub == nullptr) return 0;
  char rel[ZS_PATH_SIZE];
  char path[ZS_PATH_SIZE];
  snprintf(rel, sizeof rel, "%s/", sub);
  if (!zs_join_path(dir, rel, path) || !zs_access(path, 0)) return 0;
  // A file of that name is no subdirectory.
  const DWORD attributes = GetFileAttributesA(path);
  // The attribute query can still fail after the path was found, and its failure value has all
  // bits set, the directory bit among them, so it has to be ruled out first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}
