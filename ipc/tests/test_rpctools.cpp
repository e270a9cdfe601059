// The tools' generic marshalling against hand-written wire words, with the
// echo product set up as product 1, and the call time-out's sources.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ipc/rpctable.h"
#include "ipc/rpctools.h"
#include "ipc/tests/tool_support.h"
#include "ipc/tests/xdr_support.h"

namespace {

// Product 1 gets both the echo values and the marker, while product 2 gets neither; the refusal
// cases rely on that difference. The table is process-wide, so it is reset again afterwards.
class ToolRecords : public testing::Test {
 protected:
  ToolRecords() {
    rpc_table_reset();
    RpcTableEntry* entry = get_rpc_table_entry16(1);
    memcpy(entry->app_values, echo_product_values(), sizeof entry->app_values);
    entry->marker = RPC_TABLE_MARKER;
  }
  ~ToolRecords() override { rpc_table_reset(); }
};

template <class Routine>
bool decode_cell(const Bytes& bytes, Routine routine, void** cell) {
  // The memory stream wants a writable buffer, hence the copy. It is gone once this function
  // returns, so a decoded record must own its strings and data rather than point into the stream.
  Bytes copy = bytes;
  XDR xdrs;
  xdrmem_create(&xdrs, reinterpret_cast<char*>(copy.data()), static_cast<u_int>(copy.size()), XDR_DECODE);
  return routine(&xdrs, cell) != 0;
}

template <class Routine>
void free_cell(Routine routine, void** cell) {
  // xdr_free runs the same routine in its freeing mode on the address of the cell, so one routine
  // both allocates and releases a record.
  xdr_free(reinterpret_cast<xdrproc_t>(routine), reinterpret_cast<char*>(cell));
}

// The product stands in the upper 16 bits of a number and the function in the lower ones: product
// 1, function 5 is 65536 + 5 = 65541.
const uint32_t kProduct1 = 1u << 16;

TEST_F(ToolRecords, WireFormsDecodeAndFree) {
  // Host "ab" (length and padded bytes), four header words, the number, the
  // function, then the echo data: three bytes.
  const Bytes host = words({2}) + opaque("ab");
  // The words in order: 7 is the callback program, then come the three other header words, the
  // number 65541, the function 5 and the data length 3. The three data bytes are padded to four.
  const Bytes request = host + words({7, 1, kProduct1 + 1, 0, kProduct1 + 5, 5, 3}) + opaque("xyz");
  void* cell = nullptr;
  ASSERT_TRUE(decode_cell(request, xdr_client_to_server_in16, &cell));
  const auto* tool = static_cast<ToolRequest*>(cell);
  EXPECT_STREQ(tool->header.host, "ab");
  EXPECT_EQ(tool->header.callback_program, 7u);
  EXPECT_EQ(tool->simple_func_num, static_cast<int32_t>(kProduct1 + 5));
  EXPECT_EQ(tool->function, 5u);
  const auto* echo = static_cast<const EchoData*>(tool->data);
  ASSERT_NE(echo, nullptr);
  EXPECT_EQ(std::string(echo->bytes, echo->length), "xyz");
  free_cell(xdr_client_to_server_in16, &cell);
  // Freeing also clears the cell, so the pointer can be used for the next decode, which expects
  // null.
  EXPECT_EQ(cell, nullptr);
  // A reverse reply whose flag is set carries nothing more.
  ASSERT_TRUE(decode_cell(words({1}), xdr_server_to_client_out16, &cell));
  EXPECT_EQ(static_cast<ToolReverseReply*>(cell)->no_data, 1);
  EXPECT_EQ(static_cast<ToolReverseReply*>(cell)->data, nullptr);
  free_cell(xdr_server_to_client_out16, &cell);
  // A reply: status, number, data.
  ASSERT_TRUE(decode_cell(words({0, kProduct1 + 5, 1}) + opaque("q"), xdr_client_to_server_out16, &cell));
  EXPECT_EQ(std::string(static_cast<EchoData*>(static_cast<ToolReply*>(cell)->data)->bytes, 1), "q");
  free_cell(xdr_client_to_server_out16, &cell);
}

TEST_F(ToolRecords, RefusedInputsLeaveNothing) {
  const Bytes host = words({2}) + opaque("ab");
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Each row is a well-formed request with one thing wrong. In the last one the data claims 9
  // bytes, but only three and one byte of padding follow.
  const Case cases[] = {
      {"product 7 in the number", host + words({7, 1, 1, 0, (7u << 16) + 5, 5, 0})},
      {"a product not set up", host + words({7, 1, 1, 0, (2u << 16) + 5, 5, 0})},
      {"a host of 300 characters", words({300}) + Bytes(300, 'h') + words({7, 1, 1, 0, kProduct1 + 5, 5, 0})},
      {"data cut short", host + words({7, 1, 1, 0, kProduct1 + 5, 5, 9}) + opaque("abc")},
  };
  for (const Case& c : cases) {
    void* cell = nullptr;
    EXPECT_FALSE(decode_cell(c.bytes, xdr_client_to_server_in16, &cell)) << c.name;
    // The host is decoded before the later fields fail, so a refusal must release what was already
    // allocated and leave null; the caller has nothing to free.
    EXPECT_EQ(cell, nullptr) << c.name;
  }
  // Encoding needs a record.
  std::vector<char> buffer(64);
  XDR xdrs;
  xdrmem_create(&xdrs, buffer.data(), 64, XDR_ENCODE);
  void* none = nullptr;
  EXPECT_FALSE(xdr_client_to_server_in16(&xdrs, &none));
}

TEST(ToolTimeout, FromTheEnvironmentOrSet) {
  struct Case {
    const char* environment;  // NULL: unset
    int32_t first;
    int32_t after_set;  // after set_rpc_timeout(60)
  };
  // A usable environment value wins over a later set: 30 stays 30 after set_rpc_timeout(60). Text,
  // trailing letters, zero and negative values count as unset, giving 2000 first and then 60.
  // 99999999 is cut to 1000000.
  const Case cases[] = {
      {nullptr, 2000, 60}, {"30", 30, 30},    {"abc", 2000, 60}, {"-5", 2000, 60},
      {"0", 2000, 60},     {"12x", 2000, 60}, {"99999999", 1000000, 1000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment != nullptr ? c.environment : "(unset)");
    c.environment != nullptr ? setenv("RPC_TIMEOUT", c.environment, 1) : unsetenv("RPC_TIMEOUT");
    // The reset makes the next call look at the environment again, so it must follow the change to
    // the variable.
    rpc_timeout_reset();
    // The setter returns the time-out that was in force before the call.
    EXPECT_EQ(set_rpc_timeout(60), c.first);
    EXPECT_EQ(get_rpc_timeout().tv_sec, c.after_set);
  }
  unsetenv("RPC_TIMEOUT");
  rpc_timeout_reset();
}

}  // namespace
