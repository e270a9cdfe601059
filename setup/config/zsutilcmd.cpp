// Utility command scripts of an action, from the static utility tables.
#include "setup/config/zsutilcmd.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <strings.h>

#include "foundation/wtext.h"
#include "files/pfa.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "setup/config/zscmdbody.h"
#include "setup/config/zscmdfile.h"
#include "setup/zsmain.h"
#include "setup/zsuif.h"

namespace {

// The blank before and after each name matters, the outer ones included: row_wanted searches for
// the name with a blank on both sides, so a list without its outer blanks would never match its
// first or last entry.
#define ALL11 " i486_nt alpha_nt r4000_nt i486_win95 sun4_solaris ibm_rs6000 hp700 sgi_elf2 alpha_unix hitachi hp8k "
#define IBM " ibm_rs6000 "
#define PDGS " sun4_solaris hp700 hp8k "

// zs_make_utilcmds writes no script from this table; its names only count as taken in
// zs_is_util_cmd.
const UtilCmdRow kRemoteDaemon[] = {{"zelremd", 0, 0, 0, ""}, {"zelrembd", 0, 0, 0, ""}};
const UtilCmdRow kPainting[] = {{"kvxutil", 1, 1, 0, ""}};
const UtilCmdRow kDesign[] = {
    {"convert_image", 0, 0, 0, ""}, {"pix2fb", 0, 0, 0, ""},        {"showmip", 0, 0, 0, ""},
    {"image_to_mip", 0, 0, 0, ""},  {"BatchAnimator", 3, 0, 0, ""}, {"kvxutil", 1, 1, 0, ""},
    {"cpu_id", 0, 0, 0, ""}};
const UtilCmdRow kSimulation[] = {{"kvxutil", 1, 1, 0, ""}, {"cpu_id", 0, 0, 0, ""}};
const UtilCmdRow kWalkThrough[] = {{"kvxutil", 1, 1, 0, ""}, {"cpu_id", 0, 0, 0, ""}};
const UtilCmdRow kFlagshipPost[] = {{"zelpostg", 4, 0, 0, ""}, {"zelpostl", 4, 0, 0, ""}};
const UtilCmdRow kEntryPost[] = {{"qxpostg", 4, 0, 0, ""}, {"qxpostl", 4, 0, 0, ""}};
const UtilCmdRow kRemoteBatch[] = {{"rbm_shutdown", 3, 0, 0, ""}};
// Rows with a list in the last field depend on the chosen architectures. With only ibm_rs6000
// chosen, zel_to_cat and zel_from_cptr are written while zel_to_pdgs is left out.
const UtilCmdRow kFlagship[] = {
    {"convert_image", 0, 0, 0, ""},
    {"dos_to_binary", 0, 0, 0, ""},
    {"kvxutil", 1, 1, 0, ""},
    {"zel_b_exec", 1, 0, 0, ""},
    {"zelcvter", 1, 0, 0, ""},
    {"zelprjutil", 1, 0, 0, ""},
    {"zeltab", 0, 1, 0, ""},
    {"zel_batch", 3, 1, 0, ""},
    {"batch_status", 0, 1, 0, ""},
    {"cpu_id", 0, 0, 0, ""},
    {"zel_build_library_ctg", 0, 0, 0, ""},
    {"zelcvtutil", 0, 0, 0, ""},
    {"zel_ncl_cvt", 0, 0, 0, ""},
    {"zel_to_cat", 0, 0, 0, IBM},
    {"zel_from_cat", 0, 0, 0, IBM},
    {"zel_to_cat4", 0, 0, 0, IBM},
    {"zel_from_cat4", 0, 0, 0, IBM},
    {"zel_from_cdm", 3, 1, 0, IBM},
    {"zelgeo_to_cat4", 0, 0, 0, IBM},
    {"zel_to_pdgs", 0, 0, 0, PDGS},
    {"zel_from_pdgs", 0, 0, 0, PDGS},
    {"zel_from_cptr", 0, 0, 0, " sun4_solaris hp700 sgi_elf2 ibm_rs6000 hp8k i486_nt "},
    {"zeligsutil", 1, 0, 0, " sun4_solaris ibm_rs6000 hp700 sgi_elf2 alpha_unix hitachi hp8k "},
    {"zel_mcs_comp", 0, 0, 0, ALL11},
    {"purge", 0, 0, 0, ALL11},
};
const UtilCmdRow kEntryLevel[] = {
    {"dos_to_binary", 0, 0, 0, ""}, {"convert_image", 0, 0, 0, ""},
    {"kvxutil", 1, 1, 0, ""},       {"zeltab", 0, 1, 0, ""},
    {"cpu_id", 0, 0, 0, ""},        {"zel_build_library_ctg", 0, 0, 0, ""},
    {"purge", 0, 0, 0, ALL11}};
const UtilCmdRow kPdmClient[] = {{"cpu_id", 0, 0, 0, ""},
                                 {"kvxutil", 1, 1, 0, ""},
                                 {"pdmstatus", 0, 1, 2, ""},
                                 {"pdmflush", 0, 1, 2, ""},
                                 {"pdmshell", 0, 1, 2, ""}};
const UtilCmdRow kPdmServer[] = {{"cpu_id", 0, 0, 0, ""},
                                 {"kvxutil", 1, 1, 0, ""},
                                 {"pdmstatus", 0, 1, 2, ""},
                                 {"pdmflush", 0, 1, 2, ""},
                                 {"pdmshell", 0, 1, 2, ""}};
const UtilCmdRow kAppMgr[] = {{"kvxutil", 3, 1, 0, ""}};

// These names also choose the script body: is_catalogue looks them up here, so the kFlagship rows
// with the same names get the csh body too. The lists are empty because action type 4 writes the
// rows without an architecture test.
const UtilCmdRow kCatalogue[] = {{"zel_to_cat", 0, 0, 0, ""},
                                 {"zel_to_cat4", 0, 0, 0, ""},
                                 {"zel_from_cat", 0, 0, 0, ""},
                                 {"zel_from_cat4", 0, 0, 0, ""},
                                 {"zelgeo_to_cat4", 0, 0, 0, ""}};
const UtilCmdRow kFromCdm = {"zel_from_cdm", 3, 0, 0, ""};
const UtilCmdRow kFromFeas = {"zel_from_feas", 0, 0, 0, ""};
const UtilCmdRow kPdgs[] = {{"zel_to_pdgs", 0, 0, 0, ""}, {"zel_from_pdgs", 0, 0, 0, ""}};
const UtilCmdRow kFromCptr = {"zel_from_cptr", 0, 0, 0, ""};
const UtilCmdRow kAppMgrRow = {"zelappmgr", 3, 1, 0, ""};

struct Table {
  const UtilCmdRow* rows;
  int count;
};
// Takes a real array only; with a pointer the sizeof division would give a wrong count.
#define ZS_TABLE(t) {t, static_cast<int>(sizeof t / sizeof t[0])}

bool is_catalogue(const char* name) {
  for (const UtilCmdRow& row : kCatalogue) {
    if (strcmp(row.name, name) == 0) return true;
  }
  return false;
}

// Finds the product root from the script's own place. The last field of "ls -l" is the target when
// the script is a symbolic link; ":h" leaves a name without a slash unchanged, which is the case
// where the current directory is used. The cd turns a relative directory into an absolute one, and
// "cd $rundir" goes back so that the user's relative arguments still hold. A script in /x/bin
// gives ZELDIR /x.
const char* const kCshell[] = {
    "#!/bin/csh -f",
    "set rundir=\"$cwd\"",
    "set fullscrname=\"$0\"",
    "set fullscrname=`ls -l $fullscrname | awk '{print $NF}'`",
    "set scrname=\"$fullscrname:t\"",
    "set fullscrpath=$fullscrname:h",
    "if ($fullscrpath == $fullscrname) then",
    "    set fullscrpath=$cwd",
    "else",
    "    cd $fullscrpath",
    "    set fullscrpath=$cwd",
    "endif",
    "cd $rundir",
    "set zeldir=\"$fullscrpath:h\"",
    "setenv ZELDIR $zeldir",
    "",
    "setenv ZEL_DIRECTORY $zeldir",
    "setenv MALLOCTYPE 3.1",
};

// Carried through the void pointer of zs_write_cmdfile to write_util. It lives on the stack of
// zs_write_util_cmd and borrows both pointers, so it must not be kept after that call.
struct UtilWrite {
  const UtilCmdRow* row;
  const char* loadpoint;
};

// Writes the script text for one row; 0 reports a failure. Kinds 2 and 4 and the catalogue names
// return early with a complete body of their own, so their tests must stay ahead of the common
// header.
int write_util(ZsReplaceFile* out, void* context) {
  const UtilWrite* w = static_cast<const UtilWrite*>(context);
  const UtilCmdRow* row = w->row;
  ZsUtilRow body = {};
  zs_copy_text(body.name, ZS_PATH_SIZE, row->name);
  body.kind = row->kind;
  body.servtype = row->servtype;
  if (row->kind == 2) return zs_write_w95_wrapper(out, w->loadpoint, row->name);
  if (row->kind == 4) {
    zs_put_line(out, "@echo off");
    return zs_write_util_body(out, &body);
  }
  if (is_catalogue(row->name)) {
    for (const char* line : kCshell) zs_put_line(out, line);
    // The architecture directory is fixed here, unlike the $mc paths below. For zel_to_cat the
    // line is "exec $zeldir/ibm_rs6000/obj/zel_to_cat $*".
    return zs_put_line(out, std::string("exec $zeldir/ibm_rs6000/obj/") + row->name + " $*");
  }
  if (!zs_write_mc_header(out, w->loadpoint, row->name)) return 0;
  bool kvxutil = strcmp(row->name, "kvxutil") == 0;
  if (row->exehook) {
    // $mc goes into the script as text and is not expanded here. zeltab gives "$mc/obj/zeltab",
    // while kvxutil names the setup program instead of one of its own.
    std::string program = kvxutil ? "zelsetup/$mc/zelsetup" : std::string("$mc/obj/") + row->name;
    zs_util_program_hook(out, program.c_str());
  }
  if (kvxutil) {
    zs_put_line(out, "");
    if (!zs_write_setvar(out, "ZELSETUP_PRODNAME", zs_get_prodname())) return 0;
    zs_put_line(out, "");
  }
  return zs_write_util_body(out, &body);
}

// Scripts that failed, for the end-of-run messages.
int g_failures = 0;

// A failure is counted and reported but does not stop the caller's loop, so one bad script does
// not hold back the others.
int write_row(const UtilCmdRow* row, const char* loadpoint, const char* cmddir) {
  if (zs_write_util_cmd(row, loadpoint, cmddir)) return 1;
  g_failures++;
  ZelWchar text[ZS_PATH_SIZE];
  message_translate(text, ZS_PATH_SIZE, 812, row->name);
  zs_add_endmsg(text);
  return 0;
}

// An empty list means every architecture. A row with a list needs at least one chosen architecture
// in it, so it is refused when the action has no architecture array.
bool row_wanted(const UtilCmdRow* row, const SetupAction* action) {
  if (row->archs[0] == '\0') return true;
  for (int32_t i = 0; action->archs != nullptr && i < XAR_COUNT(&action->archs); i++) {
    // The added blanks make this a whole-word test: a shorter name such as "hp" could not match
    // inside " hp700 ".
    std::string word = std::string(" ") + action->archs[i] + " ";
    if (strstr(row->archs, word.c_str()) != nullptr) return true;
  }
  return false;
}

}  // namespace

