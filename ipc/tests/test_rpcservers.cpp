// Server lists, the asynchronous slots and the parent connection, in one
// process: servers of the old protocol (peers that need no message module).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ipc/peerdb.h"
#include "ipc/rpcservers.h"
#include "ipc/toolchan.h"

namespace {

constexpr int32_t kOld = RPC_KIND_OLD_PROTOCOL;  // RPC, old protocol

class RpcServers : public testing::Test {
 protected:
  RpcServers() { reset(); }
  ~RpcServers() override { reset(); }
  // Server specs keep handles into the peer table, so the peer table, the RPC table and the server
  // state are reset together. Emptying only one would leave specs with stale handles or peers
  // without a spec.
  static void reset() {
    reset_all_peers();
    rpc_table_reset();
    rpc_servers_reset();
  }
};

TEST_F(RpcServers, SpecsAreAppendedReusedAndLimited) {
  // The entry pointer is read again after the calls below, which change the table in place. Number
  // 21 has no entry and gives null.
  const RpcTableEntry* entry = get_rpc_table_entry16(1);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(get_rpc_table_entry16(21), nullptr);
  for (int32_t i = 0; i < RPC_SERVER_SPECS; ++i) {
    // The return value is the index of the spec within the product's list, so a fresh list hands
    // out 0, 1, 2 and so on.
    ASSERT_EQ(add_rpc_server(1, "127.0.0.1", 0x20000500 + i, kOld, "127.0.0.1", ""), i);
  }
  EXPECT_EQ(entry->server_count, RPC_SERVER_SPECS);
  EXPECT_EQ(add_rpc_server(1, "127.0.0.1", 0x20000600, kOld, "127.0.0.1", ""), -1);  // the 33rd
  // A subtracted spec of the same host name is taken again.
  const PeerHandle dropped = get_server_peer_handle(1, 7);
  ASSERT_EQ(subtract_rpc_server(1, "127.0.0.1", 0x20000507, kOld, "127.0.0.1", ""), 1);
  EXPECT_EQ(get_server_rpcnum(1, 7), 0);
  int32_t type = 0;
  EXPECT_EQ(get_peer_type(dropped, &type), 0);  // its peer is gone
  // The list has no room at its end, as the refused add showed, so success depends on finding the
  // hole at index 7 and filling it.
  EXPECT_EQ(add_rpc_server(1, "127.0.0.1", 0x20000700, kOld, "127.0.0.1", ""), 7);
  EXPECT_EQ(get_server_rpcnum(1, 7), 0x20000700);
  EXPECT_EQ(entry->servers[7].channel.kind, RPC_CHANNEL_RPC_SERVER);
  PeerChannelAddress out = {};
  // The reused spec must not inherit the old peer's address: the new peer's requests go to program
  // 0x20000700, not to the 0x20000507 that was subtracted.
  ASSERT_EQ(get_peer_out_request_address(get_server_peer_handle(1, 7), &out), 1);
  EXPECT_EQ(out.program, 0x20000700);
  EXPECT_EQ(out.version, 1);
}

TEST_F(RpcServers, ProductZeroKeepsItsAsynchronousSlots) {
  RpcTableEntry* entry = get_rpc_table_entry16(0);
  // With the count already at RPC_ASYNC_SLOTS the first specs are reserved, and an ordinary server
  // is appended behind them at exactly that index.
  entry->server_count = RPC_ASYNC_SLOTS;
  EXPECT_EQ(add_rpc_server(0, "127.0.0.1", 0x20000800, kOld, "127.0.0.1", ""), RPC_ASYNC_SLOTS);
  // Slot 6 is one past the last, since the slots run from 0 to 5. The refusal must come before
  // anything changes, so async_mode is still 0.
  EXPECT_EQ(setup_async_rpc_server(0, 6, "127.0.0.1", 0x20000801, kOld, "127.0.0.1", ""), -1);
  EXPECT_EQ(entry->async_mode, 0);
  // A slot whose channel has a port becomes a compatibility peer there.
  entry->async_channels[2].port = 6042;
  // Success returns the slot number itself and switches the product to asynchronous mode.
  EXPECT_EQ(setup_async_rpc_server(0, 2, "127.0.0.1", 0x20000802, 0, "127.0.0.1", ""), 2);
  EXPECT_EQ(entry->async_mode, 1);
  int32_t type = 0;
  int32_t version = -1;
  ASSERT_EQ(get_peer_type(get_server_peer_handle(0, 2), &type), 1);
  ASSERT_EQ(get_peer_comm_version(get_server_peer_handle(0, 2), &version), 1);
  EXPECT_EQ(type, PEER_ASYNC);
  // The kind passed was 0, not kOld, and yet the peer speaks the old version: the port on the
  // channel decided it.
  EXPECT_EQ(version, COMM_VERSION_OLD);
  int32_t woken = -1;
  int32_t port = 0;
  ASSERT_EQ(get_peer_compat_info(get_server_peer_handle(0, 2), &woken, &port), 1);
  // The flag starts at 0, meaning not yet called since it was set up, and the port is the 6042
  // taken from the channel.
  EXPECT_EQ(woken, 0);
  EXPECT_EQ(port, 6042);
  EXPECT_EQ(rpcnum_is_async_server(0, 0x20000802), 1);
  // After clearing, the same number is no longer recognised as an asynchronous server of this
  // product.
  clear_async_servers(0);
  EXPECT_EQ(rpcnum_is_async_server(0, 0x20000802), 0);
}

TEST_F(RpcServers, SubtractRefusesMismatches) {
  ASSERT_EQ(add_rpc_server(2, "127.0.0.1", 0x20000900, kOld, "127.0.0.1", "some data"), 0);
  struct Case {
    const char* name;
    const char* host;
    int32_t rpcnum;
    int32_t kind;
    const char* program;
    const char* data;
  };
  // Each row departs from the added spec in a single field, so a refusal can be traced to that
  // field. The row with localhost shows that host names are compared as given, not by the machine
  // they stand for.
  const Case cases[] = {
      {"no such progid", "127.0.0.1", 0x20000901, kOld, "127.0.0.1", "some data"},
      {"other host name", "localhost", 0x20000900, kOld, "127.0.0.1", "some data"},
      {"program differs", "127.0.0.1", 0x20000900, kOld, "other", "some data"},
      {"data differs", "127.0.0.1", 0x20000900, kOld, "127.0.0.1", "other data"},
      {"comm differs", "127.0.0.1", 0x20000900, 1, "127.0.0.1", "some data"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(subtract_rpc_server(2, c.host, c.rpcnum, c.kind, c.program, c.data), 0) << c.name;
    // A refused subtraction must leave the spec in place; the later rows and the final exact match
    // depend on it.
    EXPECT_EQ(get_server_rpcnum(2, 0), 0x20000900) << c.name;
  }
  EXPECT_EQ(subtract_rpc_server(2, "127.0.0.1", 0x20000900, kOld, "127.0.0.1", "some data"), 1);
}

TEST_F(RpcServers, DefaultServerAndKinds) {
  ASSERT_EQ(add_rpc_server(1, "127.0.0.1", 0x20000a00, kOld, "127.0.0.1", ""), 0);
  ASSERT_EQ(add_rpc_server(1, "127.0.0.1", 0x20000a01, kOld, "127.0.0.1", ""), 1);
  // The default is given by program number but kept as an index into the list, here 1. An unknown
  // number does not keep the former default; it sets the index to -1.
  EXPECT_EQ(set_default_server(1, 0x20000a01)->default_server, 1);
  EXPECT_EQ(set_default_server(1, 0x12345)->default_server, -1);
  EXPECT_EQ(default_server_progid(), 401);
  const std::pair<int32_t, int32_t> kinds[] = {{0, 1}, {1, 2}, {2, 0}, {-1, 0}};
  for (const auto& [kind, type] : kinds) EXPECT_EQ(comm_kind_to_type(kind), type) << kind;
  // Peer types of ten and above give the same kind as the type ten lower: 0 and 10 give 1, while
  // 1, 2, 11 and 12 give 2.
  const std::pair<int32_t, int32_t> peers[] = {{0, 1}, {1, 2}, {2, 2}, {10, 1}, {11, 2}, {12, 2}};
  for (const auto& [type, kind] : peers) EXPECT_EQ(product_peer_kind(type), kind) << type;
}

TEST(AsyncSlots, NamesAndNumbers) {
  struct Case {
    int32_t slot;
    const char* name;
    int32_t first;
    int32_t second;
  };
  // Slots 0 and 4 have no fixed numbers and report 0 for both. The second number cannot be
  // computed from the first: slot 3 pairs 399926 with 399938, unlike the neighbouring pairs.
  const Case cases[] = {{0, "PD_ASYNC_USERPROG", 0, 0},     {1, "PD_ASYNC_OLE", 399922, 399923},
                        {2, "PD_ASYNC_2", 399924, 399925},  {3, "PD_ASYNC_3", 399926, 399938},
                        {4, "PD_ASYNC_4", 0, 0},            {5, "PD_ASYNC_VLUX", 399930, 399931}};
  for (const Case& c : cases) {
    const char* name = nullptr;
    // Starting from -1 shows that the zeros reported for slots 0 and 4 were really written.
    int32_t first = -1;
    int32_t second = -1;
    ASSERT_EQ(get_rpcnum_for_async_svr_index(c.slot, &name, &first, &second), 1);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
    int32_t slot = -1;
    // The search by name is the inverse of the search by index, so every row must lead back to its
    // own slot.
    ASSERT_EQ(find_async_server(c.name, &slot, &first, &second), 1);
    EXPECT_EQ(slot, c.slot);
  }
  int32_t first = 0;
  int32_t second = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(get_rpcnum_for_async_svr_index(6, nullptr, &first, &second), 0);
  EXPECT_EQ(get_rpcnum_for_async_svr_index(-1, nullptr, &first, &second), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "get_rpcnum_for_async_svr_index :The index of the async server is too large\n"
            "get_rpcnum_for_async_svr_index :The index of the async server is negative\n");
  EXPECT_EQ(get_rpcnum_for_async_svr_index(1, nullptr, nullptr, &second), 0);
  // PD_ASYNC begins each of the slot names but is not itself the name of one.
  EXPECT_EQ(find_async_server("PD_ASYNC", nullptr, nullptr, nullptr), 0);
}

TEST(ParentConnection, TextsParsed) {
  struct Case {
    const char* text;
    int result;
    const char* host;
    int32_t number;
    const char* data;
    int32_t port;
    int32_t slot;
  };
  // The text is host:number:data:port with an optional :slot, which is 0 when left out. The data
  // may hold a colon of its own: in the first row the one after C belongs to the path, so the
  // fields cannot be found by simply cutting at each colon.
  const Case cases[] = {
      {"parenthost:7:C:\\work\\dir:6010:2", 1, "parenthost", 7, "C:\\work\\dir", 6010, 2},
      {"parenthost:3:plain:6020", 1, "parenthost", 3, "plain", 6020, 0},
      {"p:1:d:6030:5", 1, "p", 1, "d", 6030, 5},
      {"p:1:d:6030:6", 0, "", 0, "", 0, 0},   // no such slot
      {"p:1:d:6030:-1", 0, "", 0, "", 0, 0},  // nor this one
      {"lonely", 0, "", 0, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rpc_table_reset();
    // The parent slot keeps its first value until this reset. Without it the slot 2 of the first
    // row would still stand when later rows expect 0 or 5.
    rpc_servers_reset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(set_parent_connection(0, c.text), c.result);
    // The captured text is dropped; it only keeps messages about refused rows out of the test's
    // output.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(parent_connection_is_set(), c.result);
    // A refused text has set no connection, so there are no fields to compare.
    if (c.result != 1) continue;
    ZelWchar host[RPC_TEXT_SIZE] = {};
    int32_t number = 0;
    char data[RPC_TEXT_SIZE] = {};
    ASSERT_EQ(get_parent_connection(0, host, &number, data), 1);
    // The host comes back in wide characters and is narrowed for the comparison, with room for
    // four bytes per character and the terminator.
    char narrow[4 * RPC_TEXT_SIZE + 1] = {};
    wstostr(narrow, host);
    EXPECT_STREQ(narrow, c.host);
    EXPECT_EQ(number, c.number);
    EXPECT_STREQ(data, c.data);
    // The slot in the text selects the channel that receives the parent's host and port.
    const RpcChannel& channel = get_rpc_table_entry16(0)->async_channels[c.slot];
    EXPECT_STREQ(channel.name, c.host);
    EXPECT_EQ(channel.port, c.port);
    EXPECT_EQ(channel.kind, RPC_CHANNEL_SOCKET);
    EXPECT_EQ(get_rpc_table_entry16(0)->async_mode, 1);
    EXPECT_EQ(get_parent_zeldev_index(), c.slot);
  }
  // An over-long text is cut to the fields' size, never past them.
  std::string huge = std::string(600, 'h') + ":1:" + std::string(600, 'd') + ":6040";
  rpc_table_reset();
  EXPECT_EQ(set_parent_connection(0, huge.c_str()), 1);
  // One byte of the field is kept for the terminator. The port after the equally over-long data
  // must still be read, so cutting a field may not lose the ones behind it.
  EXPECT_EQ(strlen(get_rpc_table_entry16(0)->parent_host), static_cast<size_t>(RPC_TEXT_SIZE - 1));
  EXPECT_EQ(get_rpc_table_entry16(0)->async_channels[0].port, 6040);
  rpc_table_reset();
  rpc_servers_reset();
}

TEST(ParentConnection, SlotRecordedOnce) {
  rpc_servers_reset();
  EXPECT_EQ(zel_set_parent_zeldev_index(3), 0);
  testing::internal::CaptureStderr();
  // The second call changes nothing: it returns the 3 already recorded and reports itself on
  // standard error. The first call returned 0.
  EXPECT_EQ(zel_set_parent_zeldev_index(4), 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "zel_set_parent_zeldev_index: CALLED SECOND TIME\n");
  EXPECT_EQ(get_parent_zeldev_index(), 3);
  rpc_servers_reset();
}

}  // namespace
