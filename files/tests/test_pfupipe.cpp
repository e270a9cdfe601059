// Tests of pipe, program and socket streams: pipe ends as streams, programs
// started with pipes and handles, and loopback TCP listeners, clients and
// accepted connections.
#include "files/pfupipe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "files/tests/stream_support.h"
#include "platform/tests/temp_root.h"

namespace {



// Waits for one program, frees its record and answers its exit code. The code starts at -1, so a
// failed wait cannot pass for a clean exit of 0. Where the output goes to a pipe, callers read it
// to the end first, because a program blocked on a full pipe would never exit.
int32_t wait_exit(ZelSubproc** program) {
  int32_t code = -1;
  EXPECT_EQ(zel_wait_for_subproc(1, program, &code), 0);
  zel_subproc_free(program);
  return code;
}

TEST(PfuPipe, PipeEndsAreStreams) {
  PF_File_Ptr writer = nullptr, reader = nullptr;
  ASSERT_EQ(pfu_pipe(PFU_Text, PFU_Text, 64, 64, &writer, &reader), PFU_SUCCESS);
  EXPECT_EQ(writer->type, PFU_Pipe);
  EXPECT_EQ(writer->access, PFU_WRITE);
  EXPECT_EQ(reader->access, PFU_READ);
  // One thread can write first and read later only because these few bytes fit in the pipe; a
  // longer text could block here with nobody reading.
  EXPECT_EQ(pfu_fputs(writer, "one\ntwo\n"), PFU_SUCCESS);
  EXPECT_EQ(pfu_fseek(writer, 0, 0), PFU_TRAP);  // pipes do not seek
  EXPECT_EQ(pfu_ftell(reader), -1);
  char c = 0;
  EXPECT_EQ(pfu_fgetc(writer, &c), PFU_TRAP);  // the write end is not read-open
  // The write end has to be closed before the reading below, since a pipe reports its end only
  // after the last writer is gone.
  EXPECT_EQ(pfu_fclose(&writer), PFU_SUCCESS);
  int status = 0;
  EXPECT_EQ(read_all(reader, 5, &status), "one\ntwo\n");
  EXPECT_EQ(status, PFU_EOF);  // every writer gone
  EXPECT_EQ(pfu_fclose(&reader), PFU_SUCCESS);

  HANDLE handles[2] = {nullptr, nullptr};
  ASSERT_EQ(pfu_pipe_handles(handles), PFU_SUCCESS);
  DWORD flags = 0;
  // The inherit flag is what lets a started program receive the handle.
  EXPECT_TRUE(GetHandleInformation(handles[0], &flags));
  EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  CloseHandle(handles[0]);
  CloseHandle(handles[1]);
}

TEST(PfuPipe, WritingToAPipeWithoutReaderFails) {
  PF_File_Ptr writer = nullptr, reader = nullptr;
  ASSERT_EQ(pfu_pipe(PFU_Binary, PFU_Binary, 0, 0, &writer, &reader), PFU_SUCCESS);
  // Closing the sole reader first makes the next write hit a broken pipe. The failure is expected
  // from the write itself, not from a later flush or close.
  pfu_fclose(&reader);
  EXPECT_EQ(pfu_fputs(writer, "lost"), PFU_TRAP);  // a broken pipe has no status of its own
  pfu_fclose(&writer);
}

TEST(PfuPipe, ProgramWithBothPipesEchoesUntilItsInputEnds) {
  PF_File_Ptr to = nullptr, from = nullptr;
  ZelSubproc* program = nullptr;
  ASSERT_EQ(pfu_run_with_pipes(child_command({"echo"}).c_str(), 0, 512, 512, &to, &from, &program),
            PFU_SUCCESS);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->kind, ZEL_SUBPROC_PROCESS);
  EXPECT_GT(program->id, 0);
  EXPECT_EQ(to->kind, PFU_Text);
  EXPECT_EQ(from->kind, PFU_Text);
  EXPECT_EQ(pfu_fputs(to, "first line\nsecond\n"), PFU_SUCCESS);
  // Order matters here: the program echoes until its input ends, so reading its output to the end
  // with this stream still open would wait forever.
  EXPECT_EQ(pfu_fclose(&to), PFU_SUCCESS);  // the program sees the end of its input
  // The text stream sent "\r\n", the program echoed it, the text stream
  // reading it dropped the '\r' again.
  EXPECT_EQ(read_all(from, 7), "first line\nsecond\n");
  EXPECT_EQ(wait_exit(&program), 0);
  pfu_fclose(&from);
}

