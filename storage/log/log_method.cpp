/*
 * log/log_method.cpp --
 *	The log's configuration: handle defaults, the set_lg_* / get_lg_*
 *	and log_set_config / log_get_config methods (kept in the DB_ENV
 *	before open, in the log region after), the size checks, log_compare,
 *	the page-LSN check, DB_ENV->log_printf and the log's slots of the
 *	method table.
 */
#include "kdb_int.h"
#include "log/log_int.h"
#include <stdarg.h>

// Both log_set_config and log_get_config refuse bits outside this mask, so a new option has to be
// added here as well as to __log_flag_map.
#define	LOG_CONFIG_ALL							\
	(DB_LOG_AUTO_REMOVE | DB_LOG_DIRECT | DB_LOG_DSYNC |		\
	 DB_LOG_IN_MEMORY | DB_LOG_ZERO)

/* Public log_set_config bits and the DB_LOG flags they become. */
static const struct {
	// One bit of DB_ENV->lg_flags and of the public calls.
	uint32_t pub;
	// The matching bit in the flags of the open DB_LOG handle.
	uint32_t internal;
} __log_flag_map[] = {
	{ DB_LOG_AUTO_REMOVE,	DBLOG_AUTOREMOVE },
	{ DB_LOG_DIRECT,	DBLOG_DIRECT },
	{ DB_LOG_DSYNC,		DBLOG_DSYNC },
	{ DB_LOG_IN_MEMORY,	DBLOG_INMEMORY },
	{ DB_LOG_ZERO,		DBLOG_ZERO },
};
#define	LOG_FLAG_MAP_N	(sizeof(__log_flag_map) / sizeof(__log_flag_map[0]))

// A buffer size of 0 means none was chosen; __log_check_sizes then counts with LG_BSIZE_INMEM for
// an in-memory log.
int
__log_env_defaults(DB_ENV *dbenv)
{
	dbenv->lg_bsize = 0;
	dbenv->lg_regionmax = LG_BASE_REGION_SIZE;
	return (0);
}

void
__log_env_free_config(DB_ENV *dbenv)
{
	(void)dbenv;
}

/*
 * log_compare --
 *	Order of two LSNs: by file, then offset, both unsigned.
 */
int
log_compare(const DB_LSN *lsn0, const DB_LSN *lsn1)
{
	// The file number decides first, so 2/10 comes after 1/900. The fields are compared, not
	// subtracted, because an unsigned difference would wrap.
	if (lsn0->file != lsn1->file)
		return (lsn0->file < lsn1->file ? -1 : 1);
	if (lsn0->offset != lsn1->offset)
		return (lsn0->offset < lsn1->offset ? -1 : 1);
	return (0);
}

// Only an in-memory log is restricted: its ring has to be larger than one log file. For a log on
// disk any pair of sizes passes.
int
__log_check_sizes(ENV *env, uint32_t lg_max, uint32_t lg_bsize)
{
	DB_LOG *dblp;
	int inmem;

	// With a region present, its mode and buffer size are the ones in effect, so the lg_bsize
	// argument is overwritten; __log_set_lg_max relies on this and passes 0.
	if ((dblp = env->lg_handle) != NULL && LOG_PRIMARY(dblp) != NULL) {
		inmem = LOG_PRIMARY(dblp)->db_log_inmemory;
		lg_bsize = LOG_PRIMARY(dblp)->buffer_size;
	} else
		inmem = (env->dbenv->lg_flags & DB_LOG_IN_MEMORY) != 0;
	if (!inmem)
		return (0);
	// The defaults are filled in for the comparison only; the caller's values are not changed.
	if (lg_max == 0)
		lg_max = LG_MAX_INMEM;
	if (lg_bsize == 0)
		lg_bsize = LG_BSIZE_INMEM;
	// Equal sizes fail too: a ring of exactly one file's size would leave no room for the
	// end-of-file mark that follows a file.
	if (lg_bsize <= lg_max) {
		__db_errx(env,
		    "in-memory log buffer must be larger than the log file size");
		return (EINVAL);
	}
	return (0);
}

