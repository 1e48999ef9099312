/*
 * env/env_stat.cpp --
 *	DB_ENV->stat_print: a human-readable dump of the environment through
 *	__db_msg, one message per line, and the line formatters that every
 *	subsystem's statistics printer uses (__db_dl, __db_dl_with_percent,
 *	__db_dl_size, __db_fileid_print, __db_fh_print, __env_reginfo_print).
 *
 *	Fields are read without locks, so a dump taken while other threads
 *	work may mix values from different moments; only the file-handle list
 *	is walked under the ENV handle mutex.
 */
#include "kdb_int.h"
#include "env/env_int.h"

#define	DB_STAT_SEPARATOR "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-="

// The STAT_ macros expand to a __db_msg call on a variable named env, so they work only where one
// is in scope. The casts give each value the width its format expects, whatever the member's own
// type is.
#define	STAT_LONG(msg, v)						\
	__db_msg(env, "%ld\t%s", (long)(v), msg)
#define	STAT_ULONG(msg, v)						\
	__db_msg(env, "%lu\t%s", (unsigned long)(v), msg)
#define	STAT_HEX(msg, v)						\
	__db_msg(env, "%#lx\t%s", (unsigned long)(v), msg)
// A clear pointer gives "!Set" and a set one " Set". The leading blank keeps both the same width,
// and the pointer's value is never shown.
#define	STAT_ISSET(msg, p)						\
	__db_msg(env, "%sSet\t%s", (p) == NULL ? "!" : " ", msg)
// The argument p is evaluated twice, so pass an expression without side effects. A NULL string
// prints as "!Set" and is not handed to "%s".
#define	STAT_STRING(msg, p)						\
	__db_msg(env, "%s\t%s", (p) == NULL ? "!Set" : (p), msg)

/* Flag tables, in printing order. */
static const FN fn_dbenv_flags[] = {
	{ DB_ENV_AUTO_COMMIT,		"DB_ENV_AUTO_COMMIT" },
	{ DB_ENV_CDB_ALLDB,		"DB_ENV_CDB_ALLDB" },
	{ DB_ENV_DIRECT_DB,		"DB_ENV_DIRECT_DB" },
	{ DB_ENV_DSYNC_DB,		"DB_ENV_DSYNC_DB" },
	{ DB_ENV_MULTIVERSION,		"DB_ENV_MULTIVERSION" },
	{ DB_ENV_NOLOCKING,		"DB_ENV_NOLOCKING" },
	{ DB_ENV_NOMMAP,		"DB_ENV_NOMMAP" },
	{ DB_ENV_NOPANIC,		"DB_ENV_NOPANIC" },
	{ DB_ENV_OVERWRITE,		"DB_ENV_OVERWRITE" },
	{ DB_ENV_REGION_INIT,		"DB_ENV_REGION_INIT" },
	{ DB_ENV_RPCCLIENT,		"DB_ENV_RPCCLIENT" },
	{ DB_ENV_RPCCLIENT_GIVEN,	"DB_ENV_RPCCLIENT_GIVEN" },
	{ DB_ENV_TIME_NOTGRANTED,	"DB_ENV_TIME_NOTGRANTED" },
	{ DB_ENV_TXN_NOSYNC,		"DB_ENV_TXN_NOSYNC" },
	{ DB_ENV_TXN_NOWAIT,		"DB_ENV_TXN_NOWAIT" },
	{ DB_ENV_TXN_SNAPSHOT,		"DB_ENV_TXN_SNAPSHOT" },
	{ DB_ENV_TXN_WRITE_NOSYNC,	"DB_ENV_TXN_WRITE_NOSYNC" },
	{ DB_ENV_YIELDCPU,		"DB_ENV_YIELDCPU" },
	{ 0, NULL }
};

// Each flag table ends with the { 0, NULL } entry. The __db_print_flags calls pass no length, so
// that entry has to stay last when flags are added.
static const FN fn_env_flags[] = {
	{ ENV_CDB,			"ENV_CDB" },
	{ ENV_DBLOCAL,			"ENV_DBLOCAL" },
	{ ENV_LOCKDOWN,			"ENV_LOCKDOWN" },
	{ ENV_NO_OUTPUT_SET,		"ENV_NO_OUTPUT_SET" },
	{ ENV_OPEN_CALLED,		"ENV_OPEN_CALLED" },
	{ ENV_PRIVATE,			"ENV_PRIVATE" },
	{ ENV_RECOVER_FATAL,		"ENV_RECOVER_FATAL" },
	{ ENV_REF_COUNTED,		"ENV_REF_COUNTED" },
	{ ENV_SYSTEM_MEM,		"ENV_SYSTEM_MEM" },
	{ ENV_THREAD,			"ENV_THREAD" },
	{ 0, NULL }
};

static const FN fn_open_flags[] = {
	{ DB_CREATE,			"DB_CREATE" },
	{ DB_FORCE,			"DB_FORCE" },
	{ DB_INIT_CDB,			"DB_INIT_CDB" },
	{ DB_INIT_LOCK,			"DB_INIT_LOCK" },
	{ DB_INIT_LOG,			"DB_INIT_LOG" },
	{ DB_INIT_MPOOL,		"DB_INIT_MPOOL" },
	{ DB_INIT_REP,			"DB_INIT_REP" },
	{ DB_INIT_TXN,			"DB_INIT_TXN" },
	{ DB_LOCKDOWN,			"DB_LOCKDOWN" },
	{ DB_NOMMAP,			"DB_NOMMAP" },
	{ DB_PRIVATE,			"DB_PRIVATE" },
	{ DB_RDONLY,			"DB_RDONLY" },
	{ DB_RECOVER,			"DB_RECOVER" },
	{ DB_RECOVER_FATAL,		"DB_RECOVER_FATAL" },
	{ DB_SYSTEM_MEM,		"DB_SYSTEM_MEM" },
	{ DB_THREAD,			"DB_THREAD" },
	{ DB_TRUNCATE,			"DB_TRUNCATE" },
	{ DB_TXN_NOSYNC,		"DB_TXN_NOSYNC" },
	{ DB_USE_ENVIRON,		"DB_USE_ENVIRON" },
	{ DB_USE_ENVIRON_ROOT,		"DB_USE_ENVIRON_ROOT" },
	{ 0, NULL }
};

