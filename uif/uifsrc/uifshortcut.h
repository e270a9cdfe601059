// Shortcut strings (modifiers and a key), the accelerator setting and the
// mnemonic rules of menu entries.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

constexpr int32_t UIF_MOD_CTRL = 1;
constexpr int32_t UIF_MOD_SHIFT = 2;
constexpr int32_t UIF_MOD_ALT = 4;

// 1 with an owned key text (at most three characters) and the modifiers
// (shift 2/0, ctrl 1/0, alt 4/0); 0 with a warning for an invalid string.
int _uif_parse_shortcut(const char* text, char** key, int32_t* shift, int32_t* ctrl,
                        int32_t* alt);

// 1 when accelerators are enabled: the global defaults' AccelEnabled or
// AccelDisabled, whichever comes first; computed once.
int _uif_accelerators_enabled();
void _uif_accelerators_reset();  // forget the cached setting (tests)

// Label scanning: 1 none or valid, 2 the marked character is not a letter
// or digit, 3 more than one marker. Keep flag 0 removes every marker.
int _uif_mnemonic_scan(ZelWchar* label, ZelWchar* mnemonic, int keep);
int _uif_mnemonic_of(ZelWchar* label, ZelWchar* mnemonic);
ZelWchar* _uif_mnemonic_strip(ZelWchar* label);
int _uif_mnemonic_context(uifComponent* parent, int32_t class_id);
// The mnemonic rules: the label (owned, may be replaced) carries a valid,
// unique mnemonic afterwards (1), or an error was reported (0).
int _uif_mnemonic_define(uifComponent* parent, int32_t class_id, const ZelWchar* name,
                         ZelWchar** label, const ZelWchar* explicit_mnemonic);
// The resource-line form: translates the label first.
int _uif_res_mnemonic(uifComponent* parent, int32_t class_id, const ZelWchar* name,
                      ZelWchar** label, const ZelWchar* explicit_mnemonic);