// Before open the bits collect in dbenv->lg_flags; with a log handle they go to the handle and the
// region. The checks that can fail come before the first assignment, so a refused call changes
// nothing.
int
__log_set_config_int(DB_ENV *dbenv, uint32_t flags, int on, int in_open)
{
	DB_LOG *dblp;
	ENV *env;
	LOG *lp;
	size_t i;

	env = dbenv->env;
	dblp = env->lg_handle;
	if (flags & ~(uint32_t)LOG_CONFIG_ALL)
		return (__db_flags_error(env, "DB_ENV->log_set_config", 0));
	// The environment was opened without a log, so neither the handle's settings nor a region
	// would be used.
	if (dblp == NULL && ENV_OPENED(env))
		return (__env_subsystem_missing_error(env,
		    "DB_ENV->log_set_config", DB_INIT_LOG));
	if ((flags & DB_LOG_DIRECT) && !__os_direct_io_supported()) {
		__db_errx(env,
    "DB_ENV->log_set_config: direct I/O either not configured or not supported");
		return (EINVAL);
	}
	if (dblp != NULL) {
		lp = LOG_PRIMARY(dblp);
		// Where the log lives cannot be switched on a running log; only a caller that passes
		// in_open may set this bit once the handle exists.
		if ((flags & DB_LOG_IN_MEMORY) && !in_open)
			return (__env_open_order_error(env,
			    "DB_ENV->log_set_config: DB_LOG_IN_MEMORY", 1));
		// These two settings are kept in LOG as well as in the handle, and __log_get_config
		// answers from LOG.
		if (flags & DB_LOG_AUTO_REMOVE)
			lp->db_log_autoremove = on ? 1 : 0;
		if (flags & DB_LOG_IN_MEMORY)
			lp->db_log_inmemory = on ? 1 : 0;
		// Bits absent from flags keep their state, so turning one option off leaves the others as
		// they were.
		for (i = 0; i < LOG_FLAG_MAP_N; ++i)
			if (flags & __log_flag_map[i].pub) {
				if (on)
					F_SET(dblp, __log_flag_map[i].internal);
				else
					F_CLR(dblp, __log_flag_map[i].internal);
			}
		return (0);
	}
	// Choosing the in-memory log drops both relaxed commit modes from the handle. Turning it off
	// again does not bring them back.
	if (on && (flags & DB_LOG_IN_MEMORY))
		dbenv->flags &= ~(uint32_t)(DB_ENV_TXN_NOSYNC |
		    DB_ENV_TXN_WRITE_NOSYNC);
	if (on)
		dbenv->lg_flags |= flags;
	else
		dbenv->lg_flags &= ~flags;
	return (0);
}

int
__log_set_config(DB_ENV *dbenv, uint32_t flags, int on)
{
	return (__log_set_config_int(dbenv, flags, on, 0));
}

// When which holds several bits, *onp is 1 if at least one is set: asking for DB_LOG_DSYNC and
// DB_LOG_ZERO gives 1 with only DB_LOG_ZERO on.
int
__log_get_config(DB_ENV *dbenv, uint32_t which, int *onp)
{
	DB_LOG *dblp;
	ENV *env;
	LOG *lp;
	uint32_t flags;
	size_t i;

	env = dbenv->env;
	if (which & ~(uint32_t)LOG_CONFIG_ALL)
		return (__db_flags_error(env, "DB_ENV->log_get_config", 0));
	if ((dblp = env->lg_handle) == NULL) {
		/* Before open the settings are the handle's. */
		if (!ENV_OPENED(env)) {
			*onp = (dbenv->lg_flags & which) ? 1 : 0;
			return (0);
		}
		return (__env_subsystem_missing_error(env,
		    "DB_ENV->log_get_config", DB_INIT_LOG));
	}
	lp = LOG_PRIMARY(dblp);
	for (flags = 0, i = 0; i < LOG_FLAG_MAP_N; ++i)
		if (F_ISSET(dblp, __log_flag_map[i].internal))
			flags |= __log_flag_map[i].pub;
	// For these two the region's value counts, not the handle's bit, which records only what was
	// set through this handle.
	flags &= ~(uint32_t)(DB_LOG_AUTO_REMOVE | DB_LOG_IN_MEMORY);
	if (lp->db_log_autoremove)
		flags |= DB_LOG_AUTO_REMOVE;
	if (lp->db_log_inmemory)
		flags |= DB_LOG_IN_MEMORY;
	*onp = (flags & which) ? 1 : 0;
	return (0);
}

