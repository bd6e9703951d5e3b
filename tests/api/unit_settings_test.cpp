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
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

// The FLUSH statement on the unit: its iostat.
int32_t flush_unit(int unit) {
  int32_t iostat = 0;
  st_parameter_common cmp;
  std::memset(&cmp, 0, sizeof cmp);
  cmp.flags = HAS_IOSTAT;
  cmp.unit = unit;
  cmp.filename = "unit_settings_test.cpp";
  cmp.iostat = &iostat;
  quadlist_flush(&cmp);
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
    if (flush_unit(10) != 0 || stat("fort.10", &st) != 0) _exit(13);
    if (st.st_size != static_cast<off_t>(2 * (3 + field(1, 0).size() + 2))) _exit(14);
    _exit(0);  // nothing left for the exit to write
  });
  EXPECT_TRUE(exited_with(r, 0)) << r.status;
  EXPECT_EQ(read_file(dir + "/fort.10"),
            " a " + field(1, 0) + "\r\n b " + field(2, 0) + "\r\n");
}

// Gathered into a buffer of 1 MiB, the write-outs go to the run-time's
// write-behind thread.  Under a file-size limit (SIGXFSZ ignored) some fail
// there; the statements that take up those failures fail with EFBIG, and
// once the limit is lifted the flush writes the rest: the file then holds
// the records of exactly the statements that succeeded, in order, wherever
// the limit fell (inside the first write-out, inside a later one and a
// record, on a record's end).
TEST(UnitSettings, FailedWriteOutsBehindTheStatementsLoseNoRecordOfOneThatSucceeded) {
  constexpr int count = 100000;
  auto text = [](int i) {
    char t[16];
    std::snprintf(t, sizeof t, "r%06d", i);
    return std::string(t);
  };
  const size_t record_len = 1 + 7 + 1 + field(1, 0).size() + 2;
  for (const off_t limit : {off_t(5000), off_t((3 << 19) + 7), off_t(record_len * 60001)}) {
    SCOPED_TRACE(limit);
    const std::string dir = make_temp_dir();
    const child_result r = run_child([&] {
      if (chdir(dir.c_str()) != 0) _exit(10);
      if (write_record(10, "start", 0) != 0) _exit(11);  // connects fort.10
      if (quadlist_gather_unit_output(10, 1 << 20) != 0) _exit(12);
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit lim = {static_cast<rlim_t>(limit), RLIM_INFINITY};
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(13);
      std::string failed;  // the numbers of the statements that failed
      for (int i = 0; i < count; ++i) {
        const int32_t st = write_record(10, text(i).c_str(), i);
        if (st == 0) continue;
        if (st != EFBIG) _exit(14);
        failed += std::to_string(i) + "\n";
      }
      lim.rlim_cur = RLIM_INFINITY;
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(15);
      // The first flush may take up a write-out that failed before the
      // limit was lifted; the second then writes what it left pending.
      int32_t iostat = flush_unit(10);
      if (iostat == EFBIG) iostat = flush_unit(10);
      if (iostat != 0) _exit(16);
      const int fd = open("failed", O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || write(fd, failed.data(), failed.size()) != ssize_t(failed.size())) _exit(17);
      close(fd);
      _exit(0);
    });
    ASSERT_TRUE(exited_with(r, 0)) << r.status;
    std::vector<bool> ok(count, true);
    const std::string failed = read_file(dir + "/failed");
    size_t failures = 0;
    for (size_t at = 0, nl; (nl = failed.find('\n', at)) != std::string::npos; at = nl + 1) {
      ok[std::stoul(failed.substr(at, nl - at))] = false;
      ++failures;
    }
    EXPECT_GE(failures, 1u);
    std::string want = " start " + field(0, 0) + "\r\n";
    for (int i = 0; i < count; ++i)
      if (ok[i]) want += " " + text(i) + " " + field(i, 0) + "\r\n";
    const std::string got = read_file(dir + "/fort.10");
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "the file is not the records of the statements that succeeded";
  }
}

// fork() right after a write-out went to the write-behind thread (while it
// may still be writing): the parent's records reach the file once, from
// the parent, and the child, which has no such thread, writes its own
// records through a thread of its own.  Both share the file's offset, so
// their write-outs may come in any order: the file holds every record of
// both exactly once.
TEST(UnitSettings, AForkedChildWritesNoneOfTheParentsWriteOutsAndMakesItsOwn) {
  constexpr int count = 60000;  // some 2 MiB: write-outs in both processes
  auto text = [](char who, int i) {
    char t[16];
    std::snprintf(t, sizeof t, "%c%06d", who, i);
    return std::string(t);
  };
  const std::string dir = make_temp_dir();
  const child_result r = run_child([&] {
    if (chdir(dir.c_str()) != 0) _exit(10);
    if (write_record(10, "start", 0) != 0) _exit(11);
    if (quadlist_gather_unit_output(10, 1 << 20) != 0) _exit(12);
    for (int i = 0; i < count / 2; ++i)
      if (write_record(10, text('p', i).c_str(), i) != 0) _exit(13);
    const pid_t pid = fork();
    if (pid < 0) _exit(14);
    const char who = pid == 0 ? 'c' : 'p';
    for (int i = count / 2; i < count; ++i)
      if (write_record(10, text(who, i).c_str(), i) != 0) _exit(15);
    if (flush_unit(10) != 0) _exit(16);
    if (pid == 0) _exit(0);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      _exit(17);
    _exit(0);
  });
  ASSERT_TRUE(exited_with(r, 0)) << r.status;
  std::vector<std::string> want{" start " + field(0, 0) + "\r\n"};
  for (int i = 0; i < count; ++i) want.push_back(" " + text('p', i) + " " + field(i, 0) + "\r\n");
  for (int i = count / 2; i < count; ++i)
    want.push_back(" " + text('c', i) + " " + field(i, 0) + "\r\n");
  const std::string got_text = read_file(dir + "/fort.10");
  std::vector<std::string> got;
  for (size_t at = 0, nl; (nl = got_text.find('\n', at)) != std::string::npos; at = nl + 1)
    got.push_back(got_text.substr(at, nl + 1 - at));
  EXPECT_EQ(got.size(), want.size());
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_TRUE(got == want) << "records lost, doubled or cut";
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
