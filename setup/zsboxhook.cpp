// The setup's message boxes without the framework's: a line on standard
// output per box, and a test seam that records them and answers questions.
#include "setup/zsboxhook.h"

#include <cstdio>

#include "foundation/wstring.h"
#include "setup/zsfile.h"
#include "setup/zsuif.h"

namespace {

// Prints each box as a line on standard output and, while a recorder is set, keeps a copy there.
// Questions do not wait: zs_msgbox() runs the matching callback before it returns, 1 in `s_answer`
// meaning ok and 0 cancel, while the initial -1 runs neither.
std::vector<ZsShownBox>* s_record = nullptr;
int s_answer = -1;

std::string narrow(const ZelWchar* text) {
  if (text == nullptr) return std::string();
  ZelWchar line[ZS_PATH_SIZE * 10 + 1] = {};
  for (int i = 0; i < ZS_PATH_SIZE * 10 && text[i] != 0; i++) line[i] = text[i];
  // The buffer is shared by all calls, but the text is copied into the returned string before
  // another call can overwrite it.
  static char out[4 * (ZS_PATH_SIZE * 10 + 1)];
  wstostr(out, line);
  return out;
}

}  // namespace

int zs_msgbox(int title, int kind, const ZelWchar* text, uifCallbackFunc ok, uifCallbackFunc cancel) {
  const std::string line = narrow(text);
  printf("%s\n", line.c_str());
  fflush(stdout);
  if (s_record != nullptr) s_record->push_back(ZsShownBox{title, kind, line});
  // A plain warning counts as a question only when it comes with an ok callback.
  const bool question = kind == ZS_BOX_YESNO || kind == ZS_BOX_YESNO_WARNING ||
                        kind == ZS_BOX_YESNO_ERROR || (kind == ZS_BOX_WARNING && ok != nullptr);
  if (question && s_answer == 1 && ok != nullptr) ok(nullptr, 0, nullptr);
  if (question && s_answer == 0 && cancel != nullptr) cancel(nullptr, 0, nullptr);
  return 1;
}

int zs_errbox(const ZelWchar* text) { return zs_msgbox(151, ZS_BOX_ERROR, text, nullptr, nullptr); }

void zs_msgtext(ZelWchar* out, int number, const char* a, const char* b) {
  out[0] = 0;
  // A failed or empty translation shows the number itself, so message 413 reads "413".
  if (message_translate(out, ZS_PATH_SIZE, number, a, b) == 0 && out[0] != 0) return;
  char fallback[32];
  snprintf(fallback, sizeof fallback, "%d", number);
  strtows(out, fallback);
}

void zs_box_test_record(std::vector<ZsShownBox>* boxes) { s_record = boxes; }
void zs_box_test_answer(int answer) { s_answer = answer; }
