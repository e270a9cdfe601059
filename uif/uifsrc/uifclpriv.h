// Operations of the class modules, gathered by the class registration.
#pragma once
#include "uif/uifsrc/uifclass.h"

const uifClassOps* _uif_client_class_ops();
const uifClassOps* _uif_toolbar_class_ops();
const uifClassOps* _uif_list_class_ops();
const uifClassOps* _uif_option_class_ops();

// Module state forgotten between tests.
void _uif_client_state_reset();
