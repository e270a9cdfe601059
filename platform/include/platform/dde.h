// The DDE management library: conversations between a client and a server
// named by service and topic, with request, execute and poke transactions.
// Servers may be other processes: a server that registers its service
// listens on a Unix-domain socket under the platform root
// ("<root>/dde/<service in lower case>"), a client connects to it, and every
// transaction is one framed message with its answer on that connection.
// Service, topic and item names compare regardless of case, as in Win32.
//
// A server is not driven by a window message loop: its callbacks run inside
// win_dde_serve, which the server calls from its own loop.
#pragma once
#include <cstdint>

#include "platform/base.h"

struct DdeStringRecord;
struct DdeConversationRecord;
struct DdeDataRecord;
using HSZ = DdeStringRecord*;
using HCONV = DdeConversationRecord*;
using HDDEDATA = DdeDataRecord*;
using ULONG_PTR = uintptr_t;

// Conversation context: the fields a client sets before connecting; only
// cb is read (it must be sizeof(CONVCONTEXT) or the context is ignored).
struct CONVCONTEXT {
  UINT cb;
  UINT wFlags;
  UINT wCountryID;
  int iCodePage;
  DWORD dwLangID;
  DWORD dwSecurity;
};

using PFNCALLBACK = HDDEDATA (*)(UINT type, UINT format, HCONV conversation, HSZ hsz1, HSZ hsz2,
                                 HDDEDATA data, ULONG_PTR data1, ULONG_PTR data2);

// Instance flags of DdeInitializeA.
constexpr DWORD APPCLASS_STANDARD = 0x00000000;
constexpr DWORD APPCMD_CLIENTONLY = 0x00000010;

// Code pages of string handles.
constexpr int CP_WINANSI = 1004;
// Clipboard format of plain text.
constexpr UINT CF_TEXT = 1;

// Transaction types (the values of Win32).
constexpr UINT XTYP_ADVREQ = 0x2022;
constexpr UINT XTYP_CONNECT = 0x1062;
constexpr UINT XTYP_CONNECT_CONFIRM = 0x8072;
constexpr UINT XTYP_DISCONNECT = 0x80C2;
constexpr UINT XTYP_EXECUTE = 0x4050;
constexpr UINT XTYP_POKE = 0x4090;
constexpr UINT XTYP_REQUEST = 0x20B0;
constexpr UINT XTYP_REGISTER = 0x80A2;
constexpr UINT XTYP_UNREGISTER = 0x80D2;

// The acknowledgement a server's execute or poke callback returns, as an
// HDDEDATA value, and its busy and not-processed companions.
constexpr uintptr_t DDE_FACK = 0x8000;
constexpr uintptr_t DDE_FBUSY = 0x4000;
constexpr uintptr_t DDE_FNOTPROCESSED = 0x0000;

// DdeNameService commands.
constexpr UINT DNS_REGISTER = 0x0001;
constexpr UINT DNS_UNREGISTER = 0x0002;

// Error codes of DdeGetLastError and DdeInitializeA.
constexpr UINT DMLERR_NO_ERROR = 0;
constexpr UINT DMLERR_BUSY = 0x4001;
constexpr UINT DMLERR_DATAACKTIMEOUT = 0x4002;
constexpr UINT DMLERR_DLL_NOT_INITIALIZED = 0x4003;
constexpr UINT DMLERR_DLL_USAGE = 0x4004;
constexpr UINT DMLERR_EXECACKTIMEOUT = 0x4005;
constexpr UINT DMLERR_INVALIDPARAMETER = 0x4006;
constexpr UINT DMLERR_MEMORY_ERROR = 0x4008;
constexpr UINT DMLERR_NOTPROCESSED = 0x4009;
constexpr UINT DMLERR_NO_CONV_ESTABLISHED = 0x400A;
constexpr UINT DMLERR_POKEACKTIMEOUT = 0x400B;
constexpr UINT DMLERR_SERVER_DIED = 0x400E;
constexpr UINT DMLERR_SYS_ERROR = 0x400F;

// A time-out value that makes a transaction asynchronous in Win32; not
// supported here (the call fails with DMLERR_INVALIDPARAMETER).
constexpr DWORD TIMEOUT_ASYNC = 0xFFFFFFFFu;

// Instances. `instance` must be 0 on entry; it receives a new identifier.
// The callback is called for server transactions (inside win_dde_serve) and
// for XTYP_DISCONNECT when a server ends a client's conversation.
UINT DdeInitializeA(DWORD* instance, PFNCALLBACK callback, DWORD flags, DWORD reserved);
// Ends every conversation of the instance, unregisters its services and
// frees its handles. 1, or 0 for an unknown instance.
BOOL DdeUninitialize(DWORD instance);
UINT DdeGetLastError(DWORD instance);

