// Timeouts on the Win32 timer, text conversions and the inert entries.
#include "uif/nt/ntutil.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/wstring.h"
#include "uif/nt/ntstate.h"
#include "uif/uifsrc/uifdiag.h"

namespace {
// Keeps one-shot timeouts on top of repeating Win32 timers, converts strings and line ends, and
// answers for entries with no work here. NtAddTimeout puts a heap record in a list and starts a
// timer named after the record's address; NtTimeout_CB stops that timer, finds the record by the
// id, calls it and frees it. The string conversions write to the caller's buffer or to one of
// three static buffers, one for each function, while the line-end functions return new blocks.
struct TimeoutData {
  NtTimeoutFn callback;
  intptr_t data;
};
struct TimeoutEntry {
  // The address of the record as a number, so no two pending entries share an id.
  UINT_PTR id;
  TimeoutData* record;
};
HWND g_timer_window = nullptr;
std::vector<TimeoutEntry>& timeouts() {
  static std::vector<TimeoutEntry> list;
  return list;
}
}  // namespace

void NtSetTimerWindow(HWND window) { g_timer_window = window; }
HWND NtGetTimerWindow() { return g_timer_window; }

int NtAddTimeout(NtTimeoutFn callback, intptr_t data, uint32_t milliseconds) {
  TimeoutData* rec = new (std::nothrow) TimeoutData{callback, data};
  if (rec == nullptr) return 0;
  UINT_PTR id = reinterpret_cast<UINT_PTR>(rec);
  // Listed before the timer starts, so NtTimeout_CB can find it; a failed SetTimer takes it off
  // again and frees the record.
  timeouts().push_back({id, rec});
  HWND owner = g_timer_window != nullptr ? g_timer_window : NtGetMainWindow();
  if (SetTimer(owner, id, milliseconds, NtTimeout_CB) != 0) return 1;
  timeouts().pop_back();
  delete rec;
  return 0;
}

void NtTimeout_CB(HWND window, UINT, UINT_PTR id, DWORD) {
  // A Win32 timer repeats until killed, so it is stopped before the callback runs. A failure is
  // reported, and the timeout is still delivered.
  if (!KillTimer(window, id))
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "NtTimeout_CB: Failed to KillTimer (id = %%X%x): Extended error %d",
                          static_cast<unsigned>(id), static_cast<int>(GetLastError()));
  std::vector<TimeoutEntry>& list = timeouts();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].id != id) continue;
    TimeoutData* rec = list[i].record;
    // Removed before the call because the callback may add entries and so move the list's storage.
    // The record is a separate block and stays valid until deleted after the call.
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    rec->callback(rec->data);  // may add timeouts
    delete rec;
    return;
  }
  _uif_print_diagnostic(UIF_DIAG_ERROR, "NtTimeout_CB: No Timeout data found for timer %%X%x\n",
                        static_cast<unsigned>(id));
}

// A timeout whose callback is running has already left the list and is not counted.
int NtPendingTimeouts() { return static_cast<int>(timeouts().size()); }

// The shared buffers, made anew at the needed size for every call.
static char* g_narrow_out;
static ZelWchar* g_wide_out;
static char* g_copy_out;

char* NtWsToStr(char* buffer, const ZelWchar* wide) {
  if (wide == nullptr) return nullptr;
  if (buffer == nullptr) {
    rlsmem_and_null(&g_narrow_out);
    g_narrow_out = static_cast<char*>(getmem(4 * zel_wstrlen(wide) + 1));
    buffer = g_narrow_out;
  }
  return wstostr(buffer, wide);
}

ZelWchar* NtStrToWs(ZelWchar* buffer, const char* narrow) {
  if (narrow == nullptr) return nullptr;
  if (buffer == nullptr) {
    rlsmem_and_null(&g_wide_out);
    // Two bytes for each narrow byte and two for the terminator: "hello" takes 12.
    g_wide_out = static_cast<ZelWchar*>(
        getmem(static_cast<int32_t>(2 * std::strlen(narrow) + 2)));
    buffer = g_wide_out;
  }
  return strtows(buffer, narrow);
}

char* NtStrCopy(char* buffer, const char* text) {
  if (text == nullptr) return nullptr;
  size_t n = std::strlen(text);
  if (buffer == nullptr) {
    // Frees the previous shared copy first, so text must not be that copy.
    rlsmem_and_null(&g_copy_out);
    g_copy_out = static_cast<char*>(getmem(static_cast<int32_t>(n + 1)));
    buffer = g_copy_out;
  }
  std::memcpy(buffer, text, n + 1);
  return buffer;
}