/*
 * __log_verify_page_lsn --
 *	A page LSN must lie before the end of the log: one at or past it
 *	means the database came from another environment or lost its log.
 */
int
__log_verify_page_lsn(ENV *env, const char *fname, const DB_LSN *page_lsn)
{
	LOG *lp;
	DB_LSN end;
	int ret;

	lp = LOG_PRIMARY(env->lg_handle);
	if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
		return (ret);
	// The end is copied under the mutex so that its file and offset belong together; the
	// comparison and the messages then need no lock.
	end = lp->lsn;
	if ((ret = MUTEX_UNLOCK(env, lp->region_mutex)) != 0)
		return (ret);
	// LOG's lsn is where the next record will go, so no existing record has it: with the end at
	// 3/500, a page at 3/499 passes and one at 3/500 fails.
	if (log_compare(page_lsn, &end) < 0)
		return (0);
	__db_errx(env, "file %s has LSN %lu/%lu, past end of log at %lu/%lu",
	    fname == NULL ? "unknown" : fname,
	    (unsigned long)page_lsn->file, (unsigned long)page_lsn->offset,
	    (unsigned long)end.file, (unsigned long)end.offset);
	__db_errx(env, "%s",
	    "Commonly caused by moving a database from one database environment");
	__db_errx(env, "%s",
	    "to another without clearing the database LSNs, or by removing all of");
	__db_errx(env, "%s", "the log files from a database environment");
	return (EINVAL);
}

/* -------------------------------------------------------------------------
 * Size, mode, region and directory settings.
 */
#define	LG_NOT_CONFIGURED(env, name)					\
	(ENV_OPENED(env) && (env)->lg_handle == NULL ?			\
	    __env_subsystem_missing_error(env, name, DB_INIT_LOG) : 0)

// The value is not compared with lg_max here; that is the work of __log_check_sizes.
static int
__log_set_lg_bsize(DB_ENV *dbenv, uint32_t value)
{
	DB_RET(__env_illegal_after_open(dbenv->env, "DB_ENV->set_lg_bsize"));
	dbenv->lg_bsize = value;
	return (0);
}

static int
__log_get_lg_bsize(DB_ENV *dbenv, uint32_t *valuep)
{
	ENV *env = dbenv->env;
	int ret;

	// LG_NOT_CONFIGURED gives 0 both before open and with a log present. After it, in this and the
	// following methods, a NULL lg_handle can only mean that the environment is not open yet.
	if ((ret = LG_NOT_CONFIGURED(env, "DB_ENV->get_lg_bsize")) != 0)
		return (ret);
	*valuep = env->lg_handle != NULL ?
	    LOG_PRIMARY(env->lg_handle)->buffer_size : dbenv->lg_bsize;
	return (0);
}

static int
__log_set_lg_regionmax(DB_ENV *dbenv, uint32_t value)
{
	DB_RET(__env_illegal_after_open(dbenv->env,
	    "DB_ENV->set_lg_regionmax"));
	// 0 is let through as "not set"; other values must reach the base region size.
	if (value != 0 && value < LG_BASE_REGION_SIZE) {
		__db_errx(dbenv->env, "log region size must be >= %d",
		    LG_BASE_REGION_SIZE);
		return (EINVAL);
	}
	dbenv->lg_regionmax = value;
	return (0);
}

static int
__log_get_lg_regionmax(DB_ENV *dbenv, uint32_t *valuep)
{
	ENV *env = dbenv->env;
	int ret;

	if ((ret = LG_NOT_CONFIGURED(env, "DB_ENV->get_lg_regionmax")) != 0)
		return (ret);
	*valuep = env->lg_handle != NULL ?
	    LOG_PRIMARY(env->lg_handle)->regionmax : dbenv->lg_regionmax;
	return (0);
}