TEST(PfuPipe, CommandLinesGoToTheProgramAsGiven) {
  PF_File_Ptr from = nullptr;
  ZelSubproc* program = nullptr;
  // Blanks surround the command, and the arguments hold characters a shell would act on: a space,
  // a semicolon, a dollar sign and a quote. The program prints one argument per line, so a split
  // at ';' or an expanded $HOME would show up in the output.
  const std::string line = "  " + child_command({"args", "a b", "c;d", "$HOME", "x\"y"}) + " \t";
  ASSERT_EQ(pfu_run_with_pipes(line.c_str(), 0, 0, 256, nullptr, &from, &program), PFU_SUCCESS);
  EXPECT_EQ(read_all(from, 100), "a b\nc;d\n$HOME\nx\"y\n");
  EXPECT_EQ(wait_exit(&program), 0);
  pfu_fclose(&from);
}

TEST(PfuPipe, OnlyTheOutputPipeLeavesTheCallersInput) {
  // Standard error shares the output pipe; standard input stays the
  // caller's, which the program does not read here.
  PF_File_Ptr from = nullptr;
  ZelSubproc* program = nullptr;
  ASSERT_EQ(pfu_run_with_pipes(child_command({"err", "oops"}).c_str(), 0, 0, 64, nullptr, &from,
                               &program),
            PFU_SUCCESS);
  EXPECT_EQ(read_all(from, 16), "oops\n");
  EXPECT_EQ(wait_exit(&program), 0);
  pfu_fclose(&from);
}

TEST(PfuPipe, WithoutAnInputPipeTheProgramReadsTheCallersInput) {
  HANDLE input[2] = {nullptr, nullptr};
  ASSERT_EQ(pfu_pipe_handles(input), PFU_SUCCESS);
  DWORD done = 0;
  // The 12 bytes fit in the pipe, so this write finishes although nobody reads yet.
  ASSERT_TRUE(WriteFile(input[1], "from caller\n", 12, &done, nullptr));
  // With this write end left open, the echoing program would never see the end of its input and
  // read_all below would hang.
  CloseHandle(input[1]);
  const HANDLE own = GetStdHandle(STD_INPUT_HANDLE);
  ASSERT_TRUE(SetStdHandle(STD_INPUT_HANDLE, input[0]));
  PF_File_Ptr from = nullptr;
  ZelSubproc* program = nullptr;
  // The status is kept and checked only after the standard input is put back; an assertion failing
  // here would return early and leave the later tests with the replaced handle.
  const int status =
      pfu_run_with_pipes(child_command({"echo"}).c_str(), 0, 0, 64, nullptr, &from, &program);
  SetStdHandle(STD_INPUT_HANDLE, own);
  // The started program has its own copy of the read end, so closing this one does not cut off its
  // input.
  CloseHandle(input[0]);
  ASSERT_EQ(status, PFU_SUCCESS);
  EXPECT_EQ(read_all(from, 16), "from caller\n");
  EXPECT_EQ(wait_exit(&program), 0);
  pfu_fclose(&from);
}

