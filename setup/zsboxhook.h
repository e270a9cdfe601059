// Message boxes as the setup's configuration steps see them while the
// framework's boxes are not there: each box's text is printed as a line on
// standard output and no one answers a question (neither callback runs).
// The module that shows the boxes replaces this one with the same calls.
#pragma once
#include <string>
#include <vector>

#include "foundation/wtext.h"
#include "uif/uifsrc/uif.h"

// Box kinds.
constexpr int ZS_BOX_MESSAGE = 1;
constexpr int ZS_BOX_ERROR = 2;
constexpr int ZS_BOX_WARNING = 3;
constexpr int ZS_BOX_YESNO = 100;
constexpr int ZS_BOX_YESNO_WARNING = 101;
constexpr int ZS_BOX_YESNO_ERROR = 102;

// Shows a box titled by message `title`; 1 always.
int zs_msgbox(int title, int kind, const ZelWchar* text, uifCallbackFunc ok, uifCallbackFunc cancel);
// An error box (title 151); 1.
int zs_errbox(const ZelWchar* text);
// The catalogue text of `number` with up to two text arguments into `out`
// (256 wide characters); the number alone when the catalogue has none.
void zs_msgtext(ZelWchar* out, int number, const char* a = "", const char* b = "");

// For tests: every box shown from now on, in order (title, kind, text).
struct ZsShownBox {
  int title;
  int kind;
  std::string text;
};
void zs_box_test_record(std::vector<ZsShownBox>* boxes);
// For tests: questions shown from now on are answered at once, yes (1) or
// no (0); -1 (the start) leaves them unanswered.
void zs_box_test_answer(int answer);
