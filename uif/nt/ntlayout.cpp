// Form layout by attachments: flags, chains, natural size and placement.
#include "uif/nt/ntlayout.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "uif/uifsrc/uifdiag.h"

using Chain = std::vector<int32_t>;  // indexes into the form's children
using ChainList = std::vector<Chain>;

// The order of the steps matters: centring is settled first, then percentages, and the left and
// top defaults come last. The literals pair a side with its form bit, so 0x11 is left plus
// left-on-form and 0x88 is bottom plus bottom-on-form. A child with only NT_ATTACH_HCENTER goes
// from 0x100 to 0x133, and the top default makes it 0x177.
uint32_t NtAttachFlags(uint32_t attributes) {
  uint32_t f = attributes;
  // An explicit left or right attachment beats centring. Otherwise the child is tied to both form
  // edges, which gives it a chain on each side in the natural-size pass.
  if (f & NT_ATTACH_HCENTER) {
    if (f & (NT_ATTACH_LEFT | NT_ATTACH_RIGHT))
      f &= ~NT_ATTACH_HCENTER;
    else
      f |= 0x11 | 0x22;
  }
  if (f & NT_ATTACH_VCENTER) {
    if (f & (NT_ATTACH_TOP | NT_ATTACH_BOTTOM))
      f &= ~NT_ATTACH_VCENTER;
    else
      f |= 0x44 | 0x88;
  }
  // A percentage on its own ends up with the centre bit and both form edges as well, 0x400
  // becoming 0x533. The placement functions therefore have to test the percentage bit before the
  // centre bit.
  if (f & NT_ATTACH_HPERCENT) {
    if (f & NT_ATTACH_HCENTER)
      f &= ~NT_ATTACH_HPERCENT;
    else
      f |= NT_ATTACH_HCENTER;
    if (f & (NT_ATTACH_LEFT | NT_ATTACH_RIGHT))
      f &= ~NT_ATTACH_HPERCENT;
    else
      f |= 0x11 | 0x22;
  }
  if (f & NT_ATTACH_VPERCENT) {
    if (f & NT_ATTACH_VCENTER)
      f &= ~NT_ATTACH_VPERCENT;
    else
      f |= NT_ATTACH_VCENTER;
    if (f & (NT_ATTACH_TOP | NT_ATTACH_BOTTOM))
      f &= ~NT_ATTACH_VPERCENT;
    else
      f |= 0x44 | 0x88;
  }
  // A child held only on the right keeps its right attachment and gains no left one; the default
  // is for children with neither.
  if (!(f & (NT_ATTACH_LEFT | NT_ATTACH_RIGHT))) f |= 0x11;
  if (!(f & (NT_ATTACH_TOP | NT_ATTACH_BOTTOM))) f |= 0x44;
  return f;
}

// Children by name for one pass; the first of equal names wins.
using NameIndex = std::unordered_map<std::string_view, int32_t>;

// The keys are views into the children's own name strings, so the index must not outlive them or
// survive a rename. Unmanaged children are indexed too, which lets chain_side tell a sibling that
// does not exist from one that is not managed.
static NameIndex index_names(const NtFormLayout* form) {
  NameIndex index;
  index.reserve(static_cast<size_t>(form->count));
  for (int32_t i = 0; i < form->count; ++i)
    if (form->children[i].name != nullptr) index.emplace(form->children[i].name, i);
  return index;
}

static int32_t find_sibling(const NameIndex& index, const char* name) {
  // A string_view cannot be built from a null pointer, so an absent sibling name has to be caught
  // before the lookup.
  if (name == nullptr) return -1;
  auto it = index.find(name);
  return it == index.end() ? -1 : it->second;
}

static const char* form_name(const NtFormLayout* form) {
  return form->name != nullptr ? form->name : "";
}

// One side of the natural-size pass: what the side needs of the child.
struct Side {
  uint32_t on_form;
  uint32_t next_to;
  // Pointer to the member holding the sibling's name, so one chain_side serves all four sides.
  const char* NtLayoutChild::*sibling;
  bool horizontal;
  bool far;  // right or bottom: positions count back from the far edge
};

// NtNaturalFormSize relies on this order: entries 0 and 1 give the width, 2 and 3 the height, the
// near side first in each pair.
static const Side kSides[4] = {
    {NT_ATTACH_LEFT_FORM, NT_ATTACH_LEFT, &NtLayoutChild::right_of, true, false},
    {NT_ATTACH_RIGHT_FORM, NT_ATTACH_RIGHT, &NtLayoutChild::left_of, true, true},
    {NT_ATTACH_TOP_FORM, NT_ATTACH_TOP, &NtLayoutChild::below, false, false},
    {NT_ATTACH_BOTTOM_FORM, NT_ATTACH_BOTTOM, &NtLayoutChild::above, false, true},
};

