// Tests of the file record: allocation from the "ZelFile" clump type, freeing
// (open and current-directory records refused), copying that leaves the
// copy closed, the printout, the status names, the getters' neutral values
// and trace lines, and the two field setters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/pfa.h"
#include "foundation/clump.h"
#include "foundation/diag.h"
#include "platform/tests/temp_root.h"

namespace {

// Sets the debug level for one scope.
class DebugLevel {
 public:
  // The old level is read in the initializer, before the body changes it. The destructor puts it
  // back, so a test that leaves early cannot pass its level on to others.
  explicit DebugLevel(int32_t level) : old_(zel_get_debug_level()) { zel_set_debug_level(level); }
  ~DebugLevel() { zel_set_debug_level(old_); }

 private:
  int32_t old_;
};

// Initializing first gives the record its magic and its closed state. The fields set afterwards
// differ from their empty values, so a copy or a getter that missed one would show.
ZelFile named_record() {
  ZelFile rec;
  pfa_init_zel_file(&rec);
  snprintf(rec.host, sizeof rec.host, "h");
  snprintf(rec.device, sizeof rec.device, "C");
  snprintf(rec.path, sizeof rec.path, "/a/b/");
  snprintf(rec.name, sizeof rec.name, "f");
  snprintf(rec.extension, sizeof rec.extension, "prt");
  rec.obj_type = 2;
  rec.version = 3;
  rec.open_bits = 1;
  rec.encode = 2;
  return rec;
}

TEST(FileRecord, AllocatedRecordIsEmptyAndComesFromItsClumpType) {
  ZelFile* rec = nullptr;
  ASSERT_EQ(pfa_alloc_zel_file(&rec), PFA_E_NO_ERROR);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->magic, ZEL_FILE_MAGIC);
  EXPECT_STREQ(rec->host, "");
  EXPECT_STREQ(rec->device, "");
  EXPECT_STREQ(rec->path, "");
  EXPECT_STREQ(rec->name, "");
  EXPECT_STREQ(rec->extension, "");
  EXPECT_EQ(rec->obj_type, PFA_OBJ_UNCLASSIFIED);
  EXPECT_EQ(rec->version, 0);
  EXPECT_EQ(rec->open, 0);
  EXPECT_EQ(rec->open_bits, 0u);
  EXPECT_EQ(rec->encode, 0);
  EXPECT_EQ(rec->fid, -1);
  EXPECT_EQ(rec->stream, nullptr);

  // Finds the record's type from its address alone, which shows that it came from the clump
  // allocator and that the type is sized for exactly one record.
  const ClumpType* type = clump_type_entry(clump_type_of(rec));
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type->name, "ZelFile");
  EXPECT_EQ(type->object_size, static_cast<int32_t>(sizeof(ZelFile)));
  EXPECT_EQ(type->kind, CLUMP_KIND_USER);
  EXPECT_EQ(pfa_free_zel_file(&rec), PFA_E_NO_ERROR);

  EXPECT_EQ(pfa_alloc_zel_file(nullptr), PFA_E_NOT_VALID);
}

TEST(FileRecord, ManyRecordsSpanSeveralClumpsAndStayApart) {
  const ClumpType* type = nullptr;
  std::vector<ZelFile*> records;
  ZelFile* first = nullptr;
  ASSERT_EQ(pfa_alloc_zel_file(&first), PFA_E_NO_ERROR);
  type = clump_type_entry(clump_type_of(first));
  ASSERT_NE(type, nullptr);
  records.push_back(first);
  // More records than two clumps hold.
  const int count = 2 * type->objects_per_clump + 5;
  for (int i = 1; i < count; i++) {
    ZelFile* rec = nullptr;
    ASSERT_EQ(pfa_alloc_zel_file(&rec), PFA_E_NO_ERROR);
    // Each record gets its own name, and the names are checked only after the last one is written.
    // If two records overlapped, the later name would have overwritten the earlier one. The first
    // record is left unnamed, so both loops start at 1.
    snprintf(rec->name, sizeof rec->name, "n%d", i);
    records.push_back(rec);
  }
  for (int i = 1; i < count; i++) {
    EXPECT_EQ(std::string(records[static_cast<size_t>(i)]->name), "n" + std::to_string(i));
  }
  // The elements are taken by reference because freeing needs the address of the pointer and
  // clears it.
  for (ZelFile*& rec : records) EXPECT_EQ(pfa_free_zel_file(&rec), PFA_E_NO_ERROR);
}

