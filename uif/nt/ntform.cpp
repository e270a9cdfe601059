// Form layout on real windows over the attachment arithmetic.
#include "uif/nt/ntform.h"

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/xarray.h"
#include "platform/winctl.h"
#include "platform/winuser.h"
#include "uif/nt/ntlayout.h"
#include "uif/nt/ntutil.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"

// Lays out a form's children and moves their windows to match. A pass translates component
// attributes into plain layout children, NtComputeFormSize does the arithmetic on them, and the
// rectangles are copied back into the records before any window moves. NtLayoutForm lets a form
// find its size and then repeats the work for its parents, whereas NtResizeForm fits the children
// into a given size. Two further functions divide a single widget between its label and its
// control, one from a given size and one from the sizes of the parts.
NtWidget* NtRecordOf(uifComponent* component) {
  if (component == nullptr || component->widget == nullptr) return nullptr;
  return static_cast<NtWidget*>(component->widget->handle);
}

// Goes through the component tree, not the window tree, and gives null when the parent component
// has no record.
NtWidget* NtParentRecord(NtWidget* widget) {
  if (widget == nullptr || widget->component == nullptr) return nullptr;
  return NtRecordOf(widget->component->parent);
}

namespace {

// One pass over a form: the arithmetic's children (the managed ones first,
// then the siblings they name that are not managed) and their records.
struct Pass {
  // Parallel to records: the same position in both means the same widget, so they grow only
  // together, in add_record.
  std::vector<NtLayoutChild> kids;
  std::vector<NtWidget*> records;
  std::unordered_map<NtWidget*, int32_t> index;  // position of each record
  // The form's components by lower-case name, the first in depth-first
  // order as the sibling look-up finds them, made once for the pass.
  std::unordered_map<std::string, uifComponent*> components;
  // The layout children end up pointing into these strings, so no pointer may be taken until the
  // vector has stopped growing.
  std::vector<std::string> names;  // sibling names as written, kept for the pass
};

// Placing a child to the right of a sibling ties its left edge, so that case gives the left bit;
// attaching to the form adds the form bit for the same edge. Unrelated attributes give 0 and can
// be combined without effect.
uint32_t attribute_bits(int32_t id) {
  switch (id) {
    case NT_ATTR_PLACE_RIGHT_OF: return NT_ATTACH_LEFT;
    case NT_ATTR_PLACE_LEFT_OF: return NT_ATTACH_RIGHT;
    case NT_ATTR_PLACE_BELOW: return NT_ATTACH_TOP;
    case NT_ATTR_PLACE_ABOVE: return NT_ATTACH_BOTTOM;
    case NT_ATTR_ATTACH_LEFT: return NT_ATTACH_LEFT | NT_ATTACH_LEFT_FORM;
    case NT_ATTR_ATTACH_RIGHT: return NT_ATTACH_RIGHT | NT_ATTACH_RIGHT_FORM;
    case NT_ATTR_ATTACH_TOP: return NT_ATTACH_TOP | NT_ATTACH_TOP_FORM;
    case NT_ATTR_ATTACH_BOTTOM: return NT_ATTACH_BOTTOM | NT_ATTACH_BOTTOM_FORM;
    case NT_ATTR_CENTER_HORIZ: return NT_ATTACH_HCENTER;
    case NT_ATTR_CENTER_VERT: return NT_ATTACH_VCENTER;
    case NT_ATTR_HORIZ_PERCENT: return NT_ATTACH_HPERCENT;
    case NT_ATTR_VERT_PERCENT: return NT_ATTACH_VPERCENT;
    default: return 0;
  }
}

// The remaining fields start at zero. They stay so for unmanaged siblings, whose attributes are
// not read, so these serve only as rectangles to attach to.
NtLayoutChild child_of(NtWidget* w, bool managed) {
  NtLayoutChild c{};
  c.name = w->component != nullptr ? w->component->name : nullptr;
  c.x = w->x;
  c.y = w->y;
  c.width = w->width;
  c.height = w->height;
  c.managed = managed;
  return c;
}

void add_record(Pass& pass, NtWidget* w, bool managed) {
  // Must come before the push, while the size is still the position the record will get.
  pass.index.emplace(w, static_cast<int32_t>(pass.records.size()));
  pass.records.push_back(w);
  pass.kids.push_back(child_of(w, managed));
}

std::string lower(const char* text) {
  std::string out(text != nullptr ? text : "");
  // Folds ASCII letters only, so the result does not depend on the locale.
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

void index_components(Pass& pass, uifComponent* c, int depth) {
  // A component without a name ends the descent, so nothing below it can be found as a sibling
  // either.
  if (c == nullptr || c->name == nullptr || c->name[0] == '\0' || depth > 256) return;
  // emplace keeps an existing key, and a parent is entered before its children, so the first of
  // two equal names wins.
  pass.components.emplace(lower(c->name), c);
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(c, &children);
  for (int32_t i = 0; i < n; ++i) index_components(pass, children[i], depth + 1);
}

// The sibling a child names: its record's name when found (so the
// arithmetic matches it exactly), else the name as written.
const char* resolve_sibling(Pass& pass, uifComponent*, const ZelWchar* wide) {
  if (wide == nullptr) return nullptr;
  char buffer[1024];
  char* narrow = NtWsToStr(nullptr, wide);
  // Names longer than 1023 characters are cut to fit the buffer.
  std::snprintf(buffer, sizeof buffer, "%s", narrow != nullptr ? narrow : "");
  auto found = buffer[0] != '\0' ? pass.components.find(lower(buffer)) : pass.components.end();
  uifWidgetRecord* record = found != pass.components.end() ? found->second->widget : nullptr;
  if (record != nullptr && record->handle != nullptr) {
    NtWidget* s = static_cast<NtWidget*>(record->handle);
    // Appending here can move the storage of kids and records, so callers must not hold references
    // into them across this call.
    if (pass.index.count(s) == 0) add_record(pass, s, false);
    if (s->component != nullptr && s->component->name != nullptr) return s->component->name;
  }
  // The caller notices the growth of names and remembers the position of the new string.
  pass.names.emplace_back(buffer);
  return nullptr;  // filled in after the vectors stop growing
}

// Gathers one child's attributes in two steps: first the edge bits, sibling names and percentages,
// then the look-up of the siblings.
void read_attachments(Pass& pass, size_t i, std::vector<int>& unresolved) {
  uifComponent* comp = pass.records[i]->component;
  if (comp == nullptr || comp->attributes == nullptr) return;
  int32_t n = XAR_COUNT(&comp->attributes);
  uint32_t bits = 0;
  const ZelWchar* sibling[4] = {nullptr, nullptr, nullptr, nullptr};
  int32_t hpercent = 0, vpercent = 0;
  bool hset = false, vset = false;
  for (int32_t k = 0; k < n; ++k) {
    const uifAttribute& a = comp->attributes[k];
    // Inherited attributes carry an extra bit in their id, which must go before the comparison.
    int32_t id = a.id & ~UIF_INHERIT_BIT;
    bits |= attribute_bits(id);
    const ZelWchar* text = reinterpret_cast<const ZelWchar*>(a.value);
    // When an attribute is repeated, the first sibling or percentage counts, while the edge bits
    // of all are combined.
    if (id == NT_ATTR_PLACE_RIGHT_OF && sibling[0] == nullptr) sibling[0] = text;
    if (id == NT_ATTR_PLACE_LEFT_OF && sibling[1] == nullptr) sibling[1] = text;
    if (id == NT_ATTR_PLACE_BELOW && sibling[2] == nullptr) sibling[2] = text;
    if (id == NT_ATTR_PLACE_ABOVE && sibling[3] == nullptr) sibling[3] = text;
    if (id == NT_ATTR_HORIZ_PERCENT && !hset) hpercent = static_cast<int32_t>(a.value), hset = true;
    if (id == NT_ATTR_VERT_PERCENT && !vset) vpercent = static_cast<int32_t>(a.value), vset = true;
  }
  const char* names[4];
  for (int s = 0; s < 4; ++s) {
    size_t before = pass.names.size();
    names[s] = resolve_sibling(pass, comp, sibling[s]);
    // Records where the name landed, or -1 when the sibling was found or none was given.
    unresolved[i * 4 + s] = pass.names.size() > before ? static_cast<int>(before) : -1;
  }
  // Taken only now because resolve_sibling may have reallocated kids.
  NtLayoutChild& c = pass.kids[i];
  c.attributes = bits;
  c.right_of = names[0];
  c.left_of = names[1];
  c.below = names[2];
  c.above = names[3];
  c.hpercent = hpercent;
  c.vpercent = vpercent;
}

void stretch_hook(NtLayoutChild* child, void* context) {
  Pass* pass = static_cast<Pass*>(context);
  // The child must be an element of kids itself, not a copy, since its position is worked out from
  // its address.
  size_t i = static_cast<size_t>(child - pass->kids.data());
  NtWidget* w = pass->records[i];
  // The record still holds its old rectangle at this point, so the hook is handed the new one as
  // arguments.
  if (w->layout_hook != nullptr) w->layout_hook(w, child->x, child->y, child->width, child->height);
}

// Builds the pass, runs the arithmetic and copies the rectangles back.
void compute(NtWidget* form, int fixed, int32_t width, int32_t height) {
  Pass pass;
  for (NtWidget* w : *form->managed_children) add_record(pass, w, true);
  index_components(pass, form->component, 0);
  // Counted before siblings are appended: positions below this are managed children, those from
  // here on only reference rectangles.
  size_t managed = pass.records.size();
  // Four slots per child in the order right, left, below, above. The below name of child 2 is in
  // slot 2 * 4 + 2 = 10.
  std::vector<int> unresolved(managed * 4, -1);
  for (size_t i = 0; i < managed; ++i) read_attachments(pass, i, unresolved);
  // Names not found point into the pass's own storage now that it is whole.
  for (size_t i = 0; i < managed; ++i) {
    // Must list the fields in the same order as the sibling array in read_attachments.
    const char** fields[4] = {&pass.kids[i].right_of, &pass.kids[i].left_of, &pass.kids[i].below,
                              &pass.kids[i].above};
    for (int s = 0; s < 4; ++s)
      if (unresolved[i * 4 + s] >= 0) *fields[s] = pass.names[unresolved[i * 4 + s]].c_str();
  }
  NtFormLayout layout{};
  layout.name = form->component != nullptr ? form->component->name : "";
  layout.children = pass.kids.data();
  layout.count = static_cast<int32_t>(pass.kids.size());
  layout.width = form->width;
  layout.height = form->height;
  layout.client_width = form->client_width;
  layout.client_height = form->client_height;
  bool popup = form->component != nullptr && form->component->class_id == UIF_POPUP;
  // Class word 8 is the height of the row of standard buttons, which only a Popup reserves in the
  // arithmetic.
  layout.button_row = popup ? static_cast<int32_t>(form->class_words[8]) : 0;
  layout.hook = stretch_hook;
  layout.hook_context = &pass;
  NtComputeFormSize(&layout, fixed, width, height);
  form->width = layout.width;
  form->height = layout.height;
  form->client_width = layout.client_width;
  form->client_height = layout.client_height;
  // Siblings that are not managed keep their records as they were.
  for (size_t i = 0; i < managed; ++i) {
    NtWidget* w = pass.records[i];
    w->attach_flags = pass.kids[i].flags;
    w->x = pass.kids[i].x;
    w->y = pass.kids[i].y;
    w->width = pass.kids[i].width;
    w->height = pass.kids[i].height;
  }
}

void trace(NtWidget* w) {
  if (!NtLayoutTraceOn()) return;
  NtWidget* parent = NtParentRecord(w);
  int32_t rect[4] = {w->x, w->y, w->width, w->height};
  const char* name = w->component != nullptr ? w->component->name : "";
  if (parent == nullptr) {
    NtLayoutTrace(stdout, nullptr, nullptr, name, rect);
    return;
  }
  int32_t prect[4] = {parent->x, parent->y, parent->width, parent->height};
  NtLayoutTrace(stdout, parent->component != nullptr ? parent->component->name : "NONE", prect,
                name, rect);
}

}  // namespace

// Works upwards: the size a form arrives at is input to its parent's layout, so each ancestor is
// redone in turn, at most 64 levels.
void NtLayoutForm(NtWidget* form) {
  for (int depth = 0; form != nullptr && depth < 64; ++depth) {
    NtLayoutTraceOn();
    if (form->window != nullptr && IsZoomed(form->window)) {
      // A maximised form keeps the size of its area: its children are laid
      // out inside it, as a resize does, instead of the form taking the
      // size they ask for.
      NtGetGeometry(form);
      compute(form, 1, form->width, form->height);
    } else {
      // Not fixed and without a given size: the form takes the size its children need, then its
      // window follows.
      compute(form, 0, 0, 0);
      if (form->window != nullptr)
        MoveWindow(form->window, form->x, form->y, form->width, form->height, 0);
    }
    NtGetGeometry(form);
    trace(form);
    for (NtWidget* w : *form->managed_children) {
      if (w->window != nullptr) MoveWindow(w->window, w->x, w->y, w->width, w->height, 0);
      NtGetGeometry(w);
      trace(w);
    }
    // An unmanaged form takes no part in its parent's layout, so the ancestors need no new pass.
    if (!form->managed) return;
    form = NtParentRecord(form);
  }
}

// The position arguments are ignored; the form stays at the x and y of its record. A null form
// also answers 1.
int NtResizeForm(NtWidget* form, int32_t, int32_t, int32_t width, int32_t height) {
  if (form == nullptr) return 1;
  compute(form, 1, width, height);
  if (form->window != nullptr)
    MoveWindow(form->window, form->x, form->y, form->width, form->height, 0);
  NtGetGeometry(form);
  int32_t row = static_cast<int32_t>(form->class_words[8]);
  if (row != 0) {
    int32_t widths[4], xs[4];
    // A missing button counts as width 0. Class words 4 to 7 hold the widths of the windows in
    // words 0 to 3.
    for (int i = 0; i < 4; ++i)
      widths[i] = form->class_words[i] != 0 ? static_cast<int32_t>(form->class_words[4 + i]) : 0;
    NtButtonRowPositions(widths, form->client_width, xs);
    // A negative position means the button is not placed. The row ends 5 pixels above the bottom:
    // client height 200 and row height 25 put its top at 170.
    for (int i = 0; i < 4; ++i)
      if (xs[i] >= 0)
        MoveWindow(reinterpret_cast<HWND>(form->class_words[i]), xs[i],
                   form->client_height - row - 5, widths[i], row, 0);
  }
  // The stacking order is kept and nothing is repainted by these moves.
  for (NtWidget* w : *form->managed_children)
    if (w->window != nullptr)
      SetWindowPos(w->window, nullptr, w->x, w->y, w->width, w->height,
                   SWP_NOREDRAW | SWP_NOZORDER);
  for (NtWidget* w : *form->managed_children) NtGetGeometry(w);
  return 1;
}

// The last matching attribute wins, and without one the label is on the left. The range test
// relies on the label ids being consecutive.
int32_t NtLabelPositionOf(uifComponent* component) {
  int32_t position = NT_ATTR_LABEL_TO_LEFT;
  if (component == nullptr || component->attributes == nullptr) return position;
  int32_t n = XAR_COUNT(&component->attributes);
  for (int32_t k = 0; k < n; ++k) {
    int32_t id = component->attributes[k].id & ~UIF_INHERIT_BIT;
    if (id >= NT_ATTR_LABEL_ABOVE && id <= NT_ATTR_NO_LABEL) position = id;
  }
  return position;
}

// Works because the enumeration follows the attribute ids in order, beginning with the label above
// at 0.
static NtLabelPosition position_code(int32_t attribute) {
  return static_cast<NtLabelPosition>(attribute - NT_ATTR_LABEL_ABOVE);
}

int NtResizeLabeledWidget(NtWidget* widget, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (widget == nullptr) return 1;
  HWND control = static_cast<HWND>(widget->control);
  uifComponent* comp = widget->component;
  int32_t cls = comp != nullptr ? comp->class_id : 0;
  int32_t drop = 0;
  if (cls == UIF_OPTION_BUTTON && control != nullptr) {
    // For a combo box, index -1 asks for the height of the selection field and index 0 for that of
    // a list item.
    int32_t field = static_cast<int32_t>(SendMessage(control, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    int32_t item = static_cast<int32_t>(SendMessage(control, CB_GETITEMHEIGHT, 0, 0));
    int32_t count = static_cast<int32_t>(SendMessage(control, CB_GETCOUNT, 0, 0));
    // A combo box's window height includes its opened list. Field 20, five items of 16 and a
    // border of 1 give 20 + 80 + 2 = 102.
    drop = field + count * item + 2 * GetSystemMetrics(SM_CYBORDER);
  }
  bool has_label = widget->label != nullptr;
  int32_t position = has_label ? NtLabelPositionOf(comp) : NT_ATTR_NO_LABEL;
  NtLabelPlacement p = NtLabeledResize(width, height, has_label, widget->label_width,
                                       widget->label_height, position_code(position),
                                       cls == UIF_SEPARATOR);
  if (has_label && position != NT_ATTR_NO_LABEL)
    MoveWindow(widget->label, p.label_x, p.label_y, widget->label_width, widget->label_height,
               0);
  // An option button gets the height with its list, but the record below keeps the height from the
  // placement.
  if (control != nullptr)
    MoveWindow(control, p.control_x, p.control_y, p.width, drop > 0 ? drop : p.height, 0);
  widget->control_width = p.width;
  widget->control_height = p.height;
  // Only this move uses the caller's x and y; label and control are positioned inside the widget's
  // window.
  if (widget->window != nullptr) MoveWindow(widget->window, x, y, width, height, 0);
  if (widget->geometry_hook != nullptr) widget->geometry_hook(widget);
  return 1;
}

// The reverse of NtResizeLabeledWidget: label and control keep their sizes and the window is made
// to enclose them.
void NtPlaceLabelAndControl(NtWidget* widget) {
  if (widget == nullptr) return;
  // The position the class stored in the record, else the component's.
  bool has_label = widget->label != nullptr;
  int32_t position = NT_ATTR_NO_LABEL;
  if (has_label)
    position = widget->label_position >= NT_ATTR_LABEL_ABOVE &&
                       widget->label_position < NT_ATTR_NO_LABEL
                   ? widget->label_position
                   : NtLabelPositionOf(widget->component);
  // Written back so that a position read from the component is found in the record next time.
  widget->label_position = position;
  // With the label above or below, both share one column as wide as the wider part: label 40 and
  // control 100 give 100. The label window itself keeps its own width.
  int32_t lw = widget->label_width;
  if (position == NT_ATTR_LABEL_ABOVE || position == NT_ATTR_LABEL_BELOW)
    lw = lw > widget->control_width ? lw : widget->control_width;
  NtLabelPlacement p = NtLabelGeometry(lw, widget->label_height, widget->control_width,
                                       widget->control_height, position_code(position));
  if (has_label && position != NT_ATTR_NO_LABEL)
    MoveWindow(widget->label, p.label_x, p.label_y, widget->label_width, widget->label_height,
               0);
  if (widget->control != nullptr)
    MoveWindow(static_cast<HWND>(widget->control), p.control_x, p.control_y,
               widget->control_width, widget->control_height, 0);
  // Only the size matters here. The origin is provisional for a managed child, which the form's
  // layout moves to its place.
  if (widget->window != nullptr) MoveWindow(widget->window, 0, 0, p.width, p.height, 0);
  if (widget->geometry_hook != nullptr) widget->geometry_hook(widget);
}
