// The start-up steps later modules fill: ui_init is in zsfirst.cpp, the CD
// reader's steps are in zscdidx.cpp.
#include "setup/zshooks.h"
