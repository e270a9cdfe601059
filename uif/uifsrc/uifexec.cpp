// Command buttons: resource functions registered by the application and
// the commands of Execute and ExecuteArgs buttons. A command is an
// argument vector: every word and every function answer stays one
// argument, so blanks, quotes and '%' in them reach the program unchanged.
#include "uif/uifsrc/uifexec.h"

#include <cstring>
#include <vector>

#include "files/exec.h"
#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "platform/process.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"

namespace {

// Lookups hand out pointers into this vector, so such a pointer must not be kept across a
// registration or a reset.
std::vector<uifResourceFunction> s_functions;

// The output needs 31 bytes. Registration and lookup both cut here, so a name of 35 characters is
// still found, but two names that share their first 30 count as the same.
void cut_name(const char* name, char* out) {
  size_t n = std::strlen(name);
  if (n > 30) n = 30;
  std::memcpy(out, name, n);
  out[n] = 0;
}

// Copies the converted text into a string of its own, so a later conversion cannot change it. Text
// that cannot be converted becomes empty.
std::string narrow(const ZelWchar* text) {
  const char* converted = wstostr_static(text);
  return converted != nullptr ? converted : "";
}

// The length check counts the plain words: the buffer so far, the text, its
// blank and a terminator must stay below 499 bytes, so a command of 498
// bytes with its blanks is the first one refused.
bool fits(const std::string& plain, const std::string& text) {
  // With 5 bytes already in the buffer, a word of 491 gives 498 and passes, while one of 492 gives
  // 499 and is refused.
  if (plain.size() + text.size() + 2 >= static_cast<size_t>(UIF_COMMAND_SIZE - 1)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Exceeded buffer size %d for command '%s'\n",
                          UIF_COMMAND_SIZE, plain.c_str());
    return false;
  }
  return true;
}

// Adds one argument to both forms of the command: quoted in line, which is run, and bare in plain,
// which is measured and shown. The 31st word passes and the 32nd is refused. After a refusal line
// still holds the earlier words, so callers must give up the whole command.
bool add_word(const std::string& text, int32_t* words, std::string* line, std::string* plain) {
  if (!fits(*plain, text)) return false;
  if (++*words > UIF_COMMAND_WORDS) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Exceeded word count %d for command '%s'\n",
                          UIF_COMMAND_WORDS, plain->c_str());
    return false;
  }
  win_append_quoted_argument(line, text.c_str());
  *plain += text;
  *plain += ' ';
  return true;
}

// Releases the texts first and then the array, which owns them. Null is accepted, as for a
// function called without arguments.
void free_arguments(ZelWchar** arguments) {
  int32_t n = arguments != nullptr ? XAR_COUNT(&arguments) : 0;
  for (int32_t i = 0; i < n; i++) rlsmem(arguments[i]);
  if (arguments != nullptr) XAR_FREE(&arguments);
}

void run(const char* line) { zel_run_command_line(line, 1, nullptr); }

}  // namespace

int _uif_register_resource_function(const char* name, uifResourceFunc function, void* user_data,
                                    intptr_t client_value) {
  if (name == nullptr) return 4;
  uifResourceFunction entry{};
  cut_name(name, entry.name);
  entry.function = function;
  entry.user_data = user_data;
  entry.client_value = client_value;
  // An entry of the same name is overwritten in place, so the latest registration wins and the
  // list holds no duplicates.
  for (uifResourceFunction& held : s_functions) {
    if (zel_stricmp(held.name, entry.name) == 0) {
      held = entry;
      return 0;
    }
  }
  s_functions.push_back(entry);
  return 0;
}

const uifResourceFunction* _uif_find_resource_function(const char* name) {
  if (name == nullptr) return nullptr;
  char key[31];
  cut_name(name, key);
  for (const uifResourceFunction& held : s_functions) {
    if (zel_stricmp(held.name, key) == 0) return &held;
  }
  return nullptr;
}

int _uif_has_resource_function(const char* name) {
  return _uif_find_resource_function(name) != nullptr ? 1 : 0;
}

// Null comes back for an unknown name, with a warning, and silently for an entry registered
// without a function. The command builder abandons the command in either case.
const char* _uif_call_resource_function(const char* name, int32_t count, ZelWchar** arguments) {
  const uifResourceFunction* entry = _uif_find_resource_function(name);
  if (entry == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Failed to locate resource function %s\n",
                          name != nullptr ? name : "");
    return nullptr;
  }
  if (entry->function == nullptr) return nullptr;
  return entry->function(entry->user_data, entry->client_value, count, arguments);
}