// String handles: one per distinct text (regardless of case) and instance,
// counted; DdeFreeStringHandle drops one count. NULL for an unknown instance
// or a NULL text; a text longer than 255 characters fails with
// DMLERR_INVALIDPARAMETER.
HSZ DdeCreateStringHandleA(DWORD instance, const char* text, int code_page);
BOOL DdeFreeStringHandle(DWORD instance, HSZ handle);
BOOL DdeKeepStringHandle(DWORD instance, HSZ handle);
// Copies the text (at most size - 1 characters and a terminator) and returns
// its length; a NULL buffer gives the length alone. 0 for a bad handle.
DWORD DdeQueryStringA(DWORD instance, HSZ handle, char* buffer, DWORD size, int code_page);
// 0 equal (ignoring case), -1 or 1 as the texts order.
int DdeCmpStringHandles(HSZ first, HSZ second);

// Data handles: a private copy of the bytes. Data that a transaction returns
// belongs to the caller, who frees it with DdeFreeDataHandle.
HDDEDATA DdeCreateDataHandle(DWORD instance, const BYTE* source, DWORD size, DWORD offset,
                             HSZ item, UINT format, UINT flags);
// Copies at most `size` bytes from `offset` and returns the count; a NULL
// destination gives the data's size.
DWORD DdeGetData(HDDEDATA data, BYTE* destination, DWORD size, DWORD offset);
BYTE* DdeAccessData(HDDEDATA data, DWORD* size);
BOOL DdeUnaccessData(HDDEDATA data);
BOOL DdeFreeDataHandle(HDDEDATA data);

// Servers. Registering makes the service reachable for clients of every
// process under the same platform root; a live server already registered
// under that name makes it fail (NULL, DMLERR_DLL_USAGE). A socket left by a
// server that died is replaced. Unregistering (or DdeUninitialize) removes
// the socket. The answer is nonzero on success.
HDDEDATA DdeNameService(DWORD instance, HSZ service, HSZ reserved, UINT command);
// Waits at most `milliseconds` for clients and their transactions and
// dispatches every one that is ready to the instance's callback:
// XTYP_CONNECT (hsz1 topic, hsz2 service; a nonzero answer accepts),
// XTYP_CONNECT_CONFIRM, XTYP_REQUEST and XTYP_ADVREQ (answer: the data, or
// NULL), XTYP_EXECUTE (data: the command; answer DDE_FACK, DDE_FBUSY or
// DDE_FNOTPROCESSED), XTYP_POKE (hsz2 item, data) and XTYP_DISCONNECT.
// Returns the number of transactions dispatched, or -1 for an unknown
// instance. Malformed frames end the conversation that sent them. A
// connection that asks for no topic within the connect time-out is closed,
// and the oldest of those gives way when 256 wait or no descriptor is left;
// a server keeps at most 256 conversations (the next client gets the
// connect failure); out of descriptors, the listener rests a moment.
int win_dde_serve(DWORD instance, DWORD milliseconds);

// Clients. Connects to the server of `service` on `topic`; NULL with
// DMLERR_NO_CONV_ESTABLISHED when no server is registered, it refuses the
// topic, or it does not answer within the connect time-out.
HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, CONVCONTEXT* context);
BOOL DdeDisconnect(HCONV conversation);
// Sends one transaction and waits at most `timeout` milliseconds for the
// answer. XTYP_REQUEST: the returned data handle, or NULL (DMLERR_NOTPROCESSED
// when the server has none, DMLERR_DATAACKTIMEOUT on time-out).
// XTYP_EXECUTE and XTYP_POKE: `data`/`size` carry the command or value and
// the answer is nonzero when the server acknowledged it (DDE_FACK);
// `result` (may be NULL) gets the server's flags. A time-out fails with
// DMLERR_EXECACKTIMEOUT or DMLERR_POKEACKTIMEOUT; a server that went away
// with DMLERR_SERVER_DIED. A late answer to a timed-out transaction is
// discarded, never taken for the next one.
HDDEDATA DdeClientTransaction(const BYTE* data, DWORD size, HCONV conversation, HSZ item,
                              UINT format, UINT type, DWORD timeout, DWORD* result);

// The time a client waits for a server to accept a connection, and a
// server for a new connection's first request, in milliseconds (default
// 5000); tests shorten it.
void win_dde_set_connect_timeout(DWORD milliseconds);
