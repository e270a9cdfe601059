// Callback chains and the reason registry: which reasons each class
// accepts, the first one being the class's default reason.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

// 1 when added, 0 when the class already has the reason.
int _uif_add_callback_reason(int32_t class_id, int32_t reason);
int _uif_class_has_reason(int32_t class_id, int32_t reason);
// The first reason registered for the class, -1 when none.
int32_t _uif_default_reason(int32_t class_id);
// Forgets every class's reasons (tests start over with it).
void _uif_reasons_reset();

// Frees every node of the component's chain: 1, or 0 with a warning for a
// null component.
int uif_id_reset_callbacks(uifComponent* component);