// Positions written during the natural-size pass are provisional. The extents are summed from
// sizes alone, and a later side may overwrite what an earlier one stored.
static void set_position(NtLayoutChild* c, const Side& side, int32_t v) {
  (side.horizontal ? c->x : c->y) = v;
}

// Adds the child to the side's chains; false when the child must be left
// out of the remaining sides (its sibling is not managed yet).
// The chains of one side and, for each child, the first chain holding it
// (chains only grow at their end or are added after, so it never changes).
struct SideChains {
  ChainList list;
  // Indexed by child; -1 means the child is in no chain of this side yet.
  std::vector<int32_t> first;
};

static void note_member(SideChains* sc, int32_t child, int32_t chain) {
  if (sc->first[child] < 0) sc->first[child] = chain;
}

// A chain starts at a child on the form's edge and continues through children attached one to the
// next. A missing sibling is reported but still returns true, so the child's other sides are
// tried; an unmanaged or unchained sibling returns false and ends the work on this child.
static bool chain_side(NtFormLayout* form, const NameIndex& names, int32_t index,
                       const Side& side, SideChains* sc) {
  ChainList* list = &sc->list;
  NtLayoutChild* c = &form->children[index];
  int32_t own = side.horizontal ? c->width : c->height;
  // The form bit is tested first because NtAttachFlags sets it together with the plain side bit.
  if (c->flags & side.on_form) {
    list->push_back(Chain{index});
    note_member(sc, index, static_cast<int32_t>(list->size()) - 1);
    set_position(c, side, side.far ? -own : 0);
    return true;
  }
  if (!(c->flags & side.next_to)) return true;
  const char* sname = c->*side.sibling;
  int32_t s = find_sibling(names, sname);
  if (s < 0) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Sibling \"%s\" does not exist for \"%s\" in the \"%s\"",
                          sname != nullptr ? sname : "", c->name, form_name(form));
    return true;
  }
  const NtLayoutChild* sib = &form->children[s];
  if (!sib->managed) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Sibling \"%s\" not managed yet for \"%s\" in the \"%s\"",
                          sname, c->name, form_name(form));
    return false;
  }
  int32_t k = sc->first[s];
  // The sibling has no chain on this side, for example because it comes later in the children
  // array. Siblings must precede the children that refer to them.
  if (k < 0) return false;
  Chain& chain = (*list)[static_cast<size_t>(k)];
  // If the sibling ends its chain, the chain simply grows. If not, the chain forks: with [A, B] in
  // place, a C also attached to A gives a new chain [A, C] and leaves [A, B] as it was.
  if (chain.back() == s) {
    chain.push_back(index);
    note_member(sc, index, k);
  } else {
    // The search needs no bound, since first[s] names a chain that holds s.
    size_t m = 0;
    while (chain[m] != s) ++m;
    // The prefix is copied before the push_back below, which may reallocate the list and
    // invalidate the chain reference.
    Chain grown(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(m) + 1);
    grown.push_back(index);
    list->push_back(std::move(grown));
    note_member(sc, index, static_cast<int32_t>(list->size()) - 1);
  }
  int32_t sp = side.horizontal ? sib->x : sib->y;
  int32_t ss = side.horizontal ? sib->width : sib->height;
  // Far positions are negative offsets from the far edge: beside a sibling 80 wide at -80, a child
  // 50 wide goes to -130. On the near side, a sibling 80 wide at 0 puts the child at 80.
  set_position(c, side, side.far ? sp - own : sp + ss);
  return true;
}

// Sum of sizes of chain[0 .. n); a centred first member needs equal room on
// both sides.
static int64_t chain_sum(const NtFormLayout* form, const Chain& chain, size_t n, bool horizontal) {
  if (n == 0) return 0;
  int64_t sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const NtLayoutChild& c = form->children[chain[i]];
    sum += horizontal ? c.width : c.height;
  }
  const NtLayoutChild& first = form->children[chain[0]];
  uint32_t centre = horizontal ? NT_ATTACH_HCENTER : NT_ATTACH_VCENTER;
  // Whatever follows a centred child needs the same room mirrored on its other side. With a first
  // child of 100 and a second of 50, the sum 150 becomes 2 * 150 - 100 = 200.
  if (first.flags & centre) sum = 2 * sum - (horizontal ? first.width : first.height);
  return sum;
}