static const FN fn_verbose[] = {
	{ DB_VERB_DEADLOCK,		"DB_VERB_DEADLOCK" },
	{ DB_VERB_FILEOPS,		"DB_VERB_FILEOPS" },
	{ DB_VERB_FILEOPS_ALL,		"DB_VERB_FILEOPS_ALL" },
	{ DB_VERB_RECOVERY,		"DB_VERB_RECOVERY" },
	{ DB_VERB_REGISTER,		"DB_VERB_REGISTER" },
	{ DB_VERB_REPLICATION,		"DB_VERB_REPLICATION" },
	{ DB_VERB_REP_ELECT,		"DB_VERB_REP_ELECT" },
	{ DB_VERB_REP_LEASE,		"DB_VERB_REP_LEASE" },
	{ DB_VERB_REP_MISC,		"DB_VERB_REP_MISC" },
	{ DB_VERB_REP_MSGS,		"DB_VERB_REP_MSGS" },
	{ DB_VERB_REP_SYNC,		"DB_VERB_REP_SYNC" },
	{ DB_VERB_REP_TEST,		"DB_VERB_REP_TEST" },
	{ DB_VERB_REPMGR_CONNFAIL,	"DB_VERB_REPMGR_CONNFAIL" },
	{ DB_VERB_REPMGR_MISC,		"DB_VERB_REPMGR_MISC" },
	{ DB_VERB_WAITSFOR,		"DB_VERB_WAITSFOR" },
	{ 0, NULL }
};

static const FN fn_fh_flags[] = {
	{ DB_FH_NOSYNC,			"DB_FH_NOSYNC" },
	{ DB_FH_OPENED,			"DB_FH_OPENED" },
	{ DB_FH_UNLINK,			"DB_FH_UNLINK" },
	{ 0, NULL }
};

static const FN fn_region_flags[] = {
	{ REGION_CREATE,		"REGION_CREATE" },
	{ REGION_CREATE_OK,		"REGION_CREATE_OK" },
	{ REGION_JOIN_OK,		"REGION_JOIN_OK" },
	{ 0, NULL }
};

/* The subsystems the environment was created with. */
static const FN fn_init_flags[] = {
	{ REGENV_INIT_CDB,		"DB_INIT_CDB" },
	{ REGENV_INIT_CDB_ALLDB,	"DB_CDB_ALLDB" },
	{ REGENV_INIT_LOCK,		"DB_INIT_LOCK" },
	{ REGENV_INIT_LOG,		"DB_INIT_LOG" },
	{ REGENV_INIT_MPOOL,		"DB_INIT_MPOOL" },
	{ REGENV_INIT_REP,		"DB_INIT_REP" },
	{ REGENV_INIT_TXN,		"DB_INIT_TXN" },
	{ 0, NULL }
};

static const FN fn_regenv_flags[] = {
	{ DB_REGENV_REPLOCKED,		"DB_REGENV_REPLOCKED" },
	{ 0, NULL }
};

/* Fixed on-disk format versions of the other parts. */
static const struct {
	// These numbers are literals that __env_print_stats prints as they stand. They are not read
	// from the environment, so a format change does not show in the dump until this table is
	// edited too.
	const char *name;
	int version;
} format_versions[] = {
	{ "Btree version", 9 }, { "Hash version", 9 }, { "Lock version", 1 },
	{ "Log version", 16 }, { "Queue version", 4 },
	{ "Sequence version", 2 }, { "Txn version", 1 }
};

// Maps a region type to its name by position, so the order of the strings has to follow the
// numeric values of the region types. The index is unsigned and checked against the 7 entries:
// type 2 gives "Lock", while 7 and above give "Unknown".
const char *
__env_region_type_name(uint32_t type)
{
	static const char *const names[] = {
		"Invalid", "Environment", "Lock", "Log", "Mpool", "Mutex",
		"Transaction"
	};

	return (type < sizeof(names) / sizeof(names[0]) ?
	    names[type] : "Unknown");
}

// Returns constant strings, so the caller has nothing to free. A state without a case here,
// THREAD_SLOT_FREE included, falls through to "unknown"; __env_print_threads skips free slots
// before it asks for a name.
const char *
__env_thread_state_name(uint32_t state)
{
	switch (state) {
	case THREAD_OUT:
		return ("out");
	case THREAD_ACTIVE:
		return ("active");
	case THREAD_WAITING:
		return ("blocked");
	case THREAD_WAITING_DEAD:
		return ("blocked and dead");
	default:
		break;
	}
	return ("unknown");
}

/* A count, abbreviated in millions from 10,000,000 on. */
void
__db_dl(ENV *env, const char *msg, unsigned long value)
{
	// 9,999,999 is printed in full, while 12,700,000 becomes "12M" followed by the label and
	// "(12700000)". The division drops the remainder, and the exact count in parentheses makes up
	// for it.
	if (value < 10000000)
		__db_msg(env, "%lu\t%s", value, msg);
	else
		__db_msg(env, "%luM\t%s (%lu)", value / 1000000, msg, value);
}