template <typename C>
static size_t length_of(const C* t) {
  size_t n = 0;
  while (t[n] != 0) ++n;
  return n;
}

// Counts the line feeds first to size the block exactly: "a\nb" has 3 characters and 1 line feed,
// so 5 elements with the terminator. Each LF gains a CR, even one that already has it, so the
// input should hold bare LFs.
template <typename C>
static C* lf_to_crlf(const C* text) {
  if (text == nullptr) return nullptr;
  size_t n = length_of(text), lfs = 0;
  for (size_t i = 0; i < n; ++i) lfs += text[i] == '\n';
  C* out = static_cast<C*>(getmem(static_cast<int32_t>((n + lfs + 1) * sizeof(C))));
  size_t o = 0;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\n') out[o++] = '\r';
    out[o++] = text[i];
  }
  out[o] = 0;
  return out;
}

template <typename C>
static C* crlf_to_lf(const C* text) {
  if (text == nullptr) return nullptr;
  size_t n = length_of(text);
  C* out = static_cast<C*>(getmem(static_cast<int32_t>((n + 1) * sizeof(C))));
  size_t o = 0;
  // Drops a CR only when an LF follows; a lone CR stays. Looking one ahead is within bounds, since
  // the last character is followed by the terminator.
  for (size_t i = 0; i < n; ++i)
    if (!(text[i] == '\r' && text[i + 1] == '\n')) out[o++] = text[i];
  out[o] = 0;
  return out;
}

char* NtLfToCrLf(const char* text) { return lf_to_crlf(text); }
char* NtCrLfToLf(const char* text) { return crlf_to_lf(text); }
ZelWchar* NtWideLfToCrLf(const ZelWchar* text) { return lf_to_crlf(text); }
ZelWchar* NtWideCrLfToLf(const ZelWchar* text) { return crlf_to_lf(text); }

void* NtRealloc(void* block, int32_t size) {
  // Tested before the size, so a null block with size 0 still goes to getmem.
  if (block == nullptr) return getmem(size);
  if (size == 0) {
    rlsmem(block);
    return nullptr;
  }
  return relocmem(block, size);
}

static void notice(const char* source, const char* name) {
  if (_uif_debug_level() > 2) std::printf("%s() -DUMMY- %s\n", source, name);
}

static constexpr const char kUtil[] = "uif/uifsrc/uifutil";
static constexpr const char kDatab[] = "uif/uifsrc/datab";
static constexpr const char kX[] = "zelv/toolkit/xwindows";

// Defines a function that prints its own name, through #name, with the given source, and returns a
// fixed answer. The answers differ between entries, so each has to be kept when the list is
// edited.
#define NT_INERT(name, source, answer) \
  int name() {                         \
    notice(source, #name);             \
    return answer;                     \
  }
NT_INERT(NtTableSetEditorNavigationMode, kUtil, 0)
NT_INERT(NtAllocColor, kUtil, 0)
NT_INERT(NtDestroyCascadeButtona, kUtil, 1)
NT_INERT(NtDestroyMenu, kUtil, 1)
NT_INERT(NtGetCascadeData, kUtil, 1)
NT_INERT(NtGetDefaultFontName, kDatab, 0)
NT_INERT(NtGetFontByNameStr, kUtil, 0)
NT_INERT(NtGetShellWindow, kUtil, 0)
NT_INERT(NtGetWindow, kUtil, 0)
NT_INERT(NtRemoveStepBox, kUtil, 1)
NT_INERT(WINDOW_CLIP_BOX_HEIGHT, kX, 1)
NT_INERT(WINDOW_CLIP_BOX_WIDTH, kX, 1)
NT_INERT(WINDOW_CLIP_BOX_X, kX, 1)
NT_INERT(WINDOW_CLIP_BOX_Y, kX, 1)
NT_INERT(XpGetDisplay, kUtil, 1)
NT_INERT(XpSetDebugMenus, kUtil, 1)
NT_INERT(NtTableSetSensitive, kUtil, 1)
NT_INERT(NtIconifiedClients, kUtil, 1)
NT_INERT(NtEndTrailMode, kUtil, 0)
#undef NT_INERT

int XpGetFrameDims(int32_t*, int32_t*) {
  notice(kUtil, "XpGetFrameDims");
  return 1;
}

const char* NtVendor() {
  notice(kDatab, "NtVendor");
  return nullptr;
}

int NtEndBusy() { return 1; }
int NtSetBusyState(int) { return 1; }
int NtWaitForNotifyEvent() { return 0; }
