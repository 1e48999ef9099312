/*
 * common/db_err.cpp --
 *	Error codes and their texts, error and message output to the
 *	application's channels, the growable message buffer, the assertion
 *	report, the environment's panic state and the small printers that
 *	report one kind of misuse each.
 *
 *	Output channels are fields of the DB_ENV: errcall/errfile/errpfx for
 *	errors, msgcall/msgfile for messages, paniccall and event_notify for
 *	the panic.  An error goes to the callback when one is set, and to the
 *	stream when one is set, or to standard error while the application
 *	has configured no error output at all (ENV_NO_OUTPUT_SET).
 *
 *	The panic value lives in the primary region's header (REGENV panic),
 *	so every process attached to the environment sees it at its next
 *	public call.  It is a plain 32-bit store: a thread that read it just
 *	before another thread set it finishes its current operation.
 */
#include "kdb_int.h"
#include "common/common_int.h"
#include "common/db_errors.h"

namespace {

/* The engine's texts, indexed by code - DB_ERROR_FIRST. */
const char *const error_texts[] = {
#define DB_ERROR_TEXT(name, desc) #name ": " desc,
	DB_ERROR_LIST(DB_ERROR_TEXT)
#undef DB_ERROR_TEXT
};

constexpr int error_count = DB_ERROR_LAST - DB_ERROR_FIRST + 1;
static_assert(sizeof(error_texts) / sizeof(error_texts[0]) == error_count,
    "the error list and the public codes disagree in number");

/* Each code's position in the list must be its distance from the first. */
constexpr int error_codes[] = {
#define DB_ERROR_CODE(name, desc) name,
	DB_ERROR_LIST(DB_ERROR_CODE)
#undef DB_ERROR_CODE
};

constexpr bool
error_codes_consecutive()
{
	for (int i = 0; i < error_count; i++)
		if (error_codes[i] != DB_ERROR_FIRST + i)
			return false;
	return true;
}
static_assert(error_codes_consecutive(),
    "the error list is not in code order");

#define UNKNOWN_ERROR_LEN	40
#define OS_ERROR_TEXT_LEN	1024

/* The C library's text for a positive code, NULL when it has none. */
const char *
system_error_text(int error)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 32)
	return (strerrordesc_np(error));
#else
	return (strerror(error));
#endif
}

/*
 * The text appended to an error line of the given kind.  buf is room for
 * the operating system's text.
 */
const char *
error_set_text(db_error_set_t error_set, int error, char *buf, size_t len)
{
	if (error_set == DB_ERROR_SYSTEM)
		return (__os_error_text(error, buf, len));
	return (db_strerror(error));
}

/* Format into a fixed line, cut to fit with its NUL. */
void
line_vformat(char *buf, size_t len, const char *fmt, va_list ap)
{
	int n;

	n = vsnprintf(buf, len, fmt, ap);
	if (n < 0)
		buf[0] = '\0';
}

/*
 * Route one error line: to the callback when set; to the stream when
 * there is no handle, a stream is set, or neither channel was ever
 * configured.
 */
void
report(const ENV *env, db_error_set_t error_set, int error, const char *fmt,
    va_list ap)
{
	const DB_ENV *dbenv = env == NULL ? NULL : env->dbenv;
	va_list ap2;

	if (dbenv != NULL && dbenv->errcall != NULL) {
		va_copy(ap2, ap);
		__db_err_to_callback(dbenv, error_set, error, fmt, ap2);
		va_end(ap2);
	}
	if (dbenv == NULL || dbenv->errfile != NULL ||
	    (dbenv->errcall == NULL && F_ISSET(env, ENV_NO_OUTPUT_SET))) {
		va_copy(ap2, ap);
		__db_err_to_file(dbenv, error_set, error, fmt, ap2);
		va_end(ap2);
	}
}

/* The event a panic reports: the registry's when the registry raised it. */
uint32_t
panic_event(const ENV *env)
{
	const REGENV *renv = ENV_REGENV(env);

	return (renv != NULL && renv->registry_panic != 0 ?
	    DB_EVENT_REGISTRY_PANIC : DB_EVENT_ENV_PANIC);
}

