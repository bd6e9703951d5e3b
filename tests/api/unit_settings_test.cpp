// A program's own unit settings, its FLUSH statement and a statement it gives
// up, through the public entry points of <quadlist/runtime.h> alone; each
// case in a child, as the settings are the process's.
#include <quadlist/runtime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "child.h"

namespace {

// One record of the items on the unit; iostat 0 when it was written.
int32_t write_record(int unit, const char *text, double x, bool give_up = false) {
  int32_t iostat = 0;
  st_parameter_dt dt;
  std::memset(&dt, 0, sizeof dt);
  dt.common.flags = LIST_FORMAT | HAS_IOSTAT;
  dt.common.unit = unit;
  dt.common.filename = "unit_settings_test.cpp";
  dt.common.line = 1;
  dt.common.iostat = &iostat;
  st_write(&dt);
  transfer_character_write(&dt, text, std::strlen(text));
  if (give_up) quadlist_fail_statement(&dt, EIO);
  transfer_real_write(&dt, &x, 8);
  st_write_done(&dt);
  return iostat;
}

std::string field(double x, unsigned flags) {
  char buf[QUADLIST_BUFFER_SIZE];
  quadlist_format_real(buf, sizeof buf, &x, 8, flags);
  return buf;
}

TEST(UnitSettings, RefusedValuesChangeNothing) {
  const child_result r = run_child([] {
    static const char blank[] = " ";
    if (quadlist_set_list_separator(nullptr, 1) != -1) _exit(10);
    if (quadlist_set_list_separator(blank, 0) != -1) _exit(11);
    if (quadlist_set_unit_record_end(6, 2) != -1) _exit(12);
    if (quadlist_set_unit_record_end(-1, QUADLIST_RECORD_END_LF) != -1) _exit(13);
    if (quadlist_set_unit_decimal_comma(-1, 1) != -1) _exit(14);
    if (quadlist_gather_unit_output(6, 0) != -1) _exit(15);
    if (quadlist_list_separator_length() != 1) _exit(16);
    write_record(6, "x", 1.5);
  });
  EXPECT_TRUE(exited_with(r, 0)) << r.status;
  EXPECT_EQ(r.out, " x " + field(1.5, 0) + "\r\n");
}

TEST(UnitSettings, SeparatorPlusDecimalCommaAndLineEndShapeTheRecords) {
  const child_result r = run_child([] {
    static const char separator[] = " ; ";
    if (quadlist_set_list_separator(separator, 3) != 0) _exit(10);
    if (quadlist_list_separator_length() != 3) _exit(11);
    quadlist_set_optional_plus(1);
    if (quadlist_set_unit_decimal_comma(6, 1) != 0) _exit(12);
    if (quadlist_set_unit_record_end(6, QUADLIST_RECORD_END_LF) != 0) _exit(13);
    write_record(6, "x", 1.5);
    // Unit 0 keeps its decimal point and CR LF; separator and plus are
    // every unit's.
    write_record(0, "y", 2.5);
  });
  EXPECT_TRUE(exited_with(r, 0)) << r.status;
  EXPECT_EQ(r.out, " x ; " + field(1.5, QUADLIST_PLUS | QUADLIST_DECIMAL_COMMA) + "\n");
  EXPECT_EQ(r.err, " y ; " + field(2.5, QUADLIST_PLUS) + "\r\n");
}

TEST(UnitSettings, GatheredRecordsGoOutAtTheFlush) {
  const std::string dir = make_temp_dir();
  const child_result r = run_child([&] {
    if (chdir(dir.c_str()) != 0) _exit(10);
    write_record(10, "a", 1);  // connects fort.10
    if (quadlist_gather_unit_output(10, 1 << 20) != 0) _exit(11);
    struct stat st;
    if (stat("fort.10", &st) != 0) _exit(12);
    const off_t before = st.st_size;
    write_record(10, "b", 2);
    if (stat("fort.10", &st) != 0 || st.st_size != before) _exit(12);  // "b" is held
    int32_t iostat = 0;
    st_parameter_common cmp;
    std::memset(&cmp, 0, sizeof cmp);
    cmp.flags = HAS_IOSTAT;
    cmp.unit = 10;
    cmp.filename = "unit_settings_test.cpp";
    cmp.iostat = &iostat;
    quadlist_flush(&cmp);
    if (iostat != 0 || stat("fort.10", &st) != 0) _exit(13);
    if (st.st_size != static_cast<off_t>(2 * (3 + field(1, 0).size() + 2))) _exit(14);
    _exit(0);  // nothing left for the exit to write
  });
  EXPECT_TRUE(exited_with(r, 0)) << r.status;
  EXPECT_EQ(read_file(dir + "/fort.10"),
            " a " + field(1, 0) + "\r\n b " + field(2, 0) + "\r\n");
}

TEST(UnitSettings, AStatementGivenUpFailsAndDropsItsRecord) {
  const child_result r = run_child([] {
    if (write_record(6, "dropped", 1, true) != EIO) _exit(10);
    if (write_record(6, "kept", 2) != 0) _exit(11);
  });
  EXPECT_TRUE(exited_with(r, 0)) << r.status;
  EXPECT_EQ(r.out, " kept " + field(2, 0) + "\r\n");
}

// One statement on unit 6 with the records of `records`: each a list of
// items, a character item for text, else the real it parses to.  Each
// record but the first begins with quadlist_next_record, or, with
// `separate`, is a statement of its own.  Returns the statement's iostat
// (the last one's with `separate`); the statement is given up after the
// items of record `give_up_after`, if there is one.
struct item {
  const char *text;  // nullptr: `value`
  double value;
};
int32_t write_records(const std::vector<std::vector<item>> &records, bool separate,
                      size_t give_up_after = SIZE_MAX) {
  int32_t iostat = 0;
  st_parameter_dt dt;
  auto begin = [&] {
    std::memset(&dt, 0, sizeof dt);
    dt.common.flags = LIST_FORMAT | HAS_IOSTAT;
    dt.common.unit = 6;
    dt.common.filename = "unit_settings_test.cpp";
    dt.common.line = 1;
    dt.common.iostat = &iostat;
    st_write(&dt);
  };
  begin();
  for (size_t r = 0; r < records.size(); ++r) {
    if (r > 0 && separate) {
      st_write_done(&dt);
      begin();
    } else if (r > 0) {
      quadlist_next_record(&dt);
    }
    for (const item &it : records[r]) {
      if (it.text != nullptr)
        transfer_character_write(&dt, it.text, std::strlen(it.text));
      else
        transfer_real_write(&dt, &it.value, 8);
    }
    if (r == give_up_after) quadlist_fail_statement(&dt, EIO);
  }
  st_write_done(&dt);
  return iostat;
}

// The records of one statement are those of as many statements: each with
// its leading blank (not a separator), separators only between its own
// items, character items touching only inside a record, and empty records
// where a record has no item.
TEST(UnitSettings, RecordsOfOneStatementAreThoseOfSeparateStatements) {
  static const char separator[] = ";";
  const std::vector<std::vector<std::vector<item>>> cases = {
      {{{nullptr, 1.5}}, {{nullptr, -2.25}}, {{nullptr, 1e300}}},
      {{{"a", 0}, {"b", 0}}, {{"c", 0}, {nullptr, 3}}, {{"d", 0}}},
      {{}, {{nullptr, 0.1}}, {}, {}},
      {{{nullptr, 7}, {"x", 0}}, {{"y", 0}, {nullptr, 8}, {nullptr, 9}}},
  };
  for (const auto &records : cases) {
    const child_result one = run_child([&] {
      if (quadlist_set_list_separator(separator, 1) != 0) _exit(11);
      if (write_records(records, false) != 0) _exit(10);
    });
    const child_result many = run_child([&] {
      if (quadlist_set_list_separator(separator, 1) != 0) _exit(11);
      if (write_records(records, true) != 0) _exit(10);
    });
    EXPECT_TRUE(exited_with(one, 0)) << one.status;
    EXPECT_TRUE(exited_with(many, 0)) << many.status;
    EXPECT_EQ(one.out, many.out);
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), long(records.size()));
  }
}

// A statement that fails after some of its records drops only the one under
// way: the records it ended are delivered, none after it.  After a failed
// write the failure is the statement's.
TEST(UnitSettings, AFailedStatementKeepsTheRecordsItEnded) {
  const std::vector<std::vector<item>> records = {
      {{"kept", 0}}, {{"dropped", 0}}, {{"never", 0}}, {{"written", 0}}};
  const child_result r = run_child([&] {
    if (write_records(records, false, 1) != EIO) _exit(10);
  });
  EXPECT_TRUE(exited_with(r, 0)) << r.status;
  EXPECT_EQ(r.out, " kept\r\n");

  const child_result full = run_child([&] {
    const int fd = open("/dev/full", O_WRONLY);
    if (fd < 0 || dup2(fd, 1) != 1) _exit(20);
    if (write_records(records, false) != ENOSPC) _exit(21);
  });
  EXPECT_TRUE(exited_with(full, 0)) << full.status;
}

}  // namespace
