// A program's own unit settings, its FLUSH statement and a statement it gives
// up, through the public entry points of <quadlist/runtime.h> alone; each
// case in a child, as the settings are the process's.
#include <quadlist/runtime.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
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

}  // namespace