const char *
type_name(DBTYPE type)
{
	switch (type) {
	case DB_BTREE:
		return ("btree");
	case DB_HASH:
		return ("hash");
	case DB_RECNO:
		return ("recno");
	case DB_QUEUE:
		return ("queue");
	default:
		return ("UNKNOWN TYPE");
	}
}

} // namespace

extern "C" {

/*
 * db_strerror --
 *	The text of an error code.  The caller does not free it; the text of
 *	an unknown code lives in a per-thread buffer until that thread's next
 *	such call.
 */
const char *
db_strerror(int error)
{
	const char *p;

	if (error == 0)
		return ("Successful return: 0");
	if (error > 0) {
		if ((p = system_error_text(error)) != NULL)
			return (p);
		return (__db_unknown_error_text(error));
	}
	if (error >= DB_ERROR_FIRST && error <= DB_ERROR_LAST)
		return (error_texts[error - DB_ERROR_FIRST]);
	return (__db_unknown_error_text(error));
}

char *
__db_unknown_error_text(int error)
{
	static thread_local char buf[UNKNOWN_ERROR_LEN];

	(void)snprintf(buf, sizeof(buf), "Unknown error: %d", error);
	return (buf);
}

void
__db_err(const ENV *env, int error, const char *fmt, ...)
{
	va_list ap;

	va_start(ap, fmt);
	report(env, DB_ERROR_SET, error, fmt, ap);
	va_end(ap);
}

void
__db_errx(const ENV *env, const char *fmt, ...)
{
	va_list ap;

	va_start(ap, fmt);
	report(env, DB_ERROR_NOT_SET, 0, fmt, ap);
	va_end(ap);
}

void
__db_err_system(const ENV *env, int error, const char *fmt, ...)
{
	va_list ap;

	va_start(ap, fmt);
	report(env, DB_ERROR_SYSTEM, error, fmt, ap);
	va_end(ap);
}

/*
 * __db_err_to_callback --
 *	Build the line in a 2048-byte buffer and hand it to errcall with the
 *	prefix, which is passed separately and not part of the line.
 */
void
__db_err_to_callback(const DB_ENV *dbenv, db_error_set_t error_set,
    int error, const char *fmt, va_list ap)
{
	char buf[DB_ERROR_LINE_LEN], sysbuf[OS_ERROR_TEXT_LEN];
	size_t used;

	line_vformat(buf, sizeof(buf), fmt, ap);
	if (error_set != DB_ERROR_NOT_SET) {
		used = strlen(buf);
		(void)snprintf(buf + used, sizeof(buf) - used, ": %s",
		    error_set_text(error_set, error, sysbuf, sizeof(sysbuf)));
	}
	dbenv->errcall(dbenv, dbenv->errpfx, buf);
}

/*
 * __db_err_to_file --
 *	Write "prefix: message: error text" to errfile or standard error,
 *	leaving out the parts that are absent, and flush.
 */
void
__db_err_to_file(const DB_ENV *dbenv, db_error_set_t error_set, int error,
    const char *fmt, va_list ap)
{
	char sysbuf[OS_ERROR_TEXT_LEN];
	FILE *fp;
	int written;

	fp = dbenv == NULL || dbenv->errfile == NULL ? stderr : dbenv->errfile;
	written = 0;
	if (dbenv != NULL && dbenv->errpfx != NULL) {
		(void)fprintf(fp, "%s", dbenv->errpfx);
		written = 1;
	}
	if (fmt != NULL && fmt[0] != '\0') {
		if (written)
			(void)fprintf(fp, ": ");
		(void)vfprintf(fp, fmt, ap);
		written = 1;
	}
	if (error_set != DB_ERROR_NOT_SET)
		(void)fprintf(fp, "%s%s", written ? ": " : "",
		    error_set_text(error_set, error, sysbuf, sizeof(sysbuf)));
	(void)fprintf(fp, "\n");
	(void)fflush(fp);
}

/*
 * __db_msg --
 *	Informational output: to msgcall when set, and to msgfile (standard
 *	output when not set) unless only a callback was configured.
 */
void
__db_msg(const ENV *env, const char *fmt, ...)
{
	const DB_ENV *dbenv = env == NULL ? NULL : env->dbenv;
	va_list ap;

	if (dbenv != NULL && dbenv->msgcall != NULL) {
		va_start(ap, fmt);
		__db_msg_to_callback(dbenv, fmt, ap);
		va_end(ap);
	}
	if (dbenv == NULL || dbenv->msgfile != NULL ||
	    dbenv->msgcall == NULL) {
		va_start(ap, fmt);
		__db_msg_to_file(dbenv, fmt, ap);
		va_end(ap);
	}
}

void
__db_msg_to_callback(const DB_ENV *dbenv, const char *fmt, va_list ap)
{
	char buf[DB_ERROR_LINE_LEN];

	line_vformat(buf, sizeof(buf), fmt, ap);
	dbenv->msgcall(dbenv, buf);
}

void
__db_msg_to_file(const DB_ENV *dbenv, const char *fmt, va_list ap)
{
	FILE *fp;

	fp = dbenv == NULL || dbenv->msgfile == NULL ? stdout : dbenv->msgfile;
	(void)vfprintf(fp, fmt, ap);
	(void)fprintf(fp, "\n");
	(void)fflush(fp);
}

void
__db_msgbuf_append(const ENV *env, DB_MSG_BUFFER *mb, const char *fmt, ...)
{
	va_list ap;

	va_start(ap, fmt);
	__db_msgbuf_vappend(env, mb, fmt, ap);
	va_end(ap);
}

/*
 * __db_msgbuf_vappend --
 *	Append formatted text (cut at 2047 characters).  When the buffer
 *	cannot grow, it keeps its old contents and the new text is dropped.
 */
void
__db_msgbuf_vappend(const ENV *env, DB_MSG_BUFFER *mb, const char *fmt,
    va_list ap)
{
	char buf[DB_ERROR_LINE_LEN];
	size_t n, used, newcap;
	char *p;

	line_vformat(buf, sizeof(buf), fmt, ap);
	n = strlen(buf);
	used = mb->start == NULL ? 0 : (size_t)(mb->end - mb->start);

	if (used + n >= mb->capacity) {
		newcap = mb->capacity + n + 256;
		p = mb->start;
		if (__os_realloc((ENV *)env, newcap, &p) != 0)
			return;
		mb->start = p;
		mb->capacity = newcap;
		mb->end = mb->start + used;
	}
	memcpy(mb->end, buf, n + 1);
	mb->end += n;
}

/*
 * __db_msgbuf_flush --
 *	Emit a built line through __db_msg and return the buffer to empty.
 */
void
__db_msgbuf_flush(const ENV *env, DB_MSG_BUFFER *mb)
{
	if (mb->start != NULL) {
		if (mb->end != mb->start)
			__db_msg(env, "%s", mb->start);
		__os_free((ENV *)env, mb->start);
	}
	DB_MSGBUF_INIT(mb);
}

void
__db_assert(const ENV *env, const char *e, const char *file, int line)
{
	__db_errx(env, "assert failure: %s/%d: \"%s\"", file, line, e);
	__os_abort((ENV *)env);
}

/*
 * __env_panic --
 *	Put the environment into the panic state, report it and tell the
 *	application.  Always returns DB_RUNRECOVERY, which callers return.
 */
int
__env_panic(ENV *env, int error)
{
	DB_ENV *dbenv;

	if (env == NULL)
		return (DB_RUNRECOVERY);
	dbenv = env->dbenv;

	__env_panic_flag_set(env, 1);

	__db_err(env, error, "PANIC");

	if (dbenv->paniccall != NULL)
		dbenv->paniccall(dbenv, error);
	if (dbenv->event_notify != NULL)
		dbenv->event_notify(dbenv, panic_event(env), &error);

	return (DB_RUNRECOVERY);
}

/*
 * __env_panic_report --
 *	Refuse an operation in a panicked environment.  The event callback
 *	may change the code it is shown, but it cannot turn the refusal into
 *	a success: the operation did nothing and filled none of its outputs.
 */
int
__env_panic_report(ENV *env)
{
	DB_ENV *dbenv = env->dbenv;
	int ret;

	ret = DB_RUNRECOVERY;
	__db_errx(env, "PANIC: fatal region error detected; run recovery");

	if (dbenv->paniccall != NULL)
		dbenv->paniccall(dbenv, ret);
	if (dbenv->event_notify != NULL)
		dbenv->event_notify(dbenv, panic_event(env), &ret);

	if (ret == 0)
		ret = DB_RUNRECOVERY;
	return (ret);
}

/* Argument and state error printers. */

int
__db_flags_check(const ENV *env, const char *name, uint32_t flags,
    uint32_t allowed)
{
	if ((flags & ~allowed) != 0)
		return (__db_flags_error(env, name, 0));
	return (0);
}

int
__db_flags_conflict_check(const ENV *env, const char *name, uint32_t flags,
    uint32_t flag1, uint32_t flag2)
{
	if ((flags & flag1) != 0 && (flags & flag2) != 0)
		return (__db_flags_error(env, name, 1));
	return (0);
}

int
__db_flags_error(const ENV *env, const char *name, int iscombo)
{
	__db_errx(env, "illegal flag %sspecified to %s",
	    iscombo ? "combination " : "", name);
	return (EINVAL);
}

int
__db_locking_required_error(const ENV *env, const char *name)
{
	__db_errx(env,
    "%s: DB_READ_COMMITTED, DB_READ_UNCOMMITTED and DB_RMW require locking",
	    name);
	return (EINVAL);
}

int
__db_page_format_error(ENV *env, uint32_t pgno)
{
	__db_errx(env, "page %lu: illegal page type or format",
	    (unsigned long)pgno);
	return (__env_panic(env, EINVAL));
}

int
__db_no_txn_env_error(const ENV *env)
{
	__db_errx(env, "DB environment not configured for transactions");
	return (EINVAL);
}

int
__db_record_too_long_error(const ENV *env, uint32_t len, uint32_t max_len)
{
	__db_errx(env, "%lu larger than database's maximum record length %lu",
	    (unsigned long)len, (unsigned long)max_len);
	return (EINVAL);
}

int
__db_replace_length_error(const ENV *env, uint32_t new_len, uint32_t old_len)
{
	__db_errx(env, "%s: replacement length %lu differs from replaced length %lu",
	    "Record length error", (unsigned long)new_len,
	    (unsigned long)old_len);
	return (EINVAL);
}

int
__db_lsn_sequence_error(const ENV *env, const DB_LSN *lsn,
    const DB_LSN *prev_lsn)
{
	__db_errx(env,
	    "Log sequence error: page LSN %lu %lu; previous LSN %lu %lu",
	    (unsigned long)lsn->file, (unsigned long)lsn->offset,
	    (unsigned long)prev_lsn->file, (unsigned long)prev_lsn->offset);
	return (EINVAL);
}

int
__db_readonly_error(const ENV *env, const char *name)
{
	__db_errx(env, "%s: attempt to modify a read-only database", name);
	return (EACCES);
}

int
__db_thread_failed_error(const ENV *env, const char *msg, int pid,
    uint32_t tid)
{
	char buf[DB_THREADID_STRLEN];
	DB_ENV *dbenv = env->dbenv;
	const char *id;

	buf[0] = '\0';
	id = dbenv->thread_id_string != NULL ?
	    dbenv->thread_id_string(dbenv, pid, tid, buf) : buf;
	__db_errx(env, "Thread/process %s failed: %s", id, msg);
	return (DB_RUNRECOVERY);
}

int
__db_flag_unexpected(const ENV *env, const char *name, uint32_t flag)
{
	__db_errx(env, "%s: Unknown flag: %#x", name, (unsigned int)flag);
	__os_abort((ENV *)env);
}

int
__db_type_unexpected(const ENV *env, const char *name, DBTYPE type)
{
	__db_errx(env, "%s: Unexpected database type: %s", name,
	    type_name(type));
	__os_abort((ENV *)env);
}

int
__db_path_unexpected(const ENV *env, const char *name)
{
	__db_errx(env, "%s: Unexpected code path error", name);
	__os_abort((ENV *)env);
}

} // extern "C"