TEST(PfuPipe, ExitCodesAndFailedStarts) {
  ZelSubproc* program = nullptr;
  ASSERT_EQ(pfu_run(child_command({"exit", "7"}).c_str(), &program), PFU_SUCCESS);
  EXPECT_EQ(wait_exit(&program), 7);
  PF_File_Ptr to = nullptr, from = nullptr;
  EXPECT_EQ(pfu_run_with_pipes("Z:\\no\\such\\program.exe", 0, 64, 64, &to, &from, &program),
            PFU_NOT_EXIST);
  EXPECT_EQ(to, nullptr);
  EXPECT_EQ(from, nullptr);
  // A command line of blanks counts as a program that does not exist, while a null one is an
  // invalid argument.
  EXPECT_EQ(pfu_run("   ", &program), PFU_NOT_EXIST);
  EXPECT_EQ(pfu_run(nullptr, &program), PFU_INVALID_ARG);
}

TEST(PfuPipe, ProgramsWriteIntoStreamsAndHandles) {
  TempPlatformRoot root;
  PF_File_Ptr file = nullptr;
  ASSERT_EQ(pfu_fopen("C:\\out.txt", PFU_WRITE_TRUNCATE, PFU_Binary, 0, &file), PFU_SUCCESS);
  ZelSubproc* program = nullptr;
  ASSERT_EQ(pfu_run_with_streams(child_command({"args", "to file"}).c_str(), nullptr, file, nullptr,
                                 &program),
            PFU_SUCCESS);
  // The wait comes before the file is read back, as only an ended program has surely written all
  // its output.
  EXPECT_EQ(wait_exit(&program), 0);
  pfu_fclose(&file);
  // Reads the file by its host path under the temporary root, so the check does not depend on the
  // streams being tested.
  std::ifstream in(root.drive_c() + "/out.txt");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "to file\n");

  PF_File_Ptr writer = nullptr, reader = nullptr;
  ASSERT_EQ(pfu_pipe(PFU_Binary, PFU_Binary, 0, 0, &writer, &reader), PFU_SUCCESS);
  // Takes the read end out of inheritance, so the started program gets no copy of it.
  SetHandleInformation(reader->handle, HANDLE_FLAG_INHERIT, 0);
  ASSERT_EQ(pfu_run_with_handles(child_command({"args", "hidden"}).c_str(), nullptr, writer->handle,
                                 nullptr, &program, PFU_RUN_HIDDEN),
            PFU_SUCCESS);
  // The test's own write end must go before the reading: it would keep the pipe open after the
  // program has exited, and read_all would never reach the end.
  pfu_fclose(&writer);
  EXPECT_EQ(read_all(reader, 64), "hidden\n");
  EXPECT_EQ(wait_exit(&program), 0);
  pfu_fclose(&reader);
}