// The extent is the largest need of any chain or pair of chains, not their total, so near and far
// chains that do not meet may share the same space. No chains at all gives 0.
static int32_t natural_extent(const NtFormLayout* form, const ChainList& near, const ChainList& far,
                              bool horizontal) {
  uint32_t centre = horizontal ? NT_ATTACH_HCENTER : NT_ATTACH_VCENTER;
  std::vector<char> near_paired(near.size(), 0), far_paired(far.size(), 0);
  int64_t best = 0;
  for (size_t i = 0; i < near.size(); ++i) {
    for (size_t j = 0; j < far.size(); ++j) {
      int32_t last = near[i].back();
      // Two chains that end in the same child span the form together. A centred child is excluded,
      // because chain_sum already allows for both of its sides.
      if (last != far[j].back() || (form->children[last].flags & centre)) continue;
      near_paired[i] = far_paired[j] = 1;
      // The shared last child is counted once, in the near chain. Near [A, B] and far [C, B] with
      // widths 40, 100 and 60 for A, B and C need 140 + 60 = 200.
      int64_t v = chain_sum(form, near[i], near[i].size(), horizontal) +
                  chain_sum(form, far[j], far[j].size() - 1, horizontal);
      if (v > best) best = v;
    }
  }
  for (size_t i = 0; i < near.size(); ++i)
    if (!near_paired[i]) best = std::max(best, chain_sum(form, near[i], near[i].size(), horizontal));
  for (size_t j = 0; j < far.size(); ++j)
    if (!far_paired[j]) best = std::max(best, chain_sum(form, far[j], far[j].size(), horizontal));
  // The sums are kept in 64 bits so that large sizes are capped here instead of overflowing.
  if (best > INT32_MAX) best = INT32_MAX;
  return static_cast<int32_t>(best);
}

// Builds the chains of all four sides in one walk over the children, then measures each axis from
// its near and far lists. It overwrites the children's x and y, so NtPlaceChildren has to run
// afterwards to give real positions.
void NtNaturalFormSize(NtFormLayout* form, int32_t* width, int32_t* height) {
  NameIndex names = index_names(form);
  SideChains sides[4];
  for (SideChains& sc : sides) sc.first.assign(static_cast<size_t>(form->count), -1);
  for (int32_t i = 0; i < form->count; ++i) {
    if (!form->children[i].managed) continue;
    for (int side = 0; side < 4; ++side)
      if (!chain_side(form, names, i, kSides[side], &sides[side])) break;
  }
  *width = natural_extent(form, sides[0].list, sides[1].list, true);
  *height = natural_extent(form, sides[2].list, sides[3].list, false);
}

static void call_hook(NtFormLayout* form, NtLayoutChild* c) {
  if (form->hook != nullptr) form->hook(c, form->hook_context);
}

// Sets x, and the width too when the child is held on both sides. A sibling's x and width are read
// as they stand, so the sibling must have been placed earlier in the same pass.
static void place_horizontal(NtFormLayout* form, const NameIndex& names, NtLayoutChild* c,
                             int32_t a) {
  uint32_t f = c->flags;
  if (f & NT_ATTACH_HPERCENT) {
    int32_t p = c->hpercent;
    // The percentage gives the left edge, multiplied in 64 bits to avoid overflow. With a = 200
    // and a width of 40, 25 percent gives 50, while 90 percent gives 180, which would stick out
    // and is pulled back to 160.
    c->x = static_cast<int32_t>(static_cast<int64_t>(a) * p / 100);
    if (c->x < 0)
      c->x = 0;
    else if (p == 100 || a - c->width - c->x <= 0)
      c->x = a - c->width;
    return;
  }
  if (f & NT_ATTACH_HCENTER) {
    c->x = a / 2 - c->width / 2;
    return;
  }
  if (f & NT_ATTACH_LEFT_FORM) {
    c->x = 0;
  } else if (f & NT_ATTACH_LEFT) {
    int32_t s = find_sibling(names, c->right_of);
    // When the sibling is not found, x keeps the value it had.
    if (s >= 0) c->x = form->children[s].x + form->children[s].width;
  }
  // The left side is settled before this point because stretching measures from c->x. A child held
  // on both sides changes width and goes through the hook; one held only on the right keeps its
  // width and moves.
  if (f & NT_ATTACH_RIGHT_FORM) {
    if (f & NT_ATTACH_LEFT) {
      c->width = a - c->x;
      call_hook(form, c);
    } else {
      c->x = a - c->width;
    }
  } else if (f & NT_ATTACH_RIGHT) {
    int32_t s = find_sibling(names, c->left_of);
    if (s < 0) return;
    if (f & NT_ATTACH_LEFT) {
      // Fills the gap up to the sibling: with x at 40 and the sibling at 150, the width becomes
      // 110.
      c->width = form->children[s].x - c->x;
      call_hook(form, c);
    } else {
      c->x = form->children[s].x - c->width;
    }
  }
}

