// The class registry: every component class with its flags and its six
// operations, in registration order.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

constexpr int32_t UIF_CLASS_ROWS = 39;

// Operations a core-side class module supplies, in the registration
// call's order (manage before unmanage).
struct uifClassOps {
  uifCreateOp create;
  uifModifyOp modify;
  uifInquireOp inquire;
  uifManageOp manage;
  uifUnmanageOp unmanage;
  uifDestroyOp destroy;
};

int _uif_register_class(const char* name, int32_t id, int32_t widget, int32_t references_entity,
                        int32_t entity_file, uifCreateOp create, uifModifyOp modify,
                        uifInquireOp inquire, uifManageOp manage, uifUnmanageOp unmanage,
                        uifDestroyOp destroy);
// The framework's 39 classes in order, each followed by its reasons.
void _uif_register_classes();
// Forgets every class and its reasons (tests start over with it).
void _uif_classes_reset();

// Core-side operations of a class (PopupDefer shares PushButton's, the
// panels InputPanel's, Pixmap Graphics'); fills the class's row when
// registered. Entries left none stay none.
void _uif_set_core_class_ops(int32_t id, const uifClassOps* ops);
// 1 when a core-side module has set the class's operations.
int _uif_core_class_ops_set(int32_t id);
// Recomputes the operations of every registered row of the framework's
// table from the back end, the core-side modules and the outside records.
void _uif_refill_class_operations();

int32_t _uif_class_count();
const uifComponentClass* _uif_class_entry(int32_t index);
int32_t _uif_class_id(const ZelWchar* name);
const char* _uif_class_name(int32_t id);
int32_t _uif_class_is_widget(int32_t id);
int32_t _uif_class_references_entity(int32_t id);
int32_t _uif_class_needs_entity_file(int32_t id);

// The stored operation, none where the class has none; for an id that is
// not registered, a stand-by that prints a line and answers 0 (create) or -1.
uifCreateOp _uif_class_create(int32_t id);
uifModifyOp _uif_class_modify(int32_t id);
uifInquireOp _uif_class_inquire(int32_t id);
uifManageOp _uif_class_manage(int32_t id);
uifUnmanageOp _uif_class_unmanage(int32_t id);
uifDestroyOp _uif_class_destroy(int32_t id);

uifWidgetRecord* _uif_new_widget_record(int32_t id);

// The create operation of the classes that never get a window.
void* _uif_no_window_create(void* parent_handle, const char* name, uifComponent* component,
                            uifAttribute* attributes, int32_t count);