// Builds the line in a message buffer and flushes it once, because the count, the label and the
// percentage must come out as a single message. The percentage is computed by the caller; tag, if
// given, is printed after it inside the parentheses.
void
__db_dl_with_percent(ENV *env, const char *msg, unsigned long value,
    int pct, const char *tag)
{
	DB_MSG_BUFFER mb;

	DB_MSGBUF_INIT(&mb);
	// Here the millions are rounded to the nearest, since the exact count is not printed:
	// 12,700,000 gives "13M" and 10,400,000 gives "10M".
	if (value < 10000000)
		__db_msgbuf_append(env, &mb, "%lu\t%s", value, msg);
	else
		__db_msgbuf_append(env, &mb, "%luM\t%s",
		    (value + 500000) / 1000000, msg);
	if (tag == NULL)
		__db_msgbuf_append(env, &mb, " (%d%%)", pct);
	else
		__db_msgbuf_append(env, &mb, " (%d%% %s)", pct, tag);
	__db_msgbuf_flush(env, &mb);
}

/* A member of width size at offset off of a statistics record. */
static uint64_t
__db_stat_member(const void *rec, uint16_t off, uint8_t size)
{
	// Values are copied out with memcpy because rec is only an untyped address plus an offset; a
	// cast pointer would depend on the alignment and the declared type of the member. The result
	// is zero-extended to 64 bits, so a signed member must go through __db_stat_signed before it
	// is printed.
	const uint8_t *p;
	uint64_t v8;
	uint32_t v4;
	uint16_t v2;

	p = (const uint8_t *)rec + off;
	switch (size) {
	case 1:
		return (*p);
	case 2:
		memcpy(&v2, p, sizeof(v2));
		return (v2);
	case 4:
		memcpy(&v4, p, sizeof(v4));
		return (v4);
	// Any size other than 1, 2 or 4 copies 8 bytes, so a row has to describe a member that is
	// really that wide, or the copy runs into whatever follows it.
	default:
		memcpy(&v8, p, sizeof(v8));
		return (v8);
	}
}

/* A member read by __db_stat_member, as the signed value of its width. */
static long
__db_stat_signed(uint64_t v, uint8_t size)
{
	// Narrowing to the member's own width first brings the sign back. A 2-byte -1 arrives here as
	// 65535, and the int16_t cast turns it into -1 again; converting straight to long would print
	// 65535.
	switch (size) {
	case 1:
		return ((int8_t)v);
	case 2:
		return ((int16_t)v);
	case 4:
		return ((int32_t)v);
	default:
		return ((long)(int64_t)v);
	}
}

// Prints the rows without selection: with every bit set in the mask, a row with any condition bit
// passes the test in __db_stat_print_rows_when.
void
__db_stat_print_rows(ENV *env, const void *rec, const DB_STAT_ROW *rows,
    size_t nrows)
{
	__db_stat_print_rows_when(env, rec, rows, nrows, ~0U);
}

// Prints one line per row, in table order, taking each value from rec at the offset the row gives.
// The record must therefore be of the type the row table was built for; nothing here can check
// that.
void
__db_stat_print_rows_when(ENV *env, const void *rec,
    const DB_STAT_ROW *rows, size_t nrows, uint32_t when)
{
	const DB_STAT_ROW *r;
	const char *str;
	DB_LSN lsn;
	uint64_t v, v2;
	size_t i;

	for (i = 0; i < nrows; ++i) {
		r = &rows[i];
		// A row whose when is 0 is printed unconditionally. Otherwise one shared bit is enough: a
		// row with when 6 is printed for a mask of 2 and skipped for a mask of 1.
		if (r->when != 0 && (r->when & when) == 0)
			continue;
		// LSNs and strings are handled before the switch because they are not plain integers: one
		// is a pair of numbers and the other a pointer to be followed. Their empty cases in the
		// switch are never reached and only complete the list of kinds.
		if (r->kind == DB_STAT_LSN) {
			memcpy(&lsn, (const uint8_t *)rec + r->off,
			    sizeof(lsn));
			__db_msg(env, "%lu/%lu\t%s", (unsigned long)lsn.file,
			    (unsigned long)lsn.offset, r->label);
			continue;
		}
		if (r->kind == DB_STAT_STRING) {
			memcpy(&str, (const uint8_t *)rec + r->off,
			    sizeof(str));
			__db_msg(env, "%s\t%s", str == NULL ? "!Set" : str,
			    r->label);
			continue;
		}
		v = __db_stat_member(rec, r->off, r->size);
		// A size2 of 0 means that the row has no second member, and v2 is then 0. Only DB_STAT_MB
		// and DB_STAT_WAITS use v2.
		v2 = r->size2 == 0 ? 0 :
		    __db_stat_member(rec, r->off2, r->size2);
		switch (r->kind) {
		case DB_STAT_DL:
			__db_dl(env, r->label, (unsigned long)v);
			break;
		case DB_STAT_NUM:
			__db_msg(env, "%lu\t%s", (unsigned long)v, r->label);
			break;
		case DB_STAT_INT:
			__db_msg(env, "%ld\t%s", __db_stat_signed(v, r->size),
			    r->label);
			break;
		case DB_STAT_HEX:
			__db_msg(env, "%#lx\t%s", (unsigned long)v, r->label);
			break;
		case DB_STAT_OCT:
			__db_msg(env, "%#o\t%s", (unsigned)v, r->label);
			break;
		case DB_STAT_SIZE:
			// Splits a byte count into gigabytes (bits 30 and up), megabytes (the next 10 bits)
			// and the remaining 20 bits of bytes. For example, 3222274560 becomes 3, 1 and 512 and
			// prints as "3GB 1MB 512B".
			__db_dl_size(env, r->label, (uint32_t)(v >> 30),
			    (uint32_t)((v >> 20) & 1023),
			    (uint32_t)(v & 1048575));
			break;
		case DB_STAT_MB:
			// The first member holds megabytes and the second bytes. Carrying into larger units is
			// left to __db_dl_size.
			__db_dl_size(env, r->label, 0, (uint32_t)v,
			    (uint32_t)v2);
			break;
		case DB_STAT_WAITS:
			// The percentage is the share of the first member in the sum of both: 1 and 3 give
			// 25%. The test for a zero sum avoids a division by zero when neither counter has
			// moved.
			__db_dl_with_percent(env, r->label, (unsigned long)v,
			    v + v2 == 0 ? 0 : (int)(v * 100 / (v + v2)), NULL);
			break;
		case DB_STAT_FILESIZE:
			// Uses the largest unit that divides the size exactly, so no digits are lost: 10485760
			// prints as "10Mb", 10240 as "10Kb" and 1000 as plain "1000". A size of 0 passes the
			// first test and prints as "0Mb".
			if (v % 1048576 == 0)
				__db_msg(env, "%luMb\t%s",
				    (unsigned long)(v / 1048576), r->label);
			else if (v % 1024 == 0)
				__db_msg(env, "%luKb\t%s",
				    (unsigned long)(v / 1024), r->label);
			else
				__db_msg(env, "%lu\t%s", (unsigned long)v,
				    r->label);
			break;
		case DB_STAT_ISSET:
			__db_msg(env, "%sSet\t%s", v == 0 ? "!" : " ",
			    r->label);
			break;
		case DB_STAT_LSN:
		case DB_STAT_STRING:
			break;
		}
	}
}