// After open the new size applies from the next file on: __log_start_new_file copies next_log_size
// into log_size, and the current file keeps its limit.
static int
__log_set_lg_max(DB_ENV *dbenv, uint32_t value)
{
	DB_THREAD_INFO *ip;
	ENV *env = dbenv->env;
	LOG *lp;
	int ret;

	if ((ret = LG_NOT_CONFIGURED(env, "DB_ENV->set_lg_max")) != 0)
		return (ret);
	if (env->lg_handle == NULL) {
		dbenv->lg_max = value;
		return (0);
	}
	lp = LOG_PRIMARY(env->lg_handle);
	// The check comes before the assignment, so a size the ring cannot hold leaves next_log_size
	// as it was.
	if ((ret = __log_check_sizes(env, value, 0)) != 0)
		return (ret);
	DB_RET(__env_enter(env, &ip));
	// A failed lock must not return directly: ENV_LEAVE has to undo the __env_enter above on this
	// path too.
	if ((ret = MUTEX_LOCK(env, lp->region_mutex)) == 0) {
		lp->next_log_size = value;
		ret = MUTEX_UNLOCK(env, lp->region_mutex);
	}
	ENV_LEAVE(env, ip);
	return (ret);
}

// With a log open this reports the size for the next file, which can differ from the limit of the
// file now being written.
static int
__log_get_lg_max(DB_ENV *dbenv, uint32_t *valuep)
{
	ENV *env = dbenv->env;
	LOG *lp;
	int ret;

	if ((ret = LG_NOT_CONFIGURED(env, "DB_ENV->get_lg_max")) != 0)
		return (ret);
	if (env->lg_handle == NULL) {
		*valuep = dbenv->lg_max;
		return (0);
	}
	lp = LOG_PRIMARY(env->lg_handle);
	if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
		return (ret);
	*valuep = lp->next_log_size;
	return (MUTEX_UNLOCK(env, lp->region_mutex));
}

static int
__log_set_lg_filemode(DB_ENV *dbenv, int mode)
{
	ENV *env = dbenv->env;
	LOG *lp;
	int ret;

	if ((ret = LG_NOT_CONFIGURED(env, "DB_ENV->set_lg_filemode")) != 0)
		return (ret);
	if (env->lg_handle == NULL) {
		dbenv->lg_filemode = mode;
		return (0);
	}
	lp = LOG_PRIMARY(env->lg_handle);
	if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
		return (ret);
	lp->filemode = (uint32_t)mode;
	return (MUTEX_UNLOCK(env, lp->region_mutex));
}

static int
__log_get_lg_filemode(DB_ENV *dbenv, int *modep)
{
	ENV *env = dbenv->env;
	LOG *lp;
	int ret;

	if ((ret = LG_NOT_CONFIGURED(env, "DB_ENV->get_lg_filemode")) != 0)
		return (ret);
	if (env->lg_handle == NULL) {
		*modep = dbenv->lg_filemode;
		return (0);
	}
	lp = LOG_PRIMARY(env->lg_handle);
	if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
		return (ret);
	*modep = (int)lp->filemode;
	return (MUTEX_UNLOCK(env, lp->region_mutex));
}

static int
__log_set_lg_dir(DB_ENV *dbenv, const char *dir)
{
	ENV *env = dbenv->env;

	// The old string is freed and the pointer cleared before copying, so a failed copy does not
	// leave log_dir pointing to freed memory.
	if (dbenv->log_dir != NULL)
		__os_free(env, dbenv->log_dir);
	dbenv->log_dir = NULL;
	return (__os_strdup(env, dir, &dbenv->log_dir));
}

// Hands out the handle's own string: the caller must not free it, and the next set_lg_dir ends its
// life.
static int
__log_get_lg_dir(DB_ENV *dbenv, const char **dirp)
{
	*dirp = dbenv->log_dir;
	return (0);
}

/* -------------------------------------------------------------------------
 * DB_ENV->log_printf: a text written into the log as a debug record
 * (db/rec/db_rec.h).
 */

