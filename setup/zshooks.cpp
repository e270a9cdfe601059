// The start-up steps later modules fill: no user interface yet (ui_init
// answers 0) and no CD reader (no description is found).
#include "setup/zshooks.h"

int ui_init() { return 0; }

int zs_read_cd_description(char* /*prodname*/, char* /*media*/) { return 0; }

int zs_read_cdindex() { return 1; }
