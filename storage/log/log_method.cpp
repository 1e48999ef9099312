/*
 * log/log_method.cpp --
 *	The log's handle defaults and configuration methods, and the least
 *	region entry points that environment open and close call.  The
 *	settings live in the DB_ENV until a log region is created from them.
 *	No log region exists yet: lg_handle stays NULL, and the log
 *	operations report that the environment is not configured for logging.
 */
#include "kdb_int.h"

/* Log configuration bits that DB_ENV->log_set_config accepts. */
#define	LOG_CONFIG_ALL							\
	(DB_LOG_AUTO_REMOVE | DB_LOG_DIRECT | DB_LOG_DSYNC |		\
	 DB_LOG_IN_MEMORY | DB_LOG_ZERO)

int
__log_env_defaults(DB_ENV *dbenv)
{
	dbenv->lg_bsize = 0;
	dbenv->lg_regionmax = 130000;
	return (0);
}

void
__log_env_free_config(DB_ENV *dbenv)
{
	(void)dbenv;
}

int
__log_region_open(ENV *env, int create_ok)
{
	(void)env;
	(void)create_ok;
	return (0);
}

int
__log_region_close(ENV *env)
{
	env->lg_handle = NULL;
	return (0);
}

uint32_t
__log_mutexes_needed(ENV *env)
{
	return (env->dbenv->tx_max + 5);
}

int
__log_print_stats(ENV *env, uint32_t flags)
{
	(void)env;
	(void)flags;
	return (0);
}

LOG_FLUSH_RECORD __log_flush_record;

int
__log_flush_to_lsn(ENV *env, const DB_LSN *lsnp)
{
	LOG_FLUSH_RECORD *r = &__log_flush_record;

	(void)env;
	++r->calls;
	if (lsnp == NULL)
		++r->whole;
	else if (lsnp->file > r->max_lsn.file ||
	    (lsnp->file == r->max_lsn.file &&
	    lsnp->offset > r->max_lsn.offset))
		r->max_lsn = *lsnp;
	return (0);
}

int
__log_current_lsn(ENV *env, DB_LSN *lsnp, uint32_t *mbytesp,
    uint32_t *bytesp)
{
	(void)env;
	lsnp->file = 1;
	lsnp->offset = 0;
	if (mbytesp != NULL)
		*mbytesp = 0;
	if (bytesp != NULL)
		*bytesp = 0;
	return (0);
}

int
__dbreg_failchk_dead(ENV *env)
{
	(void)env;
	return (0);
}

int
__dbreg_print_stats(ENV *env, uint32_t flags)
{
	(void)env;
	(void)flags;
	return (0);
}

int
__log_set_config(DB_ENV *dbenv, uint32_t flags, int on)
{
	if (flags & ~(uint32_t)LOG_CONFIG_ALL)
		return (__db_flags_error(dbenv->env,
		    "DB_ENV->log_set_config", 0));
	if (on)
		dbenv->lg_flags |= flags;
	else
		dbenv->lg_flags &= ~flags;
	return (0);
}

int
__log_get_config(DB_ENV *dbenv, uint32_t which, int *onp)
{
	if (which & ~(uint32_t)LOG_CONFIG_ALL)
		return (__db_flags_error(dbenv->env,
		    "DB_ENV->log_get_config", 0));
	*onp = (dbenv->lg_flags & which) ? 1 : 0;
	return (0);
}

#define	LG_SET_U32(method, field)					\
static int								\
__log_##method(DB_ENV *dbenv, uint32_t value)				\
{									\
	ENV_ILLEGAL_AFTER_OPEN(dbenv->env, "DB_ENV->" #method);		\
	dbenv->field = value;						\
	return (0);							\
}									\
static int								\
__log_get_##field(DB_ENV *dbenv, uint32_t *valuep)			\
{									\
	*valuep = dbenv->field;						\
	return (0);							\
}
LG_SET_U32(set_lg_bsize, lg_bsize)
LG_SET_U32(set_lg_max, lg_max)
LG_SET_U32(set_lg_regionmax, lg_regionmax)

static int
__log_set_lg_filemode(DB_ENV *dbenv, int mode)
{
	dbenv->lg_filemode = mode;
	return (0);
}

static int
__log_get_lg_filemode(DB_ENV *dbenv, int *modep)
{
	*modep = dbenv->lg_filemode;
	return (0);
}

static int
__log_set_lg_dir(DB_ENV *dbenv, const char *dir)
{
	ENV *env = dbenv->env;

	ENV_ILLEGAL_AFTER_OPEN(env, "DB_ENV->set_lg_dir");
	if (dbenv->log_dir != NULL)
		__os_free(env, dbenv->log_dir);
	dbenv->log_dir = NULL;
	return (__os_strdup(env, dir, &dbenv->log_dir));
}

static int
__log_get_lg_dir(DB_ENV *dbenv, const char **dirp)
{
	*dirp = dbenv->log_dir;
	return (0);
}

#define	LG_MISSING(name)						\
	__env_subsystem_missing_error(dbenv->env, "DB_ENV->" name, DB_INIT_LOG)

static int
__log_archive_pp(DB_ENV *dbenv, char ***listp, uint32_t flags)
{
	(void)listp; (void)flags;
	return (LG_MISSING("log_archive"));
}

static int
__log_cursor_pp(DB_ENV *dbenv, DB_LOGC **logcp, uint32_t flags)
{
	(void)logcp; (void)flags;
	return (LG_MISSING("log_cursor"));
}

static int
__log_file_pp(DB_ENV *dbenv, const DB_LSN *lsn, char *name, size_t len)
{
	(void)lsn; (void)name; (void)len;
	return (LG_MISSING("log_file"));
}

static int
__log_flush_pp(DB_ENV *dbenv, const DB_LSN *lsn)
{
	(void)lsn;
	return (LG_MISSING("log_flush"));
}

static int
__log_printf_pp(DB_ENV *dbenv, DB_TXN *txn, const char *fmt, ...)
{
	(void)txn; (void)fmt;
	return (LG_MISSING("log_printf"));
}

static int
__log_put_pp(DB_ENV *dbenv, DB_LSN *lsn, const DBT *dbt, uint32_t flags)
{
	(void)lsn; (void)dbt; (void)flags;
	return (LG_MISSING("log_put"));
}

static int
__log_stat_pp(DB_ENV *dbenv, DB_LOG_STAT **statp, uint32_t flags)
{
	(void)statp; (void)flags;
	return (LG_MISSING("log_stat"));
}

static int
__log_stat_print_pp(DB_ENV *dbenv, uint32_t flags)
{
	(void)flags;
	return (LG_MISSING("log_stat_print"));
}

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
