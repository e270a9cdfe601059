// The working dialogs: declared with the module that shows them.
#pragma once
#include "setup/zsworking.h"
