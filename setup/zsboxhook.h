// The setup's message boxes: declared with the module that shows them.
#pragma once
#include "setup/zsmsgbox.h"
