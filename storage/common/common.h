/*
 * common/common.h --
 *	Macros and declarations that every part of the storage engine uses:
 *	flag-word tests, error and message reporting (common/db_err.cpp), the
 *	panic state and its entry check, the growable message buffer, the
 *	misuse printers (all common/db_err.cpp, with the error-code list in
 *	common/db_errors.h), and the small shared helpers: numeric arguments
 *	(common/db_getlong.cpp), id spaces (common/db_idspace.cpp), hash-table
 *	sizing, logarithms and the FNV hash (common/db_shash.cpp) and
 *	user-copy items (common/dbt.cpp).
 *
 *	Files: db_err.cpp, db_errors.h, db_getlong.cpp, db_idspace.cpp,
 *	db_shash.cpp and dbt.cpp (above), db_compint.cpp (the compressed
 *	integer), db_txn_arg.cpp (whether a transaction may be used with a
 *	handle); common_int.h holds what single files declare for each other.
 *
 *	Included through kdb_int.h, after os/os.h and before the other
 *	subsystem headers; ENV is the forward typedef made there.
 */
#ifndef KDB_COMMON_COMMON_H
#define KDB_COMMON_COMMON_H

#include <stdarg.h>
#include <stdint.h>
#include <stddef.h>

/*
 * Handle names of the public interface.  Repeating a typedef of the same
 * struct is allowed, so these agree with the public header whichever is
 * seen first.
 */
typedef struct __db_env DB_ENV;

/*
 * Flag-word tests.  F_* act on the "flags" field of a structure pointer,
 * FLD_* on any flag word, LF_* on a local variable named "flags".
 */
#define F_ISSET(p, f)		((p)->flags & (f))
#define F_SET(p, f)		((p)->flags |= (f))
#define F_CLR(p, f)		((p)->flags &= ~(f))
#define FLD_ISSET(fld, f)	((fld) & (f))
#define FLD_SET(fld, f)		((fld) |= (f))
#define FLD_CLR(fld, f)		((fld) &= ~(f))
#define LF_ISSET(f)		((flags) & (f))
#define LF_SET(f)		((flags) |= (f))
#define LF_CLR(f)		((flags) &= ~(f))

/* Length of the lines that the callback paths format. */
#define DB_ERROR_LINE_LEN	2048

/* Room for the text of a process and thread id (thread_id_string). */
#define DB_THREADID_STRLEN	128

/*
 * The kind of text appended to an error line: none (__db_errx), the
 * engine's own text for the code (__db_err) or the operating system's
 * text for a system error number (__db_err_system).
 */
typedef enum {
	DB_ERROR_NOT_SET = 0,
	DB_ERROR_SET = 1,
	DB_ERROR_SYSTEM = 2
} db_error_set_t;

/*
 * DB_MSG_BUFFER --
 *	A growable line buffer for printers that build one output line from
 *	several pieces.  Owned by the printer that builds the line; never
 *	shared between threads.
 *
 *	start		the text, from __os_realloc; NULL while nothing
 *			was appended.
 *	end		the text's terminating NUL, where the next append
 *			goes.
 *	capacity	bytes allocated at start.
 *
 *	An empty buffer has all three fields zero; once anything was appended
 *	the text is NUL-terminated.
 */
typedef struct __db_msgbuf {
	char *start;
	char *end;
	size_t capacity;
} DB_MSG_BUFFER;

#define DB_MSGBUF_INIT(a) do {						\
	(a)->start = (a)->end = NULL;					\
	(a)->capacity = 0;						\
} while (0)

/* Emit a built line through __db_msg and empty the buffer. */
#define DB_MSGBUF_FLUSH(env, a)	__db_msgbuf_flush(env, a)

/*
 * The error kit.  Every internal function returns an int code, 0 for
 * success, and has at most one cleanup path:
 *
 *	DB_RET(call)	return the call's error at once (nothing to undo);
 *	DB_ERR(call)	store the call's error in the function's "ret" and
 *			jump to its "err:" label, which releases what is held;
 *	DB_TRET(call)	run a cleanup call and keep the first error: "ret"
 *			takes the call's error only while it is still 0.
 *
 * A function using DB_ERR declares "int ret" and ends with
 * "err: ...cleanup... return (ret);"; cleanup calls there use DB_TRET.
 */
#define DB_RET(a) do {							\
	int __db_ret;							\
	if ((__db_ret = (a)) != 0)					\
		return (__db_ret);					\
} while (0)
#define DB_ERR(a) do {							\
	if ((ret = (a)) != 0)						\
		goto err;						\
} while (0)
#define DB_TRET(a) do {							\
	int __db_tret;							\
	if ((__db_tret = (a)) != 0 && ret == 0)				\
		ret = __db_tret;					\
} while (0)

/*
 * DB_ASSERT --
 *	Internal consistency check.  Valid input never fails one: input from
 *	files, log records and callers is checked and gives an error code.
 */