/* A size given as gigabytes, megabytes and bytes, as "1GB 3MB 4KB 12B". */
void
__db_dl_size(ENV *env, const char *msg, uint32_t gbytes, uint32_t mbytes,
    uint32_t bytes)
{
	DB_MSG_BUFFER mb;
	const char *sep;

	// Carries any excess upward, so callers may pass bytes of 1048576 or more and megabytes of
	// 1024 or more. 5,300,000 bytes become 5 megabytes and 57120 bytes, and are printed as "5MB
	// 55KB 800B".
	while (bytes >= 1048576) {
		++mbytes;
		bytes -= 1048576;
	}
	while (mbytes >= 1024) {
		++gbytes;
		mbytes -= 1024;
	}

	DB_MSGBUF_INIT(&mb);
	// Units with a zero value are left out below, so a size of zero needs its own branch or the
	// line would carry no number at all.
	if (gbytes == 0 && mbytes == 0 && bytes == 0)
		__db_msgbuf_append(env, &mb, "0");
	else {
		// Stays empty until a unit has been written, so the blank appears only between units,
		// whichever of them comes first.
		sep = "";
		if (gbytes > 0) {
			__db_msgbuf_append(env, &mb, "%luGB",
			    (unsigned long)gbytes);
			sep = " ";
		}
		if (mbytes > 0) {
			__db_msgbuf_append(env, &mb, "%s%luMB", sep,
			    (unsigned long)mbytes);
			sep = " ";
		}
		if (bytes >= 1024) {
			__db_msgbuf_append(env, &mb, "%s%luKB", sep,
			    (unsigned long)(bytes / 1024));
			bytes %= 1024;
			sep = " ";
		}
		if (bytes > 0)
			__db_msgbuf_append(env, &mb, "%s%luB", sep,
			    (unsigned long)bytes);
	}
	__db_msgbuf_append(env, &mb, "\t%s", msg);
	__db_msgbuf_flush(env, &mb);
}

/* A 20-byte file id as blank-separated hex bytes, then the suffix. */
void
__db_fileid_print(ENV *env, const uint8_t *fileid, const char *suffix)
{
	DB_MSG_BUFFER mb;
	int i;

	// Without an id the line is just "!Set" and the label "ID"; the suffix is not printed in that
	// case.
	if (fileid == NULL) {
		STAT_ISSET("ID", fileid);
		return;
	}
	DB_MSGBUF_INIT(&mb);
	// Bytes are not padded, so 0x0a prints as "a". The blanks are what keeps neighbouring bytes
	// apart.
	for (i = 0; i < DB_FILE_ID_LEN; ++i)
		__db_msgbuf_append(env, &mb, i == 0 ? "%x" : " %x",
		    (unsigned)fileid[i]);
	if (suffix != NULL)
		__db_msgbuf_append(env, &mb, "%s", suffix);
	__db_msgbuf_flush(env, &mb);
}

#define	FHR(kind, m, label)	DB_STAT_ROW_OF(kind, DB_FH, m, label)
static const DB_STAT_ROW __db_fh_rows[] = {
	FHR(INT, ref, "file-handle.reference count"),
	FHR(INT, fd, "file-handle.file descriptor"),
	FHR(NUM, pgno, "file-handle.page number"),
	FHR(NUM, pgsize, "file-handle.page size"),
	FHR(NUM, offset, "file-handle.page offset"),
	FHR(NUM, seek_count, "file-handle.seek count"),
	FHR(NUM, read_count, "file-handle.read count"),
	FHR(NUM, write_count, "file-handle.write count"),
};
#undef	FHR

// The tag appears only when fh is NULL, as the label of the "!Set" line; for a real handle the
// labels are fixed. __env_print_fh passes NULL as the tag because its loop never hands over a NULL
// handle.
void
__db_fh_print(ENV *env, const char *tag, DB_FH *fh, uint32_t flags)
{
	if (fh == NULL) {
		STAT_ISSET(tag == NULL ? "" : tag, fh);
		return;
	}
	STAT_STRING("file-handle.file name", fh->name);
	__mutex_print_one(env, "file-handle.mutex", fh->mtx_fh, flags);
	__db_stat_print_rows(env, fh, __db_fh_rows,
	    DB_STAT_NROWS(__db_fh_rows));
	__db_print_flags(env, NULL, fh->flags, fn_fh_flags, NULL,
	    "\tfile-handle.flags");
}

