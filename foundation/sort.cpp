// Sorting: the quicksort over an array of pointers; ranges of up to nine
// elements are finished by insertion sort.
#include "foundation/sort.h"

namespace {

// Ranges with hi - lo below this are insertion-sorted.
constexpr int32_t INSERTION_RANGE = 9;

// Stable for equal elements: x moves down only past elements it sorts before.
void insertion_sort(void** a, int32_t lo, int32_t hi, ZelCompare compare) {
  for (int32_t i = lo + 1; i <= hi; i++) {
    void* x = a[i];
    int32_t j = i - 1;
    while (j >= lo && compare(x, a[j]) < 0) {
      a[j + 1] = a[j];
      j--;
    }
    a[j + 1] = x;
  }
}

void quicksort(void** a, int32_t lo, int32_t hi, ZelCompare compare) {
  // The larger side loops instead of recursing, so the depth stays logarithmic.
  while (hi - lo >= INSERTION_RANGE) {
    // The pivot is the pointer itself: the scans stop at it without a compare.
    void* const p = a[lo + (hi - lo) / 2];
    int32_t i = lo;
    int32_t j = hi;
    do {
      while (a[i] != p && compare(a[i], p) < 0) i++;
      while (a[j] != p && compare(p, a[j]) < 0) j--;
      if (i <= j) {
        void* t = a[i];
        a[i] = a[j];
        a[j] = t;
        i++;
        j--;
      }
    } while (i <= j);
    const int32_t left = j - lo;
    const int32_t right = hi - i;
    if (left > 0 && right > 0) {
      // The smaller side first.
      if (right > left) {
        quicksort(a, lo, j, compare);
        lo = i;
      } else {
        quicksort(a, i, hi, compare);
        hi = j;
      }
    } else if (left > 0) {
      hi = j;
    } else if (right > 0) {
      lo = i;
    } else {
      return;
    }
  }
  insertion_sort(a, lo, hi, compare);
}

}  // namespace

void sort_ptr_array(int32_t count, ZelCompare compare, void** pointers) {
  if (count < 2) return;
  quicksort(pointers, 0, count - 1, compare);
}