TEST(FileRecord, FreeRefusesWhatIsNotAFreeableRecord) {
  EXPECT_EQ(pfa_free_zel_file(nullptr), PFA_E_NOT_VALID);
  ZelFile* none = nullptr;
  EXPECT_EQ(pfa_free_zel_file(&none), PFA_E_NOT_VALID);

  // Freed twice through the same variable.
  ZelFile* rec = nullptr;
  ASSERT_EQ(pfa_alloc_zel_file(&rec), PFA_E_NO_ERROR);
  EXPECT_EQ(pfa_free_zel_file(&rec), PFA_E_NO_ERROR);
  // Freeing sets the caller's pointer to null, and that is why the second call is refused. Another
  // copy of the pointer would not be cleared.
  EXPECT_EQ(rec, nullptr);
  EXPECT_EQ(pfa_free_zel_file(&rec), PFA_E_NOT_VALID);

  // A record with a wrong magic.
  ZelFile stack;
  // This record is on the stack and must not reach the allocator. The wrong magic has to stop the
  // call first, and a refusal leaves the caller's pointer as it was.
  pfa_init_zel_file(&stack);
  stack.magic = 0x1234;
  ZelFile* bad = &stack;
  EXPECT_EQ(pfa_free_zel_file(&bad), PFA_E_NOT_VALID);
  EXPECT_EQ(bad, &stack);
}

TEST(FileRecord, OpenRecordIsNotFreed) {
  ZelFile* rec = nullptr;
  ASSERT_EQ(pfa_alloc_zel_file(&rec), PFA_E_NO_ERROR);
  // Only the flag is set; there is no stream behind it. That is why clearing the flag below is
  // enough to make the record freeable again.
  rec->open = 1;
  ZelFile* held = rec;
  EXPECT_EQ(pfa_free_zel_file(&rec), PFA_E_NOT_ALLOWED);
  EXPECT_EQ(rec, held);
  EXPECT_EQ(rec->magic, ZEL_FILE_MAGIC);
  rec->open = 0;
  EXPECT_EQ(pfa_free_zel_file(&rec), PFA_E_NO_ERROR);
}

TEST(FileRecord, CurrentDirectoryRecordIsNotFreed) {
  TempPlatformRoot root;
  ASSERT_EQ(pfa_refresh_current_dir(nullptr), PFA_E_NO_ERROR);
  ZelFile* current = pfa_get_current_dir();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(pfa_is_current_dir_record(current), 1);
  // The call gets a second pointer to the record, so that `current` stays available for checking
  // that the refusal changed neither the pointer nor the record.
  ZelFile* rec = current;
  // The status differs from the one for an open record, so a caller can tell the two refusals
  // apart.
  EXPECT_EQ(pfa_free_zel_file(&rec), PFA_E_INVALID_INPUT);
  EXPECT_EQ(rec, current);
  EXPECT_EQ(current->magic, ZEL_FILE_MAGIC);
  EXPECT_EQ(pfa_get_current_dir(), current);
}

TEST(FileRecord, CopyTakesEveryFieldAndIsClosed) {
  ZelFile src = named_record();
  int dummy = 0;
  src.open = 1;
  src.fid = 7;
  // Any address will do as a stream here, because the test only compares the pointer.
  src.stream = &dummy;
  ZelFile dst;
  pfa_init_zel_file(&dst);
  ASSERT_EQ(pfa_copy_zel_file(&src, &dst), PFA_E_NO_ERROR);
  EXPECT_STREQ(dst.host, "h");
  EXPECT_STREQ(dst.device, "C");
  EXPECT_STREQ(dst.path, "/a/b/");
  EXPECT_STREQ(dst.name, "f");
  EXPECT_STREQ(dst.extension, "prt");
  EXPECT_EQ(dst.obj_type, 2);
  EXPECT_EQ(dst.version, 3);
  // The open bits are copied as an ordinary field, while the flag, descriptor and stream that
  // follow are reset. The copy keeps the settings but not the open file.
  EXPECT_EQ(dst.open_bits, 1u);
  EXPECT_EQ(dst.encode, 2);
  EXPECT_EQ(dst.open, 0);
  EXPECT_EQ(dst.fid, -1);
  EXPECT_EQ(dst.stream, nullptr);
  // The source keeps its open state.
  EXPECT_EQ(src.open, 1);
  EXPECT_EQ(src.fid, 7);
  EXPECT_EQ(src.stream, &dummy);

  // A wrong magic is refused on either side, as source or as destination.
  ZelFile bad = dst;
  bad.magic = 0;
  EXPECT_EQ(pfa_copy_zel_file(&bad, &dst), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_copy_zel_file(&src, &bad), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_copy_zel_file(nullptr, &dst), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_copy_zel_file(&src, nullptr), PFA_E_NOT_VALID);
}

TEST(FileRecord, PrintShowsOnlyTheUsedFields) {
  ZelFile empty;
  pfa_init_zel_file(&empty);
  testing::internal::CaptureStdout();
  pfa_print_zel_file(&empty, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "The used fields of this file are:\nEnd of this file.\n\n");

  ZelFile rec = named_record();
  // The object type, open bits and encoding are also set in this record, yet the expected text has
  // no line for them.
  rec.open = 1;
  rec.fid = 5;
  // A made-up address with known digits, printed in hexadecimal as "beef". It is not used as a
  // stream.
  rec.stream = reinterpret_cast<void*>(static_cast<uintptr_t>(0xbeef));
  testing::internal::CaptureStdout();
  // The second argument is the record to take as the current directory. Passing the same record
  // adds the first line of the printout, which the null above left out.
  pfa_print_zel_file(&rec, &rec);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "This file represents the Current Directory\n"
            "The used fields of this file are:\n"
            "      host:  h\n"
            "    device:  C\n"
            "      path:  /a/b/\n"
            "      name:  f\n"
            " extension:  prt\n"
            "   version:  3\n"
            "       fid:  5\n"
            "    stream:  beef\n"
            "End of this file.\n\n");
}