// The name only labels the heading. The addresses printed are those of this process's mapping and
// are meaningful only within it.
void
__env_reginfo_print(ENV *env, REGINFO *infop, const char *name,
    uint32_t flags)
{
	__db_msg(env, "%s", DB_STAT_SEPARATOR);
	__db_msg(env, "%s REGINFO information:", name);
	STAT_STRING("Region type", __env_region_type_name(infop->type));
	STAT_ULONG("Region ID", infop->id);
	STAT_STRING("Region name", infop->name);
	STAT_HEX("Region address", (uintptr_t)infop->addr);
	STAT_HEX("Region primary address", (uintptr_t)infop->primary);
	STAT_ULONG("Region maximum allocation", infop->max_alloc);
	STAT_ULONG("Region allocated", infop->allocated);
	__env_region_alloc_stats_print(infop, flags);
	__db_print_flags(env, NULL, infop->flags, fn_region_flags, NULL,
	    "\tRegion flags");
}

/* A time value, or "!Set" for 0. */
static void
__env_print_time(ENV *env, const char *msg, int64_t t)
{
	// A ctime string takes 26 bytes: 24 characters, a newline and the terminating NUL. The "%.24s"
	// below cuts off the newline, which would otherwise split the message before its label.
	char buf[26];
	time_t tt;

	if (t == 0) {
		__db_msg(env, "!Set\t%s", msg);
		return;
	}
	tt = (time_t)t;
	__db_msg(env, "%.24s\t%s", __os_ctime(&tt, buf), msg);
}

/* The DB_ENV handle's settings, in printing order, around its lists. */
#define	DER(kind, m, label)	DB_STAT_ROW_OF(kind, DB_ENV, m, label)
static const DB_STAT_ROW __env_dbenv_call_rows[] = {
	DER(ISSET, errcall, "Errcall"),
	DER(ISSET, errfile, "Errfile"),
	DER(STRING, errpfx, "Errpfx"),
	DER(ISSET, msgfile, "Msgfile"),
	DER(ISSET, msgcall, "Msgcall"),
	DER(ISSET, app_dispatch, "AppDispatch"),
	DER(ISSET, event_notify, "Event"),
	DER(ISSET, feedback, "Feedback"),
	DER(ISSET, app_free, "Free"),
	DER(ISSET, paniccall, "Panic"),
	DER(ISSET, app_malloc, "Malloc"),
	DER(ISSET, app_realloc, "Realloc"),
	DER(ISSET, is_alive, "IsAlive"),
	DER(ISSET, thread_id, "ThreadId"),
	DER(ISSET, thread_id_string, "ThreadIdString"),
	DER(STRING, log_dir, "Log dir"),
	DER(STRING, tmp_dir, "Tmp dir"),
};
// The password row is of kind ISSET, so the dump tells whether one is configured but not what it
// is. Keep that kind if the row is ever changed.
static const DB_STAT_ROW __env_dbenv_private_rows[] = {
	DER(STRING, intermediate_dir_mode, "Intermediate directory mode"),
	DER(INT, shm_key, "Shared memory key"),
	DER(ISSET, passwd, "Password"),
	DER(ISSET, rpc_client, "RPC client"),
	DER(NUM, rpc_client_id, "RPC client ID"),
	DER(ISSET, app_private, "App private"),
	DER(ISSET, api1_internal, "Api1 internal"),
	DER(ISSET, api2_internal, "Api2 internal"),
};
static const DB_STAT_ROW __env_dbenv_size_rows[] = {
	DER(NUM, mutex_align, "Mutex align"),
	DER(NUM, mutex_cnt, "Mutex cnt"),
	DER(NUM, mutex_inc, "Mutex inc"),
	DER(NUM, mutex_tas_spins, "Mutex tas spins"),
	DER(ISSET, lk_conflicts, "Lock conflicts"),
	DER(INT, lk_modes, "Lock modes"),
	DER(NUM, lk_detect, "Lock detect"),
	DER(NUM, lk_max_locks, "Lock max"),
	DER(NUM, lk_max_lockers, "Lock max lockers"),
	DER(NUM, lk_max_objects, "Lock max objects"),
	DER(NUM, lk_partitions, "Lock partitions"),
	DER(NUM, lk_timeout, "Lock timeout"),
	DER(NUM, lg_bsize, "Log bsize"),
	DER(OCT, lg_filemode, "Log file mode"),
	DER(NUM, lg_regionmax, "Log region max"),
	DER(NUM, lg_max, "Log size"),
	DER(NUM, cache_gbytes, "Cache GB"),
	DER(NUM, cache_bytes, "Cache B"),
	DER(NUM, cache_max_gbytes, "Cache max GB"),
	DER(NUM, cache_max_bytes, "Cache max B"),
	DER(NUM, mp_mmapsize, "Cache mmap size"),
	DER(NUM, mp_max_openfd, "Cache max open fd"),
	DER(NUM, mp_max_write, "Cache max write"),
	DER(NUM, cache_count, "Cache number"),
	DER(NUM, mp_max_write_sleep, "Cache max write sleep"),
	DER(NUM, tx_max, "Txn max"),
	DER(NUM, tx_timestamp, "Txn timestamp"),
	DER(NUM, txn_timeout, "Txn timeout"),
	DER(NUM, thread_count, "Thread count"),
	DER(ISSET, registry, "Registry"),
	DER(NUM, registry_off, "Registry offset"),
};
#undef	DER