// Words starting with @ are replaced by the answer of that function, and a bracketed list after
// one supplies its arguments. The words prog, @f, [, a, b, ], -x become prog, the answer of f(a,
// b), and -x. Null and empty words outside brackets are skipped.
int _uif_build_command_line(ZelWchar* const* words, std::string* line, std::string* plain) {
  line->clear();
  plain->clear();
  int32_t n = words != nullptr ? XAR_COUNT(&words) : 0;
  int32_t count = 0;
  for (int32_t i = 0; i < n; i++) {
    const ZelWchar* word = words[i];
    if (word == nullptr || word[0] == 0) continue;
    if (word[0] != u'@') {
      if (!add_word(narrow(word), &count, line, plain)) return 0;
      continue;
    }
    std::string name = narrow(word + 1);
    // Checked before the arguments are collected, so this return has nothing to free.
    if (!_uif_has_resource_function(name.c_str())) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Failed to locate resource function %s\n",
                            name.c_str());
      return 0;
    }
    ZelWchar** arguments = nullptr;
    int32_t argc = 0;
    if (i + 1 < n && words[i + 1] != nullptr && zel_wstrchr(words[i + 1], u'[') != nullptr) {
      int32_t j = i + 2;
      // The list ends at a word that begins with a closing bracket, or at the end of the words if
      // there is none. Null words inside become empty texts, so the arguments after them keep
      // their positions.
      for (; j < n && (words[j] == nullptr || words[j][0] != u']'); j++) {
        ZelWchar* copy = _uif_dup_wstring(words[j] != nullptr ? words[j] : u"");
        xar_alloc_or_append(&arguments, 1, sizeof copy, 4, &copy);
        argc++;
      }
      i = j;  // the scan goes on after the closing word
    }
    const char* answer = _uif_call_resource_function(name.c_str(), argc, arguments);
    // Copied before the arguments are freed, because a function may answer with a pointer into one
    // of them.
    std::string text = answer != nullptr ? answer : "";
    free_arguments(arguments);
    // Null abandons the command, but an empty answer is valid and still takes up one argument.
    if (answer == nullptr) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Null returned from resource function %s\n",
                            name.c_str());
      return 0;
    }
    if (!add_word(text, &count, line, plain)) return 0;
  }
  return 1;
}

// A nonempty Execute attribute takes precedence: once it is found, ExecuteArgs is not tried, even
// if the command is aborted.
void _uif_execute_command_cb(uifComponent* component) {
  if (component == nullptr) return;
  intptr_t text = 0;
  if (_uif_get_attribute(component, UIF_ATTR_EXECUTE, &text) && text != 0) {
    const auto* command = reinterpret_cast<const ZelWchar*>(text);
    _uif_print_diagnostic(UIF_DIAG_MESSAGE, "Executing command '%ws'\n", command);
    // The text is a command line split by the Windows rules; the same word
    // and byte checks apply to its words.
    std::string source = narrow(command);
    std::string line;
    std::string plain;
    int32_t count = 0;
    bool ok = true;
    for (const std::string& word : win_split_command_line(source.c_str())) {
      // Stops at the first word refused, and ok then keeps the shortened command from being run.
      if (!(ok = add_word(word, &count, &line, &plain))) break;
    }
    if (ok && count > 0) {
      run(line.c_str());
    } else {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Aborted execution of command \n");
    }
    return;
  }
  intptr_t list = 0;
  std::string line;
  std::string plain;
  if (_uif_get_attribute(component, UIF_ATTR_EXECUTE_ARGS, &list) && list != 0) {
    auto* words = reinterpret_cast<ZelWchar**>(list);
    // The last test catches a list made up of null or empty words, which builds successfully but
    // leaves nothing to run.
    if (XAR_COUNT(&words) > 0 && _uif_build_command_line(words, &line, &plain) && !line.empty()) {
      _uif_print_diagnostic(UIF_DIAG_MESSAGE, "Executing command '%s'\n", plain.c_str());
      run(line.c_str());
      return;
    }
  }
  _uif_print_diagnostic(UIF_DIAG_WARNING, "Aborted execution of command \n");
}

void _uif_resource_functions_reset() { s_functions.clear(); }