// Follows the same order as place_horizontal, top before bottom, so that a stretched height is
// measured from the final y.
static void place_vertical(NtFormLayout* form, const NameIndex& names, NtLayoutChild* c,
                           int32_t b) {
  uint32_t f = c->flags;
  if (f & NT_ATTACH_VPERCENT) {
    int32_t p = c->vpercent;
    // Here the percentage marks the child's middle, not its edge as in place_horizontal: b = 200,
    // 50 percent and a height of 40 give 100 - 20 = 80. At 100 percent the child is set flush with
    // the bottom, at 160.
    c->y = static_cast<int32_t>(static_cast<int64_t>(b) * p / 100) - c->height / 2;
    if (c->y < 0)
      c->y = 0;
    else if (p == 100 || b - c->height - c->y <= 0)
      c->y = b - c->height;
    return;
  }
  if (f & NT_ATTACH_VCENTER) {
    c->y = b / 2 - c->height / 2;
    return;
  }
  if (f & NT_ATTACH_TOP_FORM) {
    c->y = 0;
  } else if (f & NT_ATTACH_TOP) {
    int32_t s = find_sibling(names, c->below);
    if (s >= 0) c->y = form->children[s].y + form->children[s].height;
  }
  if (f & NT_ATTACH_BOTTOM_FORM) {
    if (f & NT_ATTACH_TOP) {
      c->height = b - c->y;
      call_hook(form, c);
    } else {
      c->y = b - c->height;
    }
  } else if (f & NT_ATTACH_BOTTOM) {
    int32_t s = find_sibling(names, c->above);
    if (s < 0) return;
    if (f & NT_ATTACH_TOP) {
      c->height = form->children[s].y - c->y;
      call_hook(form, c);
    } else {
      c->y = form->children[s].y - c->height;
    }
  }
}

// Walks the children in array order, so each child sees the final rectangles of the siblings
// before it. The horizontal step comes first, and a height changed by its hook is the one the
// vertical step then uses.
void NtPlaceChildren(NtFormLayout* form, int32_t a, int32_t b) {
  NameIndex names = index_names(form);
  for (int32_t i = 0; i < form->count; ++i) {
    NtLayoutChild* c = &form->children[i];
    if (!c->managed) continue;
    place_horizontal(form, names, c, a);
    place_vertical(form, names, c, b);
  }
}

// The difference between outer and client size is taken as the frame and preserved in both modes.
// The form's sizes must therefore be consistent on entry.
void NtComputeFormSize(NtFormLayout* form, int fixed, int32_t width, int32_t height) {
  for (int32_t i = 0; i < form->count; ++i)
    if (form->children[i].managed)
      form->children[i].flags = NtAttachFlags(form->children[i].attributes);
  // A button row takes its height plus 10 from the bottom of the client area; without one nothing
  // is reserved.
  int32_t row = form->button_row != 0 ? form->button_row + 10 : 0;
  int32_t cw = 0, ch = 0;
  if (!fixed) {
    NtNaturalFormSize(form, &cw, &ch);
    // With an outer size of 210 x 130, a client size of 200 x 100, a natural size of 300 x 150 and
    // a button row of 30, the outer size becomes 310 x 220 and the client size 300 x 190. The
    // frame stays 10 x 30.
    form->width += cw - form->client_width;
    form->height += ch - form->client_height + row;
  } else {
    // The frame must be measured from the old sizes, before width and height are overwritten
    // below.
    cw = width - (form->width - form->client_width);
    ch = height - (form->height - form->client_height) - row;
    form->width = width;
    form->height = height;
  }
  form->client_width = cw;
  // The stored client height includes the button row, but the children are placed in ch only,
  // which keeps the form's bottom edge above the row for them.
  form->client_height = ch + row;
  NtPlaceChildren(form, cw, ch);
}