static void
__env_print_dbenv_all(ENV *env, uint32_t flags)
{
	DB_ENV *dbenv;
	DB_MSG_BUFFER mb;
	int i;

	dbenv = env->dbenv;
	__db_msg(env, "%s", DB_STAT_SEPARATOR);
	STAT_HEX("ENV", (uintptr_t)dbenv->env);
	__mutex_print_one(env, "DB_ENV handle mutex", dbenv->mtx_db_env, flags);
	__db_stat_print_rows(env, dbenv, __env_dbenv_call_rows,
	    DB_STAT_NROWS(__env_dbenv_call_rows));
	if (dbenv->data_dir_count == 0)
		STAT_ISSET("Data dir", dbenv->data_dirs);
	else {
		DB_MSGBUF_INIT(&mb);
		for (i = 0; i < dbenv->data_dir_count; ++i)
			__db_msgbuf_append(env, &mb, "%s\tData dir",
			    dbenv->data_dirs[i]);
		__db_msgbuf_flush(env, &mb);
	}
	__db_stat_print_rows(env, dbenv, __env_dbenv_private_rows,
	    DB_STAT_NROWS(__env_dbenv_private_rows));
	__db_print_flags(env, NULL, dbenv->verbose, fn_verbose, NULL,
	    "\tVerbose flags");
	__db_stat_print_rows(env, dbenv, __env_dbenv_size_rows,
	    DB_STAT_NROWS(__env_dbenv_size_rows));
	__db_print_flags(env, NULL, dbenv->flags, fn_dbenv_flags, NULL,
	    "\tPublic environment flags");
}

/* The ENV handle's state, in printing order, around its mutexes. */
#define	ER(kind, m, label)	DB_STAT_ROW_OF(kind, ENV, m, label)
// Both "Number of recovery table slots" rows carry the same label, so a reader can tell them apart
// only by position: each has to follow directly after the table it belongs to.
static const DB_STAT_ROW __env_env_table_rows[] = {
	ER(OCT, db_mode, "Mode"),
	ER(NUM, pid_cache, "Pid cache"),
	ER(ISSET, lockfhp, "Lockfhp"),
	ER(ISSET, env_locker, "Locker"),
	ER(ISSET, recover_table[0].dtab, "Internal recovery table"),
	ER(NUM, recover_table[0].dtab_size, "Number of recovery table slots"),
	ER(ISSET, recover_table[1].dtab, "External recovery table"),
	ER(NUM, recover_table[1].dtab_size, "Number of recovery table slots"),
	ER(NUM, thr_nbucket, "Thread hash buckets"),
	ER(ISSET, thr_hashtab, "Thread hash table"),
	ER(NUM, mutex_iq_next, "Mutex initial count"),
	ER(NUM, mutex_iq_max, "Mutex initial max"),
};
static const DB_STAT_ROW __env_env_handle_rows[] = {
	ER(ISSET, crypto_handle, "Crypto handle"),
	ER(ISSET, lk_handle, "Lock handle"),
	ER(ISSET, lg_handle, "Log handle"),
	ER(ISSET, mp_handle, "Cache handle"),
	ER(ISSET, mutex_handle, "Mutex handle"),
	ER(ISSET, rep_handle, "Replication handle"),
	ER(ISSET, tx_handle, "Txn handle"),
	ER(ISSET, dbt_usercopy, "User copy"),
	ER(INT, test_abort, "Test abort"),
	ER(INT, test_check, "Test check"),
	ER(INT, test_copy, "Test copy"),
};
#undef	ER

static void
__env_print_env_all(ENV *env, uint32_t flags)
{
	REGENV *renv;
	REGION *rp;
	uint32_t i;

	__db_msg(env, "%s", DB_STAT_SEPARATOR);
	STAT_HEX("DB_ENV", (uintptr_t)env->dbenv);
	__mutex_print_one(env, "ENV handle mutex", env->mtx_env, flags);
	STAT_STRING("Home", env->db_home);
	__db_print_flags(env, NULL, env->open_flags, fn_open_flags, NULL,
	    "\tOpen flags");
	__db_stat_print_rows(env, env, __env_env_table_rows,
	    DB_STAT_NROWS(__env_env_table_rows));
	__mutex_print_one(env, "ENV list of DB handles mutex",
	    env->mtx_dblist, flags);
	STAT_LONG("DB reference count", env->db_ref);
	__mutex_print_one(env, "MT mutex", env->mtx_mt, flags);
	__db_stat_print_rows(env, env, __env_env_handle_rows,
	    DB_STAT_NROWS(__env_env_handle_rows));
	__db_print_flags(env, NULL, env->flags, fn_env_flags, NULL,
	    "\tPrivate environment flags");

	__env_reginfo_print(env, env->reginfo, "Primary", flags);
	__db_msg(env, "%s", DB_STAT_SEPARATOR);
	__db_msg(env, "Per region database environment information:");
	// The region table is reached through an offset kept in the REGENV, and R_ADDR turns that into
	// an address in this process's mapping. The environment must be open by now, since
	// env->reginfo is followed without a check.
	renv = (REGENV *)env->reginfo->primary;
	rp = (REGION *)R_ADDR(env->reginfo, renv->region_off);
	for (i = 0; i < renv->region_cnt; ++i, ++rp) {
		// An id of 0 marks an unused slot. The count is of slots, not of live regions, so the scan
		// has to go on past a gap, and rp is advanced in the loop header so that continue moves it
		// too.
		if (rp->id == 0)
			continue;
		__db_msg(env, "%s Region:", __env_region_type_name(rp->type));
		STAT_LONG("Region ID", rp->id);
		STAT_LONG("Segment ID", rp->segid);
		__db_dl_size(env, "Size", 0, 0, (uint32_t)rp->size);
	}
	__db_print_flags(env, NULL, renv->init_flags, fn_init_flags, NULL,
	    "\tInitialization flags");
	STAT_ULONG("Region slots", renv->region_cnt);
	__db_print_flags(env, NULL, renv->flags, fn_regenv_flags, NULL,
	    "\tReplication flags");
	__env_print_time(env, "Operation timestamp", renv->op_timestamp);
	__env_print_time(env, "Replication timestamp", renv->rep_timestamp);
}

