// Form layout by attachments: a form's children placed from where each says
// it sits (on the form's edges, next to named siblings, centred, at a
// percentage), the form's natural size, and label-and-control placement.
#pragma once
#include <cstdint>
#include <cstdio>

// Attachment flags of one child, recomputed at every pass.
constexpr uint32_t NT_ATTACH_LEFT = 0x1;
constexpr uint32_t NT_ATTACH_RIGHT = 0x2;
constexpr uint32_t NT_ATTACH_TOP = 0x4;
constexpr uint32_t NT_ATTACH_BOTTOM = 0x8;
constexpr uint32_t NT_ATTACH_LEFT_FORM = 0x10;
constexpr uint32_t NT_ATTACH_RIGHT_FORM = 0x20;
constexpr uint32_t NT_ATTACH_TOP_FORM = 0x40;
constexpr uint32_t NT_ATTACH_BOTTOM_FORM = 0x80;
constexpr uint32_t NT_ATTACH_HCENTER = 0x100;
constexpr uint32_t NT_ATTACH_VCENTER = 0x200;
constexpr uint32_t NT_ATTACH_HPERCENT = 0x400;
constexpr uint32_t NT_ATTACH_VPERCENT = 0x800;

// One child of a form as the layout sees it. `attributes` holds the bits of
// the attachment attributes the component carries (PlaceToRightOf gives
// NT_ATTACH_LEFT, AttachleftToForm NT_ATTACH_LEFT | NT_ATTACH_LEFT_FORM ...);
// the sibling names go with NT_ATTACH_LEFT (right_of), NT_ATTACH_RIGHT
// (left_of), NT_ATTACH_TOP (below) and NT_ATTACH_BOTTOM (above).
struct NtLayoutChild {
  const char* name;
  uint32_t attributes;
  const char* right_of;
  const char* left_of;
  const char* below;
  const char* above;
  int32_t hpercent;
  int32_t vpercent;
  int32_t x, y, width, height;
  uint32_t flags;  // computed by the pass
  bool managed;
};

// Resizes a child whose width or height the placement stretched (its own
// layout hook); called with the child's new rectangle in place.
using NtLayoutHook = void (*)(NtLayoutChild* child, void* context);

// A form: its children in managed order (unmanaged ones may stand among
// them and are only looked up as siblings), its outer and client size and
// the height of its standard button row (0: none).
struct NtFormLayout {
  const char* name;
  NtLayoutChild* children;
  int32_t count;
  int32_t width, height;
  int32_t client_width, client_height;
  int32_t button_row;
  NtLayoutHook hook;  // may be null
  void* hook_context;
};

// Flags of one child from its attributes (the centring and percentage rules,
// left and top on the form when nothing else holds the child).
uint32_t NtAttachFlags(uint32_t attributes);
// Natural client width and height of the form's managed children, whose
// flags must be current. Missing and unmanaged siblings are reported.
void NtNaturalFormSize(NtFormLayout* form, int32_t* width, int32_t* height);
// Places the managed children in a client area a wide and b high.
void NtPlaceChildren(NtFormLayout* form, int32_t a, int32_t b);
// Recomputes flags, the form's size (natural when fixed is 0, else the
// given outer width and height) and places the children.
void NtComputeFormSize(NtFormLayout* form, int fixed, int32_t width, int32_t height);

// Label positions of a labelled control.
enum NtLabelPosition : int32_t {
  NT_LABEL_ABOVE,
  NT_LABEL_TO_LEFT,
  NT_LABEL_TO_RIGHT,
  NT_LABEL_BELOW,
  NT_LABEL_NONE,
};

struct NtLabelPlacement {
  int32_t label_x, label_y;
  int32_t control_x, control_y;
  int32_t width, height;  // outer size at first placement, control size at resize
};

// First placement: label and control of the given sizes in their container.
NtLabelPlacement NtLabelGeometry(int32_t lw, int32_t lh, int32_t cw, int32_t ch,
                                 NtLabelPosition position);
// Resize: label and control inside an outer rectangle width x height; the
// answer's width and height are the control's new size. has_label false
// places the control alone (a separator fills the rectangle).
NtLabelPlacement NtLabeledResize(int32_t width, int32_t height, bool has_label, int32_t lw,
                                 int32_t lh, NtLabelPosition position, bool separator);

// The standard button row: x of each present button (widths[i] > 0) in the
// order OK, Apply, Cancel, Help, centred in client_width; -1 for an absent one.
void NtButtonRowPositions(const int32_t widths[4], int32_t client_width, int32_t xs[4]);

// The layout trace: on only when NT_UIF_DEBUG is exactly "TRUE", read once.
bool NtLayoutTraceOn();
// Reads NT_UIF_DEBUG again at the next NtLayoutTraceOn (tests).
void NtLayoutTraceReset();
// One traced widget: parent name (null: none) and rectangle, the widget's.
void NtLayoutTrace(FILE* out, const char* parent, const int32_t parent_rect[4],
                   const char* current, const int32_t rect[4]);
