// Graph and Tree trail rows: the node names of select and activate events, written and replayed.
#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uiftrail.h"
#include "uif/uifsrc/uiftrailin.h"
#include "uif/widgets/uifgraph.h"
#include "uif/widgets/uiftabletrail.h"

namespace {

int32_t fmt_names(uifComponent*, int32_t, void* data, ZelWchar*** out) {
  auto* names = static_cast<const uifGraphSelectData*>(data);
  for (int32_t i = 0; names != nullptr && i < names->count; i++) {
    std::u16string wide = _uif_trail_wide(names->names[i] != nullptr ? names->names[i] : "");
    std::u16string line = u"\"" + _uif_trail_quote(wide.c_str()) + u"\"";
    ZelWchar* copy = _uif_dup_wstring(line.c_str());
    XAR_APPEND(out, 1, &copy);
  }
  return UIF_TRAIL_WRITE;
}

std::vector<std::string> s_names;
std::vector<char*> s_pointers;
uifGraphSelectData s_selection;

// Empties the selection, then selects every named node under the graph's
// policy; a line that is no string or names no node fails, and the nodes
// selected before it stay selected.
int parse_names(uifComponent* c, ZelWchar* const* lines, int32_t n, void** data) {
  s_names.clear();
  s_pointers.clear();
  _uif_ext_clear_node_selection(c);
  for (int32_t i = 0; i < n; i++) {
    std::vector<uifTrailToken> tokens;
    if (!_uif_trail_tokens(lines[i], &tokens) || tokens.empty() || !tokens[0].string) return 0;
    std::string name = _uif_trail_narrow(tokens[0].text);
    void* node = _uif_ext_find_node(c, name.c_str());
    if (node == nullptr) return 0;
    _uif_ext_select_node(c, node);
    s_names.push_back(name);
  }
  for (std::string& name : s_names) s_pointers.push_back(name.data());
  s_selection = uifGraphSelectData{static_cast<int32_t>(s_names.size()),
                                   s_pointers.empty() ? nullptr : s_pointers.data()};
  *data = &s_selection;
  return 1;
}

const uifTrailRow kRows[] = {
    {UIF_REASON_ACTIVATE, &fmt_names, &parse_names, nullptr, UIF_STEP_APPLY_DISPATCH},
    {UIF_REASON_SELECT, &fmt_names, &parse_names, nullptr, UIF_STEP_APPLY_DISPATCH},
};

}  // namespace

const uifTrailRow* _uif_graph_trail_rows(int32_t* count) {
  *count = static_cast<int32_t>(sizeof kRows / sizeof kRows[0]);
  return kRows;
}