/* The page numbers a thread has pinned, one line each. */
static void
__env_print_pins(ENV *env, DB_THREAD_INFO *ip)
{
	DB_MPOOL *dbmp;
	PIN_RECORD *list;
	REGINFO *infop;
	BH *bhp;
	uint16_t i;

	// Checks everything that is followed below: the cache handle supplies the region list, and the
	// pin array must lie wholly inside the primary region. Its length is computed in 64 bits so
	// the product is not cut short before it is compared.
	if ((dbmp = env->mp_handle) == NULL || ip->dbth_pincount == 0 ||
	    !__env_roff_valid(env->reginfo, ip->dbth_pinoff,
	    (uint64_t)ip->dbth_pinslots * sizeof(PIN_RECORD)))
		return;
	list = (PIN_RECORD *)R_ADDR(env->reginfo, ip->dbth_pinoff);
	// Goes through all slots and not just the first dbth_pincount, because used entries may have
	// empty ones between them.
	for (i = 0; i < ip->dbth_pinslots; ++i) {
		// An offset of 0 marks an empty slot. The region index is tested for being negative before
		// the cast, and must then be below max_nreg to index the reginfo array.
		if (list[i].pr_buffer == 0 || list[i].pr_region < 0 ||
		    (uint32_t)list[i].pr_region >= dbmp->max_nreg)
			continue;
		infop = &dbmp->reginfo[list[i].pr_region];
		// The cache region has to be in use, and the whole buffer header has to fit inside it,
		// before the page number is read. Records are read without a lock and may change during
		// the walk.
		if (infop->id == 0 ||
		    !__env_roff_valid(infop, list[i].pr_buffer, sizeof(BH)))
			continue;
		bhp = (BH *)R_ADDR(infop, list[i].pr_buffer);
		__db_msg(env, "\t\tpins: %lu", (unsigned long)bhp->pgno);
	}
}

// Call this only when env->thr_hashtab is set and renv->thread_off is not 0, as __env_print_stats
// does; both are used here without another check.
static void
__env_print_threads(ENV *env)
{
	DB_ENV *dbenv;
	DB_THREAD_TABLE *tab;
	DB_THREAD_INFO *ip;
	REGENV *renv;
	uint32_t i;
	int64_t off;
	char buf[128];

	dbenv = env->dbenv;
	renv = (REGENV *)env->reginfo->primary;
	tab = (DB_THREAD_TABLE *)R_ADDR(env->reginfo, renv->thread_off);
	__db_msg(env, "%s", DB_STAT_SEPARATOR);
	__db_msg(env, "Thread tracking information");
	STAT_ULONG("Thread blocks allocated", tab->tt_count);
	STAT_ULONG("Thread allocation threshold", tab->tt_max);
	STAT_ULONG("Thread hash buckets", tab->tt_nbuckets);
	__db_msg(env, "Thread status blocks:");
	// Chain links are self-relative: a bucket's first counts from the bucket itself, and an
	// entry's next from that entry, with -1 ending the chain. An entry at 0x1000 with next 0x80
	// leads to 0x1080. The acquire load keeps the reads of the entry from being moved ahead of the
	// read of the chain head.
	for (i = 0; i < env->thr_nbucket; ++i)
		for (off = __atomic_load_n(&env->thr_hashtab[i].first,
		    __ATOMIC_ACQUIRE),
		    ip = off == -1 ? NULL : (DB_THREAD_INFO *)
		    ((uint8_t *)&env->thr_hashtab[i] + off);
		    ip != NULL;
		    ip = ip->dbth_chain.next == -1 ? NULL : (DB_THREAD_INFO *)
		    ((uint8_t *)ip + ip->dbth_chain.next)) {
			// Free slots stay linked in the chain, so they are passed over here and do not end the
			// walk.
			if (ip->dbth_state == THREAD_SLOT_FREE)
				continue;
			__db_msg(env, "\tprocess/thread %s: %s",
			    dbenv->thread_id_string(dbenv, ip->dbth_procid,
			    ip->dbth_threadid, buf),
			    __env_thread_state_name((uint32_t)ip->dbth_state));
			__env_print_pins(env, ip);
		}
}

static int
__env_print_fh(ENV *env, uint32_t flags)
{
	DB_FH *fhp;

	// This look at the list is made without the mutex and only avoids a heading with nothing under
	// it. If the list empties before the lock is taken, the heading stands alone and the loop does
	// nothing.
	if (env->fdlist.first == NULL)
		return (0);
	__db_msg(env, "%s", DB_STAT_SEPARATOR);
	__db_msg(env, "Environment file handle information");
	// The mutex is held for the whole walk, so handles must not be unlinked by others without
	// taking it. There is no return between the lock and the unlock; one added there would have to
	// release the mutex first.
	if (MUTEX_LOCK(env, env->mtx_env) != 0)
		return (DB_RUNRECOVERY);
	for (fhp = env->fdlist.first; fhp != NULL; fhp = fhp->fh_next)
		__db_fh_print(env, NULL, fhp, flags);
	if (MUTEX_UNLOCK(env, env->mtx_env) != 0)
		return (DB_RUNRECOVERY);
	return (0);
}

