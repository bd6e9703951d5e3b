// The output-statement machinery: types shared by statements, units, record
// buffers, streams and editing.  Data flows one way, each layer calling only
// the ones below it; in order of use:
//   io/transfer    the statement: st_write, the transfer calls, st_write_done
//                  (io/flush: the FLUSH statement, straight to the stream)
//   io/list_write  the items of a record: leading blank, separators,
//                  character items
//   io/write_float editing of real and complex items into fields, with the
//                  digits of the conversion layer convert/ (which
//                  includes nothing of io/ or runtime/)
//   io/fbuf        the record buffer and the records in it: write_block,
//                  next_record
//   io/stream      byte streams over descriptors, raw or write-behind
// and below them the descriptor calls of runtime/platform.h.  io/unit holds
// the table of connections, which the statement looks its unit up in;
// io/lock the lock of a unit, of the table and of the locale counter.
// convert/decimal_to_binary converts decimal input (quadfmt's values).
#pragma once

#include "io/lock.h"
#include "runtime/libquadlist.h"

// Item types.
enum bt { BT_UNKNOWN = 0, BT_INTEGER, BT_LOGICAL, BT_REAL, BT_COMPLEX, BT_DERIVED, BT_CHARACTER, BT_CLASS };

// Connection properties.
enum unit_access { ACCESS_SEQUENTIAL, ACCESS_DIRECT, ACCESS_APPEND, ACCESS_STREAM };
enum unit_action { ACTION_READ, ACTION_WRITE, ACTION_READWRITE, ACTION_UNSPECIFIED };
enum unit_form { FORM_FORMATTED, FORM_UNFORMATTED, FORM_UNSPECIFIED };
enum unit_status { STATUS_UNKNOWN, STATUS_OLD, STATUS_NEW, STATUS_REPLACE, STATUS_SCRATCH };
enum unit_blank { BLANK_NULL, BLANK_ZERO, BLANK_UNSPECIFIED };
enum unit_delim { DELIM_NONE, DELIM_APOSTROPHE, DELIM_QUOTE, DELIM_UNSPECIFIED };
enum unit_pad { PAD_YES, PAD_NO };
enum unit_position { POSITION_ASIS, POSITION_REWIND, POSITION_APPEND };
enum unit_decimal { DECIMAL_POINT, DECIMAL_COMMA };
enum unit_encoding { ENCODING_DEFAULT, ENCODING_UTF8 };
enum unit_round { ROUND_PROCDEFINED, ROUND_UP, ROUND_DOWN, ROUND_ZERO, ROUND_NEAREST, ROUND_COMPATIBLE };
enum unit_sign { SIGN_PROCDEFINED, SIGN_PLUS, SIGN_SUPPRESS, SIGN_UNSPECIFIED };
enum unit_async { ASYNC_NO, ASYNC_YES };
enum unit_share { SHARE_UNSPECIFIED, SHARE_DENYRW, SHARE_DENYNONE };
enum unit_cc { CC_LIST, CC_FORTRAN, CC_NONE };
enum unit_endfile { NO_ENDFILE, AT_ENDFILE, AFTER_ENDFILE };
enum unit_mode { READING, WRITING };
// What a record ends with: carriage return and line feed, or line feed alone.
enum unit_record_end { RECORD_END_CRLF, RECORD_END_LF };

// What fbuf_flush_list is asked to do (fbuf_flush takes the unit_mode WRITING).
enum fbuf_mode { LIST_WRITING, FORMATTED_WRITING };

struct unit_flags {
  unit_access access;
  unit_action action;
  unit_form form;
  unit_status status;
  unit_blank blank;
  unit_delim delim;
  unit_pad pad;
  unit_position position;
  unit_decimal decimal;
  unit_encoding encoding;
  unit_round round;
  unit_sign sign;
  unit_async async;
  unit_share share;
  unit_cc cc;
  unit_record_end record_end;  // with cc CC_LIST
};

struct stream;
struct gfc_unit;

// The record buffer of a unit: the record is assembled here and handed to the
// stream when it is complete.
struct fbuf {
  char *buf;
  size_t len;  // allocated size
  size_t act;  // bytes of valid content
  size_t pos;  // current write position
  // buf is the static first buffer of a standard unit: never freed, and
  // left behind (not reallocated) when the record outgrows it.
  bool fixed;
};

// The length a preconnected unit's record may reach: the largest signed 64-bit
// value with bit 31 clear, so that its low 32 bits read 2147483647.
constexpr int64_t default_recl = 0x7FFFFFFF7FFFFFFFLL;

// The list writer empties the record buffer early at this size.
constexpr size_t list_flush_threshold = 524288;

using transfer_fn = void (*)(st_parameter_dt *, bt, void *, int, size_t, size_t);

// The run-time's working area inside st_parameter_dt::u.
struct dt_private {
  gfc_unit *current_unit;
  transfer_fn transfer;
  unit_mode mode;
  unit_sign sign_status;
  bool decimal_comma;  // the statement writes ',' as its decimal character, not '.'
  bool first_item;
  bool char_flag;
  bool g0_no_blanks;
  bool locale_switched;  // this statement holds one count of the locale switch
};
static_assert(sizeof(dt_private) <= sizeof(((st_parameter_dt *)nullptr)->u.opaque));

inline dt_private &dt_priv(st_parameter_dt *dtp) {
  return *reinterpret_cast<dt_private *>(dtp->u.opaque);
}

// One connection of a unit number to a stream.
struct gfc_unit {
  int unit_number;
  stream *s;
  unit_flags flags;
  int64_t recl;
  int64_t bytes_left;
  unit_endfile endfile;
  char *filename;
  unit_mode mode;
  unit_delim delim_status;
  unit_decimal decimal_status;
  int current_record;
  struct fbuf *fbuf;  // "struct": the member shares the type's name
  io_lock lock;
  // The thread whose statement holds `lock`, or null: a statement that
  // starts on a unit its own thread holds is recursive I/O.
  const void *owner;
  // Made after process end for one statement, released when it ends.
  bool one_statement;
  gfc_unit *next;
};
