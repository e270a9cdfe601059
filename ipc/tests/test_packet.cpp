// Packet marshalling: header bytes written by hand, payloads of a
// registered type, the skip of another session's packet and the refusal of
// headers no sender can mean.
#include <gtest/gtest.h>

#include "ipc/packet.h"
#include "ipc/session.h"
#include "ipc/tests/packet_support.h"
#include "ipc/tests/xdr_support.h"

namespace {

// Builds 10.0.0.last, leaving the middle host bytes and the other fields at zero. It must stay in
// step with inet_bytes, which writes the same address by hand.
PeerChannelAddress inet_address(int32_t program, uint8_t last) {
  PeerChannelAddress address = {};
  address.kind = CHANNEL_INTERNET;
  address.program = program;
  address.version = 2;
  address.host[0] = 10;
  address.host[3] = static_cast<char>(last);
  return address;
}

// On the wire an address is four words followed by the host bytes, each widened to a four-byte
// unit. That makes 16 + 8 * 4 = 48 bytes, against 8 for an address whose kind is 0.
Bytes inet_bytes(int32_t program, uint8_t last) {
  const char host[8] = {10, 0, 0, static_cast<char>(last), 0, 0, 0, 0};
  return words({0, 1, static_cast<uint32_t>(program), 2}) + chars(host, 8);
}

// Both sender addresses stay zeroed, so a header from here encodes to 60 bytes: seven words, two
// empty addresses of two words each and four words of session id.
session_transmit_data header_of(int32_t data_kind, int32_t may_return) {
  session_transmit_data header = {};
  header.comm_version = 1;
  header.type = TEST_PACKET_TYPE;
  header.function = TEST_PACKET_FUNCTION;
  header.version = TEST_PACKET_VERSION;
  header.data_kind = data_kind;
  header.request_id = 77;  // never sent
  header.may_return_callback = may_return;
  header.session = {3, 400, 0x0a000001, 5000};
  return header;
}

// The type registry and the current session id are shared by the whole process, so both are put
// back before and after each test. The registry reset must precede the registration, or it would
// drop the test type. A leftover session id would make decoding skip payloads that the tests
// expect to read.
class Packets : public testing::Test {
 protected:
  Packets() {
    service_registry_reset();
    register_test_packet_type();
    clear_current_session_id();
  }
  ~Packets() override {
    clear_current_session_id();
    service_registry_reset();
  }
};

TEST_F(Packets, HeaderBytesMatchTheWireForm) {
  struct Case {
    const char* name;
    bool internet;
    int32_t data_kind;
    int32_t may_return;
    size_t size;
  };
  const Case cases[] = {
      {"two internet addresses, bare ack", true, DATA_KIND_ACK, 0, 140},
      {"no addresses, aborted ack", false, DATA_KIND_ACK_ABORTED, 2, 60},
  };
  for (const Case& c : cases) {
    // The two pointers after the header are the reply cell and then the request cell. Both may be
    // null here because an ack carries no payload.
    comm17_packet packet = {header_of(c.data_kind, c.may_return), nullptr, nullptr};
    if (c.internet) {
      packet.header.sender_request_address = inet_address(0x40000010, 1);
      packet.header.sender_mm_address = inet_address(0x40000011, 2);
    }
    const Bytes addresses = c.internet ? inet_bytes(0x40000010, 1) + inet_bytes(0x40000011, 2)
                                       : words({0, 0, 0, 0});
    // The expected bytes are put together without the encoder, so an error made alike in encoding
    // and decoding still shows. With two internet addresses the size is 28 + 2 * 48 + 16 = 140.
    const Bytes expected =
        words({1, 0, TEST_PACKET_TYPE, TEST_PACKET_FUNCTION, TEST_PACKET_VERSION,
               static_cast<uint32_t>(c.data_kind), static_cast<uint32_t>(c.may_return)}) +
        addresses + words({3, 400, 0x0a000001, 5000});
    bool ok = false;
    const Bytes bytes = encode_with([&](XDR* x) { return xdr_comm17_packet(x, &packet); }, &ok);
    ASSERT_TRUE(ok) << c.name;
    EXPECT_EQ(bytes.size(), c.size) << c.name;
    EXPECT_EQ(bytes, expected) << c.name;

    comm17_packet decoded = {};
    // The field starts at a nonzero value so that the 0 checked below proves decoding clears it,
    // and does not merely leave it alone.
    decoded.header.request_id = 5;
    u_int used = 0;
    ASSERT_TRUE(decode_with(expected, [&](XDR* x) { return xdr_comm17_packet(x, &decoded); },
                            &used))
        << c.name;
    // The decoder must consume exactly the header and stop there.
    EXPECT_EQ(used, c.size);
    EXPECT_EQ(decoded.header.request_id, 0) << "the request id is not on the wire";
    EXPECT_EQ(decoded.header.data_kind, c.data_kind);
    EXPECT_EQ(decoded.header.may_return_callback, c.may_return);
  }
}

TEST_F(Packets, PayloadTravelsByDataKind) {
  struct Case {
    int32_t data_kind;
    bool request_cell;
  };
  const Case cases[] = {{DATA_KIND_QUESTION, true},
                        {DATA_KIND_ACK_REPLY, false},
                        {DATA_KIND_REPLY, false}};
  for (const Case& c : cases) {
    int32_t values[3] = {-1, 0, 123456};
    TestPayload payload = {3, values};
    // The packet holds the address of a cell, not the payload itself, so that decoding can store a
    // newly allocated payload pointer through it.
    void* cell = &payload;
    comm17_packet packet = {header_of(c.data_kind, 1), nullptr, nullptr};
    (c.request_cell ? packet.request_data : packet.reply_data) = &cell;
    bool ok = false;
    const Bytes bytes = encode_with([&](XDR* x) { return xdr_comm17_packet(x, &packet); }, &ok);
    ASSERT_TRUE(ok) << c.data_kind;
    // The payload adds a four-byte count and three four-byte values to the 60-byte header, 76
    // bytes in all.
    EXPECT_EQ(bytes.size(), 60u + 4 + 12) << c.data_kind;

    // Both cells start null, so decoding has to allocate the payload, and the check on the other
    // cell shows that the data kind picks just one of them.
    void* request = nullptr;
    void* reply = nullptr;
    comm17_packet decoded = {{}, &reply, &request};
    ASSERT_TRUE(decode_with(bytes, [&](XDR* x) { return xdr_comm17_packet(x, &decoded); }));
    void* got = c.request_cell ? request : reply;
    ASSERT_NE(got, nullptr) << c.data_kind;
    EXPECT_EQ(c.request_cell ? reply : request, nullptr);
    const auto* record = static_cast<const TestPayload*>(got);
    ASSERT_EQ(record->count, 3u);
    EXPECT_EQ(static_cast<const int32_t*>(record->values)[2], 123456);
    // The same routine, run in free mode on the decoded packet, releases what decoding allocated.
    EXPECT_TRUE(free_with([&](XDR* x) { return xdr_comm17_packet(x, &decoded); }));
    EXPECT_EQ(c.request_cell ? request : reply, nullptr) << "freeing clears the cell";
  }
}

// Inside a session a packet of another session is read without its payload.
TEST_F(Packets, AnotherSessionsPacketIsSkipped) {
  int32_t values[1] = {7};
  TestPayload payload = {1, values};
  void* cell = &payload;
  comm17_packet packet = {header_of(DATA_KIND_QUESTION, 0), nullptr, &cell};
  bool ok = false;
  // The packet is encoded once, while no session is current; only the receiver's session changes
  // between the rows.
  const Bytes bytes = encode_with([&](XDR* x) { return xdr_comm17_packet(x, &packet); }, &ok);
  ASSERT_TRUE(ok);
  struct Case {
    Session_Id current;
    int32_t data_kind;
    u_int used;
  };
  // A question with one value takes 60 + 4 + 4 = 68 bytes. An id that differs only in its last
  // field, 5001 against 5000, is already another session: the kind becomes DATA_KIND_SKIPPED and
  // the last 8 bytes stay unread. Without a current session nothing is skipped.
  const Case cases[] = {
      {{3, 400, 0x0a000001, 5000}, DATA_KIND_QUESTION, 60 + 8},
      {{3, 400, 0x0a000001, 5001}, DATA_KIND_SKIPPED, 60},
      {{0, 0, 0, 0}, DATA_KIND_QUESTION, 60 + 8},
  };
  for (const Case& c : cases) {
    // A counter of 0 stands for having no session, so the id is cleared, which also removes the
    // one set by the previous row.
    if (c.current.counter > 0) {
      set_current_session_id(c.current.counter, c.current.pid, c.current.host, c.current.usec);
    } else {
      clear_current_session_id();
    }
    void* request = nullptr;
    comm17_packet decoded = {{}, nullptr, &request};
    u_int used = 0;
    ASSERT_TRUE(decode_with(bytes, [&](XDR* x) { return xdr_comm17_packet(x, &decoded); },
                            &used));
    EXPECT_EQ(decoded.header.data_kind, c.data_kind) << c.current.usec;
    EXPECT_EQ(used, c.used) << c.current.usec;
    EXPECT_EQ(request != nullptr, c.data_kind == DATA_KIND_QUESTION);
    free_with([&](XDR* x) { return xdr_comm17_packet(x, &decoded); });
  }
}

TEST_F(Packets, RefusesHeadersAndPayloadsNoSenderMeans) {
  const Bytes session = words({3, 400, 0x0a000001, 5000});
  // Builds a well-formed 60-byte header in which one argument at a time can be spoilt. The address
  // argument is the kind of the first sender address; the second address stays empty.
  const auto header = [&](uint32_t kind, uint32_t may_return, uint32_t type, uint32_t address) {
    return words({1, 0, type, TEST_PACKET_FUNCTION, TEST_PACKET_VERSION, kind, may_return}) +
           words({0, address}) + words({0, 0}) + session;
  };
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // The oversized count is chosen for its product: 0x40000000 values of 4 bytes make 2^32, which
  // wraps to 0 in 32 bits, so a size check done after multiplying would let it pass. The count of
  // 3 needs 12 bytes but only 4 follow.
  const Case cases[] = {
      {"data kind 9", header(9, 0, TEST_PACKET_TYPE, 0)},
      {"data kind -1", header(0xffffffff, 0, TEST_PACKET_TYPE, 0)},
      {"data kind 5 is never sent", header(5, 0, TEST_PACKET_TYPE, 0)},
      {"may_return_callback 7", header(2, 7, TEST_PACKET_TYPE, 0)},
      {"may_return_callback -1", header(2, 0xffffffff, TEST_PACKET_TYPE, 0)},
      {"address kind 7", header(2, 0, TEST_PACKET_TYPE, 7)},
      {"oversized count", header(0, 0, TEST_PACKET_TYPE, 0) + words({0x40000000, 1, 2})},
      {"count beyond the bytes", header(0, 0, TEST_PACKET_TYPE, 0) + words({3, 1})},
      {"unregistered type", header(0, 0, 43, 0) + words({0})},
      {"cut header", words({1, 0, TEST_PACKET_TYPE, 9})},
      {"empty", Bytes{}},
  };
  for (const Case& c : cases) {
    void* request = nullptr;
    void* reply = nullptr;
    comm17_packet decoded = {{}, &reply, &request};
    EXPECT_FALSE(decode_with(c.bytes, [&](XDR* x) { return xdr_comm17_packet(x, &decoded); }))
        << c.name;
    // A failed decode may stop halfway, so freeing must cope with a partly filled packet and leave
    // both cells null.
    free_with([&](XDR* x) { return xdr_comm17_packet(x, &decoded); });
    EXPECT_EQ(request, nullptr) << c.name;
    EXPECT_EQ(reply, nullptr) << c.name;
  }
  // A null packet fails to decode but frees successfully, as there is nothing to release.
  EXPECT_FALSE(decode_with(Bytes{}, [](XDR* x) { return xdr_comm17_packet(x, nullptr); }));
  EXPECT_TRUE(free_with([](XDR* x) { return xdr_comm17_packet(x, nullptr); }));
}

TEST(OldProtocolTypes, MapProductsBothWays) {
  struct Case {
    int32_t product;
    int is_server;
    int is_function_1;
    int32_t type;
  };
  const Case cases[] = {
      {1, 1, 1, 1}, {1, 1, 0, 11}, {1, 0, 1, 11}, {1, 0, 0, 1}, {2, 1, 0, 12}, {0, 0, 1, 10},
  };
  // The type equals the product when the two flags agree and is ten higher when they differ:
  // product 1 gives 1 for (1, 1) and 11 for (1, 0). Going back, 10 to 12 lose the ten.
  for (const Case& c : cases) {
    EXPECT_EQ(registry_type_of_call(c.product, c.is_server, c.is_function_1), c.type);
    EXPECT_EQ(product_of_type(c.type), c.product);
  }
  // Types just outside 10 to 12 come back unchanged.
  EXPECT_EQ(product_of_type(13), 13);
  EXPECT_EQ(product_of_type(9), 9);
}

}  // namespace