// Deletes the numbered versions "<name>.bat.N" beside a written script.
static void drop_versions(const char* loadpoint, const char* name) {
  char bindir[ZS_PATH_SIZE];
  if (!zs_get_bindir(loadpoint, bindir)) return;
  const std::string stem = std::string(name) + ".bat.";
  std::vector<std::string> versions;
  WIN32_FIND_DATAA found;
  // The directory and file name are joined without a separator, so bindir has to end with one.
  HANDLE search = FindFirstFileA((std::string(bindir) + stem + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // The wildcard also lets through names with other endings, so the rest after the stem must be
    // version text. For "purge.bat.3" the stem is the 10 characters "purge.bat." and "3" is
    // tested.
    if (strncasecmp(found.cFileName, stem.c_str(), stem.size()) == 0 &&
        pfa_is_version_text(found.cFileName + stem.size())) {
      versions.push_back(std::string(bindir) + found.cFileName);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  // Deletion waits until the search is closed, so the directory does not change while it is being
  // listed. It is opened for writing only around the loop and then set back to 0555.
  zs_chmod(bindir, 0755);
  for (const std::string& path : versions) {
    // Windows refuses to delete a read-only file, so write permission comes first. The result of
    // the removal is not checked: a version left behind does not make the written script count as
    // failed.
    zs_chmod(path.c_str(), 0755);
    zs_remove_file(path.c_str());
  }
  zs_chmod(bindir, 0555);
}

int zs_write_util_cmd(const UtilCmdRow* row, const char* loadpoint, const char* cmddir) {
  UtilWrite w{row, loadpoint};
  // The script goes through a replacement beside it: a failure keeps the
  // earlier script whole, and older versions go only once it is written.
  if (!zs_write_cmdfile(loadpoint, row->name, cmddir, 0, "ERROR:  writing aux. command file %s",
                        write_util, &w)) {
    return 0;
  }
  drop_versions(loadpoint, row->name);
  return 1;
}

// Goes through the whole table even after a failure, and returns 0 if at least one wanted row
// failed. Rows skipped for their architecture are not failures, so a table with nothing wanted
// gives 1.
int zs_write_table_cmds(const char* loadpoint, const UtilCmdRow* table, int count,
                        const SetupAction* action) {
  int result = 1;
  for (int i = 0; i < count; i++) {
    if (row_wanted(&table[i], action) && !write_row(&table[i], loadpoint, action->cmddir)) {
      result = 0;
    }
  }
  return result;
}

int zs_make_utilcmds(const SetupAction* action) {
  const char* lp = action->loadpoint;
  char bindir[ZS_PATH_SIZE];
  // The load point is made writable only while the missing script directory is created in it, then
  // set to 0555.
  if (zs_get_bindir(lp, bindir) && !zs_access(bindir, 0)) {
    zs_chmod(lp, 0755);
    zs_make_dir(bindir);
    zs_chmod(lp, 0555);
  }
  // The count outlives a call, so it is cleared here; otherwise failures of an earlier action
  // would turn this result into 0.
  g_failures = 0;
  // Taking the array by reference keeps its size for std::size. The returned result can be dropped
  // because write_row has already counted each failure.
  auto table = [&](const auto& rows) {
    zs_write_table_cmds(lp, rows, static_cast<int>(std::size(rows)), action);
  };
  // Goes straight to write_row, so the row's architecture list is not looked at.
  auto single = [&](const UtilCmdRow& row) { write_row(&row, lp, action->cmddir); };
  bool written = true;
  switch (action->type) {
    case 0:
      table(kFlagship);
      table(kFlagshipPost);
      break;
    case 50:
      table(kEntryLevel);
      table(kEntryPost);
      break;
    case 4:
      for (const UtilCmdRow& row : kCatalogue) single(row);
      break;
    case 5:
    case 58:
      single(kFromCdm);
      break;
    case 6:
      single(kFromFeas);
      break;
    case 7:
      for (const UtilCmdRow& row : kPdgs) single(row);
      break;
    case 8:
      single(kFromCptr);
      break;
    case 12:
      table(kPdmClient);
      break;
    case 13:
      table(kPdmServer);
      break;
    case 45:
      table(kPdmServer);
      table(kPdmClient);
      break;
    case 19:
      table(kDesign);
      break;
    case 22:
      table(kPainting);
      break;
    case 26:
      table(kSimulation);
      break;
    case 53:
      table(kWalkThrough);
      break;
    case 55:
      table(kRemoteBatch);
      break;
    case 59:
      single(kAppMgrRow);
      table(kAppMgr);
      break;
    // No scripts for this type, yet it counts as handled, so zs_auxcmds_done is still called; a
    // type that reaches default skips that call.
    case 61:
      break;
    default:
      written = false;
      break;
  }
  // Depends on the action type alone: the call is made even when some scripts failed. An unlisted
  // type writes nothing and still returns 1, as no failure was counted.
  if (written) zs_auxcmds_done(lp);
  return g_failures == 0 ? 1 : 0;
}

// Compares the bare name exactly, including case, so "purge" is found but "purge.bat" is not.
// Architecture lists play no part: a name counts as taken even where its script would not be
// written.
int zs_is_util_cmd(const char* name) {
  if (name == nullptr) return 0;
  const Table tables[] = {ZS_TABLE(kRemoteDaemon), ZS_TABLE(kPainting),    ZS_TABLE(kDesign),
                          ZS_TABLE(kSimulation),   ZS_TABLE(kFlagshipPost), ZS_TABLE(kWalkThrough),
                          ZS_TABLE(kRemoteBatch),  ZS_TABLE(kFlagship),    ZS_TABLE(kEntryLevel),
                          ZS_TABLE(kPdmClient),    ZS_TABLE(kPdmServer),   ZS_TABLE(kAppMgr)};
  for (const Table& t : tables) {
    for (int i = 0; i < t.count; i++) {
      if (strcmp(t.rows[i].name, name) == 0) return 1;
    }
  }
  return 0;
}
