// zel_chan_partner: the child side of the child-process channel tests,
// started by zel_process_spawn. The first argument names what it does:
//   echo     connects, sends "hello <second init> <close> <parent id>" (the
//            answers of a second zel_process_init and of closing the
//            connected handle), then sends every packet back until it
//            receives "quit"
//   raw N    takes the pipe handles from the environment itself, reads N raw
//            bytes (the parent's id and what follows) and sends them back as
//            one packet written by hand
//   split    connects and sends one 10-byte packet, "0123456789"
//   half MS  connects, writes the length 100 and 10 bytes of a packet, waits
//            MS milliseconds and exits with 0
// Exit codes: 0 done, 3 a channel call failed, 100 unknown arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/childchan.h"
#include "platform/process.h"

namespace {

constexpr int FAILED = 3;

void put_length(unsigned char* bytes, uint32_t value) {
  for (int i = 0; i < ZEL_PROCESS_WORD_SIZE; i++)
    bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool write_raw(NtPipeChannel* channel, const void* data, int32_t size) {
  NtChannelStatus status;
  int32_t done = 0;
  return nt_chan_write(channel, data, size, &done, &status) == NT_CHAN_NO_ERROR && done == size;
}

bool put_text(ZelProcessHandle* handle, const std::string& text) {
  int32_t count = 0;
  return zel_process_put(handle, text.data(), static_cast<int32_t>(text.size()), &count) ==
             ZEL_PROCESS_OK &&
         count == static_cast<int32_t>(text.size());
}

// One whole packet, read on until nothing of it is pending.
bool get_packet(ZelProcessHandle* handle, std::string* packet) {
  packet->clear();
  char buffer[256];
  do {
    int32_t count = 0;
    if (zel_process_get(handle, buffer, sizeof buffer, 1, &count) != ZEL_PROCESS_OK) return false;
    packet->append(buffer, static_cast<size_t>(count));
  } while (handle->process->pending > 0);
  return true;
}

int run_echo() {
  ZelProcessHandle* handle = nullptr;
  if (zel_process_init(&handle) != ZEL_PROCESS_OK) return FAILED;
  ZelProcessHandle* again = nullptr;
  const int32_t second = zel_process_init(&again);
  const int32_t close = zel_process_close(handle);
  const DWORD parent = GetProcessId(handle->process->partner);
  if (!put_text(handle, "hello " + std::to_string(second) + " " + std::to_string(close) + " " +
                            std::to_string(parent))) {
    return FAILED;
  }
  std::string packet;
  while (get_packet(handle, &packet)) {
    if (packet == "quit") return 0;
    if (!put_text(handle, packet)) return FAILED;
  }
  return FAILED;
}

int run_raw(int32_t size) {
  NtChannelSide side = {};
  char request[500];
  if (!nsvc_build_request("G-01-07", "G-01-07", 0, "chan_partner", NSVC_REQUEST, "PPchild", request,
                          sizeof request) ||
      nsvc_query(0, request, &side, sizeof side, nullptr) != NSVC_OK) {
    return FAILED;
  }
  NtChannelStatus status;
  NtPipeChannel* channel = nt_chan_open(&side, 0, 0, NT_CHAN_MODE_BOTH, &status);
  if (channel == nullptr || size <= 0 || size > 256) return FAILED;
  unsigned char bytes[ZEL_PROCESS_WORD_SIZE + 256];
  int32_t have = 0;
  while (have < size) {
    int32_t got = 0;
    if (nt_chan_read(channel, bytes + ZEL_PROCESS_WORD_SIZE + have, size - have, &got, &status) !=
            NT_CHAN_NO_ERROR ||
        got <= 0) {
      return FAILED;
    }
    have += got;
  }
  put_length(bytes, static_cast<uint32_t>(size));
  return write_raw(channel, bytes, ZEL_PROCESS_WORD_SIZE + size) ? 0 : FAILED;
}

int run_split() {
  ZelProcessHandle* handle = nullptr;
  if (zel_process_init(&handle) != ZEL_PROCESS_OK) return FAILED;
  if (!put_text(handle, "0123456789")) return FAILED;
  // Stay until the parent has read it all and closes its end.
  char buffer[16];
  int32_t count = 0;
  zel_process_get(handle, buffer, sizeof buffer, 1, &count);
  return 0;
}

int run_half(int milliseconds) {
  ZelProcessHandle* handle = nullptr;
  if (zel_process_init(&handle) != ZEL_PROCESS_OK) return FAILED;
  unsigned char start[ZEL_PROCESS_WORD_SIZE + 10];
  put_length(start, 100);
  memcpy(start + ZEL_PROCESS_WORD_SIZE, "abcdefghij", 10);
  if (!write_raw(handle->process->channel, start, sizeof start)) return FAILED;
  Sleep(static_cast<DWORD>(milliseconds));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  const std::string what = argv[1];
  if (what == "echo") return run_echo();
  if (what == "raw" && argc > 2) return run_raw(atoi(argv[2]));
  if (what == "split") return run_split();
  if (what == "half" && argc > 2) return run_half(atoi(argv[2]));
  return 100;
}