// Uses a margin of 5 all round and a gap of 5 between label and control. Stacked, a label 20 high
// over a control 30 high puts the control at y 30 in a container 65 high. Side by side, the lower
// of the two is centred against the higher, so that label gets y 10 and the container is 40 high.
NtLabelPlacement NtLabelGeometry(int32_t lw, int32_t lh, int32_t cw, int32_t ch,
                                 NtLabelPosition position) {
  NtLabelPlacement p{};
  int32_t m = lh > ch ? lh : ch;
  int32_t wide = lw > cw ? lw : cw;
  switch (position) {
    case NT_LABEL_ABOVE:
      p = {5, 5, 5, lh + 10, wide + 10, lh + ch + 15};
      break;
    case NT_LABEL_TO_LEFT:
      p = {5, (m - lh) / 2 + 5, lw + 10, (m - ch) / 2 + 5, cw + lw + 15, m + 10};
      break;
    case NT_LABEL_TO_RIGHT:
      p = {cw + 10, (m - lh) / 2 + 5, 5, (m - ch) / 2 + 5, cw + lw + 15, m + 10};
      break;
    case NT_LABEL_BELOW:
      p = {5, ch + 10, 5, 5, wide + 10, lh + ch + 15};
      break;
    case NT_LABEL_NONE:
    default:
      p = {0, 0, 5, 5, cw + 10, ch + 10};
      break;
  }
  return p;
}

// Works back from the outer size with the margins of NtLabelGeometry: the label keeps its size and
// the control takes the rest. An outer height of 65 with a label 20 high above gives the control
// 65 - 20 - 15 = 30 again. The separator flag counts only when there is no label.
NtLabelPlacement NtLabeledResize(int32_t width, int32_t height, bool has_label, int32_t lw,
                                 int32_t lh, NtLabelPosition position, bool separator) {
  if (!has_label)
    return separator ? NtLabelPlacement{0, 0, 0, 0, width, height}
                     : NtLabelPlacement{0, 0, 5, 5, width - 10, height - 10};
  switch (position) {
    case NT_LABEL_ABOVE:
      return {5, 5, 5, lh + 10, width - 10, height - lh - 15};
    case NT_LABEL_TO_LEFT:
      return {5, (height - lh) / 2, lw + 10, 5, width - lw - 15, height - 10};
    case NT_LABEL_TO_RIGHT:
      return {width - lw - 10, (height - lh) / 2, 5, 5, width - lw - 15, height - 10};
    case NT_LABEL_BELOW:
      return {5, height - lh - 10, 5, 5, width - 10, height - lh - 15};
    case NT_LABEL_NONE:
    default:
      return {0, 0, 5, 5, width - 10, height - 10};
  }
}

// Absent buttons take neither width nor gap. Widths 60, 0, 60, 60 in a client width of 300 total
// 240, so the spare 60 is halved and the positions are 45, -1, 120 and 195.
void NtButtonRowPositions(const int32_t widths[4], int32_t client_width, int32_t xs[4]) {
  int32_t total = 15;
  for (int i = 0; i < 4; ++i)
    if (widths[i] > 0) total += widths[i] + 15;
  int32_t d = total - client_width;
  // A row wider than the client area is not centred; it starts at 15 and runs past the right edge.
  int32_t x = (d <= 0 ? -d / 2 : 0) + 15;
  for (int i = 0; i < 4; ++i) {
    if (widths[i] <= 0) {
      xs[i] = -1;
      continue;
    }
    xs[i] = x;
    x += widths[i] + 15;
  }
}

static int g_trace = -1;  // -1: not read yet

// The environment is read on the first call and the answer is kept in g_trace, so a later change
// to the variable has no effect until NtLayoutTraceReset.
bool NtLayoutTraceOn() {
  if (g_trace < 0) {
    const char* v = std::getenv("NT_UIF_DEBUG");
    g_trace = v != nullptr && std::strcmp(v, "TRUE") == 0 ? 1 : 0;
  }
  return g_trace == 1;
}

void NtLayoutTraceReset() { g_trace = -1; }

// The parent's rectangle is printed only when both its name and rectangle are given, whereas rect
// is read unconditionally and must not be null.
void NtLayoutTrace(FILE* out, const char* parent, const int32_t parent_rect[4],
                   const char* current, const int32_t rect[4]) {
  std::fprintf(out, "\n-- layout -- parent  component: %s\n", parent != nullptr ? parent : "NONE");
  std::fprintf(out, "-- layout -- current component: %s\n", current != nullptr ? current : "");
  if (parent != nullptr && parent_rect != nullptr)
    std::fprintf(out, "-- layout -- parent  x = %d y = %d width = %d height = %d\n",
                 parent_rect[0], parent_rect[1], parent_rect[2], parent_rect[3]);
  std::fprintf(out, "-- layout -- current x = %d y = %d width = %d height = %d\n\n", rect[0],
               rect[1], rect[2], rect[3]);
}
