// Documentation volumes without their dialogs: the volumes on the CD, the
// size files, the volume choice the dialog would make, and the configure
// step that copies the chosen volumes, writes the user guide's start
// script and adapts the help's table of products.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/wtext.h"

struct SetupAction;

// 1 when the CD's product is the on-line help, 0 for the user guide.
int zs_docs_is_help();
// The volumes of the CD's volume directory, each "<name>/", in listing
// order; 0 when the directory cannot be listed.
int zs_list_volumes(std::vector<std::string>* volumes);
int64_t zs_get_pssize(const char* cdroot, const SetupAction* action);
int64_t zs_get_htmlsize(const char* cdroot, const SetupAction* action, const char* volume);

// The volume dialog's OK: appends the chosen volumes to the first
// documentation action's sections and keeps the PostScript choice. 0, or
// 1000 when nothing is chosen (nothing changes then).
int zs_docinfo_choose(const std::vector<std::string>& volumes, int instps);

// Text of one line of the help's table of products after filtering: the
// line of a volume that is neither chosen nor installed is commented out.
std::string zs_filter_product_line(const std::string& line, const std::vector<std::string>& chosen,
                                   const char* html_dir);

int zs_copy_userguide(const SetupAction* action, const char* wdname, ZelWchar* message);
int zs_copy_helpdocs(const SetupAction* action, const char* wdname, ZelWchar* message);
// The configure step of action types 16 and 62: 1, or 0 on failure or
// Cancel (its message then added to the end-of-run messages).
int zs_cfg_docs(const SetupAction* action);