/*
 * __log_printf_body --
 *	Write the expanded format as a debug record, in txn when one is
 *	given.  The text is cut to 2048 bytes and stored without its
 *	terminating zero.
 */
static int
__log_printf_body(ENV *env, DB_TXN *txn, const char *fmt, va_list ap)
{
	DBT op, text;
	DB_LSN lsn;
	char buf[2048 + 1];
	int n;

	// A replication client's log takes its records from the master at fixed positions, so a local
	// record would push it out of step.
	if (env->lg_handle == NULL || IS_REP_CLIENT(env) ||
	    F_ISSET(env->lg_handle, DBLOG_RECOVER)) {
		__db_errx(env, "Logging not currently permitted");
		return (EAGAIN);
	}
	n = vsnprintf(buf, sizeof(buf), fmt, ap);
	// vsnprintf returns the length the whole text would need, not what it stored: a text of 3000
	// bytes gives 3000, which is cut to 2048. A negative result, a formatting error, logs an empty
	// text.
	if (n < 0)
		n = 0;
	if (n > 2048)
		n = 2048;
	memset(&op, 0, sizeof(op));
	op.data = (void *)"DIAGNOSTIC";
	// The length of the tag without its terminating zero, like the text's size below.
	op.size = 10;
	memset(&text, 0, sizeof(text));
	text.data = buf;
	text.size = (uint32_t)n;
	// The record's LSN lands in a local and is dropped; callers get only the result code.
	return (__db_debug_write(env, txn, &lsn, 0, &op, -1, &text, NULL, 0));
}

/*
 * __log_printf_internal --
 *	DB_ENV->log_printf for the library's own callers.
 */
int
__log_printf_internal(ENV *env, DB_TXN *txn, const char *fmt, ...)
{
	va_list ap;
	int ret;

	va_start(ap, fmt);
	ret = __log_printf_body(env, txn, fmt, ap);
	va_end(ap);
	return (ret);
}

// Repeats the va_list handling of __log_printf_internal because C cannot pass on a "..." list
// directly; both therefore meet in __log_printf_body.
static int
__log_printf_pp(DB_ENV *dbenv, DB_TXN *txn, const char *fmt, ...)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	va_list ap;
	int ret;

	env = dbenv->env;
	DB_RET(__env_requires_config(env, env->lg_handle, "DB_ENV->log_printf",
	    DB_INIT_LOG));
	DB_RET(__env_enter(env, &ip));
	va_start(ap, fmt);
	ret = __log_printf_body(env, txn, fmt, ap);
	va_end(ap);
	ENV_LEAVE(env, ip);
	return (ret);
}

// The static set_lg_* and get_lg_* functions can be reached only through these slots, so a new
// method needs its line here.
void
__log_dbenv_methods(DB_ENV *dbenv)
{
	dbenv->get_lg_bsize = __log_get_lg_bsize;
	dbenv->get_lg_dir = __log_get_lg_dir;
	dbenv->get_lg_filemode = __log_get_lg_filemode;
	dbenv->get_lg_max = __log_get_lg_max;
	dbenv->get_lg_regionmax = __log_get_lg_regionmax;
	dbenv->log_archive = __log_archive_pp;
	dbenv->log_cursor = __log_cursor_pp;
	dbenv->log_file = __log_file_pp;
	dbenv->log_flush = __log_flush_pp;
	dbenv->log_get_config = __log_get_config;
	dbenv->log_printf = __log_printf_pp;
	dbenv->log_put = __log_put_pp;
	dbenv->log_set_config = __log_set_config;
	dbenv->log_stat = __log_stat_pp;
	dbenv->log_stat_print = __log_stat_print_pp;
	dbenv->set_lg_bsize = __log_set_lg_bsize;
	dbenv->set_lg_dir = __log_set_lg_dir;
	dbenv->set_lg_filemode = __log_set_lg_filemode;
	dbenv->set_lg_max = __log_set_lg_max;
	dbenv->set_lg_regionmax = __log_set_lg_regionmax;
}
