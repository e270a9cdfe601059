// Tests of the child-process channel: a partner program started with
// zel_process_spawn exchanges length-prefixed packets with the test, and
// the channel answers "partner ended" when it goes, without hanging.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/childchan.h"
#include "foundation/diag.h"
#include "foundation/tests/debug_level.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

constexpr DWORD PARTNER_LIMIT_MS = 20000;

// Ends the partner when a test is still waiting on it after the time
// limit, so that a blocked read comes back and the test fails instead of
// hanging.
class Watchdog {
 public:
  Watchdog(HANDLE partner, DWORD milliseconds)
      : thread_([this, partner, milliseconds] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_cv_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                 [this] { return done_; })) {
            fired_ = true;
            TerminateProcess(partner, 9);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  bool fired() {
    std::lock_guard<std::mutex> lock(mutex_);
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

// A partner started for one test, closed at the end.
class Partner {
 public:
  explicit Partner(std::vector<std::string> arguments) {
    words_.push_back(ZEL_CHAN_PARTNER);
    for (std::string& argument : arguments) words_.push_back(std::move(argument));
    std::vector<const char*> pointers;
    for (const std::string& word : words_) pointers.push_back(word.c_str());
    result_ = zel_process_spawn(&handle_, static_cast<int32_t>(pointers.size()), pointers.data());
    if (handle_ == nullptr) return;
    // A handle of our own to the partner outlives the record, for the
    // watchdog and for waiting at the end.
    DuplicateHandle(GetCurrentProcess(), handle_->process->partner, GetCurrentProcess(), &kept_, 0,
                    0, DUPLICATE_SAME_ACCESS);
    if (kept_ != nullptr) watchdog_ = std::make_unique<Watchdog>(kept_, PARTNER_LIMIT_MS);
  }
  ~Partner() {
    if (handle_ == nullptr) return;
    // Closing our ends lets a partner that still reads see the end.
    EXPECT_EQ(zel_process_close(handle_), ZEL_PROCESS_OK);
    if (kept_ != nullptr) {
      EXPECT_EQ(WaitForSingleObject(kept_, PARTNER_LIMIT_MS), WAIT_OBJECT_0);
    }
    watchdog_.reset();
    if (kept_ != nullptr) CloseHandle(kept_);
  }
  Partner(const Partner&) = delete;
  Partner& operator=(const Partner&) = delete;

  int32_t result() const { return result_; }
  ZelProcessHandle* handle() const { return handle_; }
  bool watchdog_fired() const { return watchdog_ != nullptr && watchdog_->fired(); }

  // Waits until the partner program has ended.
  bool wait_for_end() const {
    return WaitForSingleObject(handle_->process->partner, PARTNER_LIMIT_MS) == WAIT_OBJECT_0;
  }
  DWORD exit_code() const {
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(handle_->process->partner, &code);
    return code;
  }

  void put(const std::string& text) const {
    int32_t count = -1;
    EXPECT_EQ(zel_process_put(handle_, text.data(), static_cast<int32_t>(text.size()), &count),
              ZEL_PROCESS_OK);
    EXPECT_EQ(count, static_cast<int32_t>(text.size()));
  }
  // One whole packet, read on while bytes of it are pending.
  std::string get() const {
    std::string packet;
    char buffer[64];
    do {
      int32_t count = -1;
      const int32_t result = zel_process_get(handle_, buffer, sizeof buffer, 1, &count);
      EXPECT_EQ(result, ZEL_PROCESS_OK);
      if (result != ZEL_PROCESS_OK) break;
      packet.append(buffer, static_cast<size_t>(count));
    } while (handle_->process->pending > 0);
    return packet;
  }

 private:
  std::vector<std::string> words_;
  ZelProcessHandle* handle_ = nullptr;
  int32_t result_ = -1;
  HANDLE kept_ = nullptr;
  std::unique_ptr<Watchdog> watchdog_;
};

TEST(ChildChannel, StatusTexts) {
  struct Case {
    int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {0, "Normal successful completion"},
      {1, "There is data to be read"},
      {1001, "There is not a communication channel between the processes"},
      {1002, "The communication partner has exited"},
      {1003, "No packet sent from partner"},
      {2001, "Bad parameter passed into routine"},
      {2002, "Parent is still alive"},
      {2003, "There was not enough room in the pipe for the full message"},
      {2004, "Message to be sent is too large for the pipe"},
      {2005, "The current process is not a child of a zel_process_spawn"},
      {2006, "Child initialisation performed prevoiusly"},
      {3002, "Bad memory allocation"},
      {3003, "Dependent level error"},
      {3004, "zel_process is not supported on this operating system"},
      {42, "Unknown error code 42"},
      {-7, "Unknown error code -7"},
  };
  for (const Case& c : cases) EXPECT_STREQ(zel_process_status_text(c.code), c.text);
  EXPECT_EQ(Nt_zel_process_stub(12345), ZEL_PROCESS_DEPENDENT);
}

TEST(ChildChannel, BadHandlesAndArguments) {
  ZelProcessHandle* handle = reinterpret_cast<ZelProcessHandle*>(1);
  EXPECT_EQ(zel_process_spawn(&handle, 0, nullptr), ZEL_PROCESS_BAD_PARAMETER);
  EXPECT_EQ(handle, nullptr);
  const char* words[] = {ZEL_CHAN_PARTNER, nullptr};
  handle = reinterpret_cast<ZelProcessHandle*>(1);
  EXPECT_EQ(zel_process_spawn(&handle, 2, words), ZEL_PROCESS_BAD_PARAMETER);
  EXPECT_EQ(handle, nullptr);

  ZelProcessHandle stale = {ZEL_PROCESS_PARENT, 0, nullptr};
  char buffer[8] = {};
  int32_t count = 9;
  for (ZelProcessHandle* bad : {static_cast<ZelProcessHandle*>(nullptr), &stale}) {
    EXPECT_EQ(zel_process_put(bad, buffer, 1, &count), ZEL_PROCESS_BAD_PARAMETER);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(zel_process_get(bad, buffer, 1, 0, &count), ZEL_PROCESS_BAD_PARAMETER);
    EXPECT_EQ(zel_process_poll(bad), ZEL_PROCESS_BAD_PARAMETER);
    EXPECT_EQ(zel_process_close(bad), ZEL_PROCESS_BAD_PARAMETER);
  }
  EXPECT_EQ(NtPartnerProcessExist(nullptr), 0);
  NtZelProcess no_partner = {};
  no_partner.alive = 1;
  EXPECT_EQ(NtPartnerProcessExist(&no_partner), 0);
}

// Runs in a child of its own: only the first zel_process_init of a process
// tries, even when it failed.
TEST(ChildChannel, InitOutsideASpawnedChild) {
  EXPECT_EXIT(
      {
        SetEnvironmentVariableA("ZelP_Info", nullptr);
        ZelProcessHandle* first = reinterpret_cast<ZelProcessHandle*>(1);
        const int32_t first_result = zel_process_init(&first);
        ZelProcessHandle* second = reinterpret_cast<ZelProcessHandle*>(1);
        const int32_t second_result = zel_process_init(&second);
        fprintf(stderr, "%d %d %d %d\n", first_result, first == nullptr ? 1 : 0, second_result,
                second == nullptr ? 1 : 0);
        exit(0);
      },
      testing::ExitedWithCode(0), "^2005 1 2006 1\n$");
}

TEST(ChildChannel, SpawnOfAMissingProgram) {
  DebugLevel level(1);
  const char* words[] = {"no_such_partner_program_here"};
  ZelProcessHandle* handle = reinterpret_cast<ZelProcessHandle*>(1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(zel_process_spawn(&handle, 1, words), ZEL_PROCESS_DEPENDENT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ZEL P> CreateProcess failed, error = " + std::to_string(ERROR_FILE_NOT_FOUND) + "\n");
  EXPECT_EQ(handle, nullptr);
}

// The conversation with an echoing partner, to its end.
TEST(ChildChannel, PacketsBothWays) {
  Partner partner({"echo"});
  ASSERT_EQ(partner.result(), ZEL_PROCESS_OK);
  ZelProcessHandle* handle = partner.handle();
  EXPECT_EQ(handle->role, ZEL_PROCESS_PARENT);
  EXPECT_EQ(handle->magic, ZEL_PROCESS_MAGIC);
  EXPECT_EQ(handle->process->state, ZEL_PROCESS_CONNECTED);
  // The partner reports a second init and closing its connected handle, and
  // the parent id it was sent.
  EXPECT_EQ(partner.get(), "hello 2006 2002 " + std::to_string(GetCurrentProcessId()));

  char buffer[16];
  int32_t count = -1;
  EXPECT_EQ(zel_process_get(handle, buffer, sizeof buffer, 0, &count), ZEL_PROCESS_NO_PACKET);
  EXPECT_EQ(count, 0);

  partner.put("abc");
  EXPECT_EQ(partner.get(), "abc");
  const std::string large(5000, 'q');
  partner.put(large);
  EXPECT_EQ(partner.get(), large);

  // An empty packet comes back as a read of 0 bytes.
  partner.put("");
  count = -1;
  EXPECT_EQ(zel_process_get(handle, buffer, sizeof buffer, 1, &count), ZEL_PROCESS_OK);
  EXPECT_EQ(count, 0);

  partner.put("ping");
  for (int i = 0; i < 1000 && zel_process_poll(handle) == ZEL_PROCESS_NO_PACKET; i++) Sleep(5);
  EXPECT_EQ(zel_process_poll(handle), ZEL_PROCESS_DATA);
  EXPECT_EQ(partner.get(), "ping");

  partner.put("quit");
  ASSERT_TRUE(partner.wait_for_end());
  EXPECT_EQ(partner.exit_code(), 0u);
  EXPECT_EQ(zel_process_poll(handle), ZEL_PROCESS_PARTNER_EXITED);
  EXPECT_EQ(zel_process_put(handle, "x", 1, &count), ZEL_PROCESS_PARTNER_EXITED);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(zel_process_get(handle, buffer, sizeof buffer, 1, &count), ZEL_PROCESS_PARTNER_EXITED);
  EXPECT_FALSE(partner.watchdog_fired());
}

// What goes over the pipe: the parent's id, then each packet's length in
// little-endian order and its bytes.
TEST(ChildChannel, WireFormat) {
  Partner partner({"raw", "13"});
  ASSERT_EQ(partner.result(), ZEL_PROCESS_OK);
  partner.put("hello");
  const std::string wire = partner.get();
  const uint32_t id = GetCurrentProcessId();
  std::string expected;
  for (int i = 0; i < 4; i++) expected += static_cast<char>((id >> (8 * i)) & 0xff);
  expected += std::string("\x05\x00\x00\x00", 4) + "hello";
  EXPECT_EQ(wire, expected);
  EXPECT_FALSE(partner.watchdog_fired());
}

// A packet larger than the buffer comes out in pieces without a new length.
TEST(ChildChannel, LargePacketInPieces) {
  Partner partner({"split"});
  ASSERT_EQ(partner.result(), ZEL_PROCESS_OK);
  ZelProcessHandle* handle = partner.handle();
  std::string got;
  std::vector<int32_t> sizes;
  char buffer[4];
  while (sizes.size() < 3) {
    int32_t count = -1;
    ASSERT_EQ(zel_process_get(handle, buffer, sizeof buffer, 1, &count), ZEL_PROCESS_OK);
    sizes.push_back(count);
    got.append(buffer, static_cast<size_t>(count));
    if (handle->process->pending == 0) break;
  }
  EXPECT_EQ(sizes, (std::vector<int32_t>{4, 4, 2}));
  EXPECT_EQ(got, "0123456789");
  EXPECT_FALSE(partner.watchdog_fired());
}

// The partner writes a length of 100 and 10 bytes, then ends.
TEST(ChildChannel, PartnerGoneMidPacket) {
  Partner partner({"half", "0"});
  ASSERT_EQ(partner.result(), ZEL_PROCESS_OK);
  ZelProcessHandle* handle = partner.handle();
  ASSERT_TRUE(partner.wait_for_end());
  char buffer[64];
  int32_t count = -1;
  EXPECT_EQ(zel_process_get(handle, buffer, sizeof buffer, 1, &count), ZEL_PROCESS_OK);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(count)), "abcdefghij");
  EXPECT_EQ(handle->process->pending, 90);
  EXPECT_EQ(zel_process_get(handle, buffer, sizeof buffer, 1, &count), ZEL_PROCESS_PARTNER_EXITED);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(zel_process_poll(handle), ZEL_PROCESS_PARTNER_EXITED);
  EXPECT_FALSE(partner.watchdog_fired());
}

// The test is already waiting for the rest of the packet when the partner
// goes: the read comes back, and once the partner has ended the channel
// says so.
TEST(ChildChannel, PartnerGoesWhileAReadWaits) {
  Partner partner({"half", "200"});
  ASSERT_EQ(partner.result(), ZEL_PROCESS_OK);
  ZelProcessHandle* handle = partner.handle();
  char buffer[64];
  int32_t count = -1;
  EXPECT_EQ(zel_process_get(handle, buffer, sizeof buffer, 1, &count), ZEL_PROCESS_OK);
  EXPECT_EQ(count, 10);
  const int32_t result = zel_process_get(handle, buffer, sizeof buffer, 1, &count);
  // The pipe can report its end a moment before the process is seen to end.
  EXPECT_TRUE(result == ZEL_PROCESS_PARTNER_EXITED || result == ZEL_PROCESS_NO_CHANNEL) << result;
  EXPECT_EQ(handle->process->state, ZEL_PROCESS_GONE);
  ASSERT_TRUE(partner.wait_for_end());
  EXPECT_EQ(zel_process_poll(handle), ZEL_PROCESS_PARTNER_EXITED);
  EXPECT_EQ(zel_process_get(handle, buffer, sizeof buffer, 1, &count), ZEL_PROCESS_PARTNER_EXITED);
  EXPECT_FALSE(partner.watchdog_fired());
}

}  // namespace