#define DB_ASSERT(env, e)						\
	((e) ? (void)0 : __db_assert(env, #e, __FILE__, __LINE__))

/*
 * DB_DEBUG_ASSERT --
 *	A check too costly for the paths it guards, such as that the caller
 *	holds a mutex (MUTEX_IS_OWNED): made in debug builds only; a release
 *	build (NDEBUG) compiles the expression but never runs it.
 */
#ifdef NDEBUG
#define DB_DEBUG_ASSERT(env, e)	((void)(env), (void)sizeof(!(e)))
#else
#define DB_DEBUG_ASSERT(env, e)	DB_ASSERT(env, e)
#endif

/*
 * Entry panic check of the public operations: a panicked environment
 * refuses every operation with DB_RUNRECOVERY, unless the handle was
 * given DB_NOPANIC.  __env_panic_check returns 0 or the refusal's code.
 */
#define PANIC_ISSET(env)	__env_panic_isset(env)

#if defined(__GNUC__)
#define DB_PRINTFLIKE(fmt, first) __attribute__((format(printf, fmt, first)))
#define DB_NORETURN __attribute__((noreturn))
#else
#define DB_PRINTFLIKE(fmt, first)
#define DB_NORETURN
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes and their texts (common/db_err.cpp). */
const char *db_strerror(int error);

/* Error and message reporting (common/db_err.cpp). */
void __db_err(const ENV *env, int error, const char *fmt, ...)
    DB_PRINTFLIKE(3, 4);
void __db_errx(const ENV *env, const char *fmt, ...) DB_PRINTFLIKE(2, 3);
void __db_err_system(const ENV *env, int error, const char *fmt, ...)
    DB_PRINTFLIKE(3, 4);
void __db_err_to_callback(const DB_ENV *dbenv, db_error_set_t error_set,
    int error, const char *fmt, va_list ap);
void __db_err_to_file(const DB_ENV *dbenv, db_error_set_t error_set,
    int error, const char *fmt, va_list ap);
void __db_msg(const ENV *env, const char *fmt, ...) DB_PRINTFLIKE(2, 3);
void __db_msgbuf_append(const ENV *env, DB_MSG_BUFFER *mb,
    const char *fmt, ...) DB_PRINTFLIKE(3, 4);
void __db_msgbuf_flush(const ENV *env, DB_MSG_BUFFER *mb);
void __db_assert(const ENV *env, const char *e, const char *file, int line)
    DB_NORETURN;

/* The panic state (common/db_err.cpp). */
int __env_panic(ENV *env, int error);
int __env_panic_report(ENV *env);
/* __env_panic_isset and __env_panic_check are inline (env/env.h). */

/* Argument and state error printers (common/db_err.cpp). */
int __db_flags_check(const ENV *env, const char *name, uint32_t flags,
    uint32_t allowed);
int __db_flags_conflict_check(const ENV *env, const char *name,
    uint32_t flags, uint32_t flag1, uint32_t flag2);
int __db_flags_error(const ENV *env, const char *name, int iscombo);
int __db_locking_required_error(const ENV *env, const char *name);
int __db_page_format_error(ENV *env, uint32_t pgno);
int __db_no_txn_env_error(const ENV *env);
/* The transaction argument of a database operation (db_txn_arg.cpp). */
int __db_txn_arg_check(DB *dbp, DB_TXN *txn,
    struct __db_locker *assoc_locker, int read_op);
int __db_record_too_long_error(const ENV *env, uint32_t len,
    uint32_t max_len);
int __db_replace_length_error(const ENV *env, uint32_t new_len,
    uint32_t old_len);
int __db_lsn_sequence_error(const ENV *env, const DB_LSN *lsn,
    const DB_LSN *prev_lsn);
int __db_readonly_error(const ENV *env, const char *name);
int __db_thread_failed_error(const ENV *env, const char *msg, int pid,
    uint32_t tid);
int __db_flag_unexpected(const ENV *env, const char *name, uint32_t flag)
    DB_NORETURN;
int __db_type_unexpected(const ENV *env, const char *name, DBTYPE type)
    DB_NORETURN;
int __db_path_unexpected(const ENV *env, const char *name) DB_NORETURN;

/* Numeric option arguments (common/db_getlong.cpp). */
int __db_getlong(DB_ENV *dbenv, const char *progname, const char *p,
    long min, long max, long *storep);
int __db_getulong(DB_ENV *dbenv, const char *progname, const char *p,
    unsigned long min, unsigned long max, unsigned long *storep);

/* Id spaces (common/db_idspace.cpp), logarithms and hash-table sizes
 * (common/db_shash.cpp). */
void __db_id_gap_find(uint32_t *inuse, uint32_t n, uint32_t *minp,
    uint32_t *maxp);
uint32_t __db_ceil_log2(uint32_t n);
uint32_t __db_prime_table_size(uint32_t n_buckets);
/* The FNV hash of region tables and hash databases' default. */
uint32_t __ham_func5(DB *dbp, const void *key, uint32_t len);

/*
 * A shared list head as kept in shared regions: the region offset of the
 * first element (-1 when empty) and of the last link (0 when empty).
 */
typedef struct __db_shlist_head {
	int64_t stqh_first;
	int64_t stqh_last;
} DB_SHLIST_HEAD;

void __db_shash_buckets_init(DB_SHLIST_HEAD *heads, uint32_t n);

/* Items whose bytes the application supplies (common/dbt.cpp). */
int __dbt_usercopy(ENV *env, DBT *dbt);
void __dbt_userfree(ENV *env, DBT *key, DBT *pkey, DBT *data);

#ifdef __cplusplus
}
#endif

#endif /* !KDB_COMMON_COMMON_H */