TEST(PfuSocket, LoopbackListenerConnectAndAccept) {
  PfuListener* listener = nullptr;
  int32_t port = 0;
  // Port 0 asks the system for a free port, and the call writes the chosen number back into port.
  ASSERT_EQ(pfu_listen(4, &port, &listener), PFU_SUCCESS);
  EXPECT_GT(port, 0);
  EXPECT_EQ(listener->address.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(ntohs(listener->address.sin_port), port);

  PF_File_Ptr client = nullptr, server = nullptr;
  // Connecting before accepting works on one thread because the system completes the connection in
  // the listener's queue.
  ASSERT_EQ(pfu_connect("localhost", port, PFU_READ_WRITE, PFU_Text, 256, &client), PFU_SUCCESS);
  ASSERT_EQ(pfu_accept(listener, PFU_READ_WRITE, PFU_Text, 256, &server), PFU_SUCCESS);
  EXPECT_EQ(client->type, PFU_INET_Socket);
  EXPECT_EQ(client->handle, PF_NULL_Handle);
  EXPECT_GE(client->socket, 0);
  EXPECT_EQ(pfu_fseek(client, 0, 0), PFU_TRAP);

  EXPECT_EQ(pfu_fputs(client, "hello\nworld\n"), PFU_SUCCESS);
  // The short text may still sit in the client's 256-byte buffer; unless it is flushed, the
  // server's fgets could wait forever.
  EXPECT_EQ(pfu_fflush(client), PFU_SUCCESS);
  char line[32];
  EXPECT_EQ(pfu_fgets(server, line, sizeof line), PFU_SUCCESS);
  EXPECT_STREQ(line, "hello\n");
  EXPECT_EQ(pfu_fgets(server, line, sizeof line), PFU_SUCCESS);
  EXPECT_STREQ(line, "world\n");

  // A large text request is filled from the socket across several sends,
  // with the '\r' dropped.
  std::string big;
  // Each row is "row ", the digits and a newline: 2000 * 5 + 6890 digits = 16890 bytes, far more
  // than the 256-byte stream buffer. With a '\r' added to each row, 18890 bytes cross the socket.
  for (int i = 0; i < 2000; i++) big += "row " + std::to_string(i) + "\n";
  // Sending runs on its own thread because a large write can block until the other side reads. The
  // lambda captures by reference, so big and server must outlive it, and the test leaves server
  // alone until the join.
  std::thread sender([&] {
    // Reading left the server in state 1; sockets do not seek, so a flush
    // is what lets it write.
    EXPECT_EQ(pfu_fputc(server, 'x'), PFU_TRAP);
    EXPECT_EQ(pfu_fflush(server), PFU_SUCCESS);
    EXPECT_EQ(pfu_fwrite(server, static_cast<int32_t>(big.size()), big.data()), PFU_SUCCESS);
    EXPECT_EQ(pfu_fclose(&server), PFU_SUCCESS);
  });
  std::string got(big.size(), '\0');
  int32_t count = 0;
  // One call has to gather the whole text: count must come out as 16890, the size without the '\r'
  // bytes, not the 18890 sent.
  EXPECT_EQ(pfu_fread(client, static_cast<int32_t>(got.size()), &count, got.data()), PFU_SUCCESS);
  sender.join();
  EXPECT_EQ(count, static_cast<int32_t>(big.size()));
  EXPECT_EQ(got, big);
  char c = 0;
  EXPECT_EQ(pfu_fgetc(client, &c), PFU_EOF);  // the peer closed
  EXPECT_EQ(pfu_fclose(&client), PFU_SUCCESS);
  EXPECT_EQ(pfu_listen_close(&listener), PFU_SUCCESS);
  EXPECT_EQ(listener, nullptr);
}

TEST(PfuSocket, Failures) {
  PF_File_Ptr client = nullptr;
  // The .invalid domain is reserved and never resolves, so the failure comes from the name lookup
  // and the port plays no part.
  EXPECT_EQ(pfu_connect("no-such-host.invalid", 80, PFU_READ_WRITE, PFU_Binary, 0, &client),
            PFU_NOT_EXIST);
  EXPECT_EQ(client, nullptr);

  // A port nobody listens on any more: the refusal has no status of its own.
  PfuListener* listener = nullptr;
  int32_t port = 0;
  // Listening and closing at once yields a port number that was free a moment ago, which the
  // connect below then finds refused.
  ASSERT_EQ(pfu_listen(1, &port, &listener), PFU_SUCCESS);
  pfu_listen_close(&listener);
  EXPECT_EQ(pfu_connect("127.0.0.1", port, PFU_READ_WRITE, PFU_Binary, 0, &client), PFU_TRAP);

  // The same port twice.
  ASSERT_EQ(pfu_listen(1, &port, &listener), PFU_SUCCESS);
  PfuListener* second = nullptr;
  // A copy goes into the failing call, so port itself stays as it was for the last listen.
  int32_t same = port;
  EXPECT_EQ(pfu_listen(1, &same, &second), PFU_TRAP);  // EADDRINUSE
  EXPECT_EQ(second, nullptr);
  pfu_listen_close(&listener);
  EXPECT_EQ(pfu_listen(1, &port, &listener, "not an address"), PFU_INVALID_ARG);
  int32_t value = 0;
  EXPECT_EQ(pfu_query_14500(&value), PFU_SUCCESS);
  EXPECT_EQ(value, 14500);
}

}  // namespace
