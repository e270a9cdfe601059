// The start-up steps later modules fill: no user interface yet (ui_init
// answers 0). The CD reader's steps are in zscdidx.cpp.
#include "setup/zshooks.h"

int ui_init() { return 0; }