TEST(FileRecord, StatusNames) {
  const char* const names[] = {
      "PFA_E_NO_ERROR",     "PFA_E_ERROR",         "PFA_E_NOT_FOUND", "PFA_E_CANT_OPEN",
      "PFA_E_INVALID_NAME", "PFA_E_QUIT",          "PFA_E_NO_SPACE",  "PFA_E_NO_ACCESS",
      "PFA_E_NOT_ALLOWED",  "PFA_E_INVALID_INPUT", "PFA_E_INACTIVE",  "PFA_E_NOT_VALID",
      "PFA_E_EXIST",        "PFA_E_CANT_WRITE",    "PFA_E_ROOT_DIR",
  };
  // The table is indexed by the status value, so its order must follow the codes from 0 to 14.
  for (int code = 0; code <= 14; code++) {
    ASSERT_NE(pfa_status_name(code), nullptr) << code;
    EXPECT_STREQ(pfa_status_name(code), names[code]);
  }
  // Values on both sides of the range have no name, and neither does PFA_E_TOO_MANY_OPEN, so a
  // caller has to expect a null pointer even for a real status.
  for (int code : {15, -1, static_cast<int>(PFA_E_TOO_MANY_OPEN)}) EXPECT_EQ(pfa_status_name(code), nullptr);
}

TEST(FileRecord, GettersGiveNeutralValuesForInvalidRecords) {
  ZelFile bad;
  pfa_init_zel_file(&bad);
  bad.magic = 1;
  // A null pointer and a wrong magic must give the same answers: -1 for the type and version, and
  // 0 for the encoding and the open flag.
  for (const ZelFile* rec : {static_cast<const ZelFile*>(nullptr), static_cast<const ZelFile*>(&bad)}) {
    EXPECT_EQ(pfa_get_obj_type(rec), -1);
    EXPECT_EQ(pfa_get_version(rec), -1);
    EXPECT_EQ(pfa_get_encode(rec), 0);
    EXPECT_EQ(pfa_is_open(rec), 0);
  }
  ZelFile rec = named_record();
  rec.open = 1;
  EXPECT_EQ(pfa_get_obj_type(&rec), 2);
  EXPECT_EQ(pfa_get_version(&rec), 3);
  EXPECT_EQ(pfa_get_encode(&rec), 2);
  EXPECT_EQ(pfa_is_open(&rec), 1);
}

TEST(FileRecord, GettersTraceAtTheirDebugLevel) {
  ZelFile rec = named_record();
  {
    // The traces appear at 9998 and are gone at 9997, so the two halves of the test sit on either
    // side of the threshold. The inner block restores the level before the second half sets its
    // own.
    DebugLevel level(9998);
    testing::internal::CaptureStdout();
    // The trace appears even for a null record. pfa_is_open, called last, adds no line.
    pfa_get_encode(nullptr);  // before any check
    pfa_get_obj_type(&rec);
    pfa_get_version(&rec);
    pfa_is_open(&rec);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "pfa_get_encode: Getting the encode from a structure\n"
              "pfa_get_obj_type: Getting the object type from a structure\n"
              "pfa_get_version: Getting the object version from a structure\n");
  }
  DebugLevel level(9997);
  testing::internal::CaptureStdout();
  pfa_get_encode(&rec);
  pfa_get_obj_type(&rec);
  pfa_get_version(&rec);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(FileRecord, Setters) {
  ZelFile rec = named_record();
  // The version is stored without a range check, so a negative number is accepted.
  EXPECT_EQ(pfa_set_version(&rec, -7), PFA_E_NO_ERROR);
  EXPECT_EQ(rec.version, -7);
  EXPECT_EQ(pfa_set_encode(&rec, 3), PFA_E_NO_ERROR);
  EXPECT_EQ(rec.encode, 3);

  ZelFile dir;
  pfa_init_zel_file(&dir);
  dir.obj_type = PFA_OBJ_DIRECTORY;
  dir.encode = 1;
  // A directory has its encoding refused and keeps the old value, but it still takes a version.
  EXPECT_EQ(pfa_set_encode(&dir, 2), PFA_E_INVALID_INPUT);
  EXPECT_EQ(dir.encode, 1);
  EXPECT_EQ(pfa_set_version(&dir, 4), PFA_E_NO_ERROR);

  EXPECT_EQ(pfa_set_version(nullptr, 1), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_set_encode(nullptr, 1), PFA_E_NOT_VALID);
  // Clearing the magic makes a record that worked until now invalid, which shows that the setters
  // check it on each call.
  rec.magic = 0;
  EXPECT_EQ(pfa_set_version(&rec, 1), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_set_encode(&rec, 1), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_is_valid(&rec), 0);
}

}  // namespace
