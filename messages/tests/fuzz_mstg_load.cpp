// Fuzzing the message-file loaders: any input is validated and, when it
// passes for a compiled or a text file, loaded into a descriptor of its own
// range; every text the table names is then read to its terminator.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/getmem.h"
#include "messages/msgcat.h"
#include "messages/msgfile.h"

namespace {

const ZelWchar NAME[] = u"fuzz.msg";

// Reads every used slot's text through the probe, to its terminator.
size_t walk_texts(const MstgFileDesc& desc) {
  size_t units = 0;
  for (int32_t i = 0; i < desc.hash_size; i++) {
    const int32_t number = desc.hash[i].number;
    if (number == -1) continue;
    const int32_t slot = mstg_hash_find(desc.hash, desc.hash_size, number);
    if (slot < 0) continue;
    for (const ZelWchar* p = desc.text + desc.hash[slot].offset; *p != 0; p++) units++;
  }
  return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;  // fmemopen needs a buffer of at least one byte
  std::vector<char> copy(data, data + size);
  FILE* stream = fmemopen(copy.data(), size, "rb");
  if (stream == nullptr) return 0;

  int32_t first = 0;
  int32_t last = 0;
  const int32_t state = mstg_validate_file(NAME, stream, &first, &last);
  if (state == MSTG_STATE_COMPILED || state == MSTG_STATE_TEXT) {
    MstgFileDesc desc{};
    desc.first = first;
    desc.last = last;
    desc.state = state;
    desc.name = static_cast<ZelWchar*>(getmem(static_cast<int32_t>(sizeof NAME)));
    memcpy(desc.name, NAME, sizeof NAME);
    if (mstg_load_file(&desc, stream) == 1) {
      volatile size_t units = walk_texts(desc);
      (void)units;
    }
    rlsmem(desc.name);
    rlsmem(desc.hash);
    rlsmem(desc.text);
  }
  fclose(stream);
  return 0;
}
