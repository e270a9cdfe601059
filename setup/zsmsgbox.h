// The setup's message boxes over the framework's popups: information,
// error and yes/no boxes, the quit question, integer fields, the table-row
// helpers of its dialogs and the collected-message lists. Nothing waits:
// a box is made and the call returns; the answer comes through its callbacks.
#pragma once
#include <string>
#include <vector>

#include "foundation/wtext.h"
#include "setup/zsstate.h"
#include "uif/uifsrc/uif.h"

// Box kinds.
constexpr int ZS_BOX_MESSAGE = 1;
constexpr int ZS_BOX_ERROR = 2;
constexpr int ZS_BOX_WARNING = 3;
constexpr int ZS_BOX_YESNO = 100;
constexpr int ZS_BOX_YESNO_WARNING = 101;
constexpr int ZS_BOX_YESNO_ERROR = 102;

// Shows a box titled by message `title` in a window "wind<N>"; 1 always.
// Without a Cancel callback the box has the OK button only.
int zs_msgbox(int title, int kind, const ZelWchar* text, uifCallbackFunc ok, uifCallbackFunc cancel);
// An error box (title 151) that also keeps the dialog of the event open; 1.
int zs_errbox(const ZelWchar* text);
// The catalogue text of `number` with up to two text arguments into `out`
// (256 wide characters); the number alone when the catalogue has none.
void zs_msgtext(ZelWchar* out, int number, const char* a = "", const char* b = "");

void zs_confirm_quit(void* user_data, intptr_t client_value, uifCallbackInfo* info);
void zs_quit_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
void zs_noop_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
void zs_resource_error(void* user_data, intptr_t client_value, uifCallbackInfo* info);

// The integer in a text field: 1 with the value, or an error box with
// message `empty_msg` or `bad_msg` and 0.
int zs_get_intfield(int* value, int allow_minus, const char* dialog, const char* field,
                    int empty_msg, int bad_msg);

// Appends the text of message `number` to a list of wide lines (an xarray).
void zs_add_msgitem(ZsWideLine** list, int number);

// Tables of dialogs: the first row whose cell in `column` is `text` (1, or
// 0 when none), every row selected, and deleting the selected rows after a
// question (message `none_msg` when nothing is selected).
int zs_table_findrow(const char* dialog, const char* table, const char* text, int column, int* row);
int zs_table_selall(const char* dialog, const char* table);
int zs_confirm_delrows(const char* dialog, const char* table, int none_msg);
int zs_delrows();
void zs_delrows_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);

// For tests: every box shown from now on, in order (title, kind, text); while
// a record is kept the boxes are not put on the screen.
struct ZsShownBox {
  int title;
  int kind;
  std::string text;
};
void zs_box_test_record(std::vector<ZsShownBox>* boxes);
// For tests: questions recorded from now on are answered at once, yes (1)
// or no (0); -1 (the start) leaves them unanswered.
void zs_box_test_answer(int answer);
// For tests: the window counter, as the last box left it.
int zs_box_test_counter();
void zs_box_test_set_counter(int value);
