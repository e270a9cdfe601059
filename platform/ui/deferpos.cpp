// Deferred window moves: a batch of SetWindowPos calls applied together.
#include <memory>
#include <set>
#include <vector>

#include "platform/winuser.h"

namespace {

// One recorded SetWindowPos call, its arguments kept unchanged until EndDeferWindowPos.
struct Move {
  HWND hwnd;
  HWND insert_after;
  int x, y, width, height;
  UINT flags;
};

struct Batch {
  std::vector<Move> moves;
};

// The batches begun and not yet ended. A handle is a batch's address, and find looks it up here
// before anything reads through it.
std::set<Batch*>& live_batches() {
  static std::set<Batch*> batches;
  return batches;
}

Batch* find(HDWP handle) {
  Batch* b = reinterpret_cast<Batch*>(handle);
  return live_batches().count(b) != 0 ? b : nullptr;
}

void release(Batch* b) {
  live_batches().erase(b);
  delete b;
}

}  // namespace

HDWP BeginDeferWindowPos(int count) {
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Batch* b = new Batch;
  // The count only reserves room; a batch may grow past it.
  b->moves.reserve(static_cast<size_t>(count));
  live_batches().insert(b);
  return reinterpret_cast<HDWP>(b);
}

HDWP DeferWindowPos(HDWP batch, HWND hwnd, HWND insert_after, int x, int y, int width, int height,
                    UINT flags) {
  Batch* b = find(batch);
  if (b == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!IsWindow(hwnd)) {
    // A bad window ends the whole batch: the moves gathered so far are dropped unapplied and the
    // handle stops being valid.
    release(b);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  b->moves.push_back(Move{hwnd, insert_after, x, y, width, height, flags});
  return batch;
}

BOOL EndDeferWindowPos(HDWP batch) {
  Batch* b = find(batch);
  if (b == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Moves run in the order they were added, and one that fails doesn't stop the rest; it only
  // turns the answer to 0.
  BOOL all = 1;
  for (const Move& m : b->moves)
    if (!SetWindowPos(m.hwnd, m.insert_after, m.x, m.y, m.width, m.height, m.flags)) all = 0;
  release(b);
  return all;
}