// Prints the general lines for any flags, then the two handle dumps for DB_STAT_EVERYTHING, then
// threads and file handles, and last the subsystems for DB_STAT_SUBSYSTEMS. The first error ends
// the dump, but lines already sent through __db_msg stay out.
static int
__env_print_stats(ENV *env, uint32_t flags)
{
	REGENV *renv;
	time_t now;
	size_t i;
	int ret;
	char buf[26];

	renv = (REGENV *)env->reginfo->primary;
	(void)time(&now);
	__db_msg(env, "%.24s\tLocal time", __os_ctime(&now, buf));

	if (LF_ISSET(DB_STAT_EVERYTHING)) {
		__db_msg(env, "%s", DB_STAT_SEPARATOR);
		__db_msg(env, "Default database environment information:");
	}
	STAT_HEX("Magic number", renv->magic);
	STAT_LONG("Panic value", renv->panic);
	__db_msg(env, "%d.%d.%d\tEnvironment version", (int)renv->majver,
	    (int)renv->minver, (int)renv->patchver);
	for (i = 0; i < sizeof(format_versions) / sizeof(format_versions[0]);
	    ++i)
		STAT_LONG(format_versions[i].name, format_versions[i].version);
	__env_print_time(env, "Creation time", renv->timestamp);
	STAT_HEX("Environment ID", renv->envid);
	__mutex_print_one(env,
	    "Primary region allocation and reference count mutex",
	    renv->mtx_regenv, flags);
	STAT_LONG("References", renv->refcnt);

	if (LF_ISSET(DB_STAT_EVERYTHING)) {
		__env_print_dbenv_all(env, flags);
		__env_print_env_all(env, flags);
	}
	if (env->thr_hashtab != NULL && renv->thread_off != 0)
		__env_print_threads(env);
	if ((ret = __env_print_fh(env, flags)) != 0)
		return (ret);

	if (!LF_ISSET(DB_STAT_SUBSYSTEMS))
		return (0);
// Relies on the local env and ret and returns from the enclosing function, so a failing printer
// keeps the later subsystems from being printed. A subsystem whose condition is false gets no
// separator either.
#define	SUBSYSTEM_OR_RETURN(cond, call) do {				\
	if (cond) {							\
		__db_msg(env, "%s", DB_STAT_SEPARATOR);			\
		if ((ret = (call)) != 0)				\
			return (ret);					\
	}								\
} while (0)
	// The log handle governs two printers, the log's own and the one for __dbreg, each with its
	// own separator.
	SUBSYSTEM_OR_RETURN(env->lg_handle != NULL,
	    __log_print_stats(env, flags));
	SUBSYSTEM_OR_RETURN(env->lg_handle != NULL,
	    __dbreg_print_stats(env, flags));
	SUBSYSTEM_OR_RETURN(env->lk_handle != NULL,
	    __lock_print_stats(env, flags));
	SUBSYSTEM_OR_RETURN(env->mp_handle != NULL,
	    __memp_print_stats(env, flags));
	SUBSYSTEM_OR_RETURN(__rep_is_replicated(env),
	    __rep_stat_print(env, flags));
	SUBSYSTEM_OR_RETURN(env->tx_handle != NULL,
	    __txn_print_stats(env, flags));
	SUBSYSTEM_OR_RETURN(env->mutex_handle != NULL,
	    __mutex_stat_print_dispatch(env, flags));
#undef	SUBSYSTEM_OR_RETURN
	return (0);
}

/*
 * __env_stat_print_entry --
 *	DB_ENV->stat_print.
 */
int
__env_stat_print_entry(DB_ENV *dbenv, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int rep;

	env = dbenv->env;
	// This comes first because the printing code follows env->reginfo, which an environment that
	// is not open cannot supply.
	DB_RET(__env_illegal_before_open(env, "DB_ENV->stat_print"));
	DB_RET(__env_stat_enter(env, "DB_ENV->stat_print", flags,
	    DB_STAT_RESET | DB_STAT_SUBSYSTEMS | DB_STAT_EVERYTHING, 1, &ip,
	    &rep));
	// The argument is evaluated before the call, so the whole dump runs while the environment is
	// still entered. Its result is then passed through __env_stat_leave, which does the cleanup on
	// success and on failure alike.
	return (__env_stat_leave(env, ip, rep, __env_print_stats(env, flags)));
}

// Pairs with __env_stat_leave: after a return of 0 the caller must hand back the ip and rep it
// received here, exactly once. After an error there is nothing to leave. Flags are checked before
// anything is entered, so a rejected call needs no undoing.
int
__env_stat_enter(ENV *env, const char *name, uint32_t flags,
    uint32_t allowed, int rep_api, DB_THREAD_INFO **ipp, int *repp)
{
	int ret;

	*ipp = NULL;
	*repp = 0;
	DB_RET(__db_flags_check(env, name, flags, allowed));
	DB_RET(__env_enter(env, ipp));
	if (rep_api && __rep_is_replicated(env)) {
		if ((ret = __rep_api_enter_env(env, 0)) != 0) {
			// The environment was already entered above, and the caller will not call
			// __env_stat_leave after an error, so the entry has to be undone here.
			ENV_LEAVE(env, *ipp);
			return (ret);
		}
		*repp = 1;
	}
	return (0);
}

int
__env_stat_leave(ENV *env, DB_THREAD_INFO *ip, int rep, int ret)
{
	// Leaves in the reverse order of entering, and only touches replication if __env_stat_enter
	// reported that it was entered. The caller's ret comes in so that cleanup and result can be
	// returned in one statement.
	if (rep)
		DB_TRET(__rep_api_leave(env));
	ENV_LEAVE(env, ip);
	return (ret);
}

// Shared choice between a subsystem's summary and its detailed output. A NULL handle means there
// is nothing to print and counts as success.
int
__env_stat_print_parts(ENV *env, const void *handle, uint32_t flags,
    int (*summary)(ENV *, uint32_t), int (*all)(ENV *, uint32_t))
{
	uint32_t details;

	if (handle == NULL)
		return (0);
	// DB_STAT_RESET and DB_STAT_SUBSYSTEMS do not ask for details, so they are masked out before
	// the choice. With no other bit only summary runs; with DB_STAT_EVERYTHING summary runs and
	// then all; with any other detail bit only all runs. Both callbacks still get the full flags.
	details = flags & ~(uint32_t)(DB_STAT_RESET | DB_STAT_SUBSYSTEMS);
	if (details == 0 || LF_ISSET(DB_STAT_EVERYTHING)) {
		DB_RET(summary(env, flags));
		if (details == 0)
			return (0);
	}
	return (all(env, flags));
}
