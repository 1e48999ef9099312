/*
 * mp/mp_method.cpp --
 *	The buffer pool's handle defaults and setting methods, and the least
 *	region entry points that environment open and close call.  No cache
 *	region exists yet: mp_handle stays NULL, and the cache operations
 *	report that the environment is not configured for the memory pool.
 */
#include "kdb_int.h"

/* The default cache: 256KB plus the space of its hash table. */
#define	MP_DEFAULT_CACHE	267032

int
__memp_env_defaults(DB_ENV *dbenv)
{
	dbenv->cache_gbytes = 0;
	dbenv->cache_bytes = MP_DEFAULT_CACHE;
	dbenv->cache_max_gbytes = 0;
	dbenv->cache_max_bytes = MP_DEFAULT_CACHE;
	dbenv->cache_count = 1;
	return (0);
}

void
__memp_env_free_config(DB_ENV *dbenv)
{
	(void)dbenv;
}

uint32_t
__memp_region_count_max(ENV *env)
{
	DB_ENV *dbenv = env->dbenv;

	return (dbenv->cache_count == 0 ? 1 : dbenv->cache_count);
}

int
__memp_region_open(ENV *env, int create_ok)
{
	(void)env;
	(void)create_ok;
	return (0);
}

int
__memp_env_teardown(ENV *env)
{
	env->mp_handle = NULL;
	return (0);
}

int
__memp_sync_pages(ENV *env, DB_MPOOLFILE *dbmfp, uint32_t trickle_max,
    uint32_t flags, uint32_t *wrote_totalp, int *interruptedp)
{
	(void)env; (void)dbmfp; (void)trickle_max; (void)flags;
	if (wrote_totalp != NULL)
		*wrote_totalp = 0;
	if (interruptedp != NULL)
		*interruptedp = 0;
	return (0);
}

int
__memp_pgio_register(ENV *env, int ftype,
    int (*pgin)(DB_ENV *, db_pgno_t, void *, DBT *),
    int (*pgout)(DB_ENV *, db_pgno_t, void *, DBT *))
{
	(void)env; (void)ftype; (void)pgin; (void)pgout;
	return (0);
}

int
__memp_print_stats(ENV *env, uint32_t flags)
{
	(void)env;
	(void)flags;
	return (0);
}

/* Release the pages a dead thread had pinned; no pins exist yet. */
int
__memp_unpin_buffers(ENV *env, DB_THREAD_INFO *ip)
{
	(void)env;
	(void)ip;
	return (0);
}

static int
__memp_set_cachesize(DB_ENV *dbenv, uint32_t gbytes, uint32_t bytes,
    int ncache)
{
	ENV_ILLEGAL_AFTER_OPEN(dbenv->env, "DB_ENV->set_cachesize");
	if (ncache < 0) {
		__db_errx(dbenv->env,
		    "DB_ENV->set_cachesize: illegal number of caches");
		return (EINVAL);
	}
	dbenv->cache_gbytes = gbytes;
	dbenv->cache_bytes = bytes;
	dbenv->cache_count = ncache == 0 ? 1 : (uint32_t)ncache;
	return (0);
}

static int
__memp_get_cachesize(DB_ENV *dbenv, uint32_t *gbytesp, uint32_t *bytesp,
    int *ncachep)
{
	if (gbytesp != NULL)
		*gbytesp = dbenv->cache_gbytes;
	if (bytesp != NULL)
		*bytesp = dbenv->cache_bytes;
	if (ncachep != NULL)
		*ncachep = (int)dbenv->cache_count;
	return (0);
}

int
__memp_set_cache_max(DB_ENV *dbenv, uint32_t gbytes, uint32_t bytes)
{
	ENV_ILLEGAL_AFTER_OPEN(dbenv->env, "DB_ENV->set_cache_max");
	dbenv->cache_max_gbytes = gbytes;
	dbenv->cache_max_bytes = bytes;
	return (0);
}

int
__memp_get_cache_max(DB_ENV *dbenv, uint32_t *gbytesp, uint32_t *bytesp)
{
	*gbytesp = dbenv->cache_max_gbytes;
	*bytesp = dbenv->cache_max_bytes;
	return (0);
}

static int
__memp_set_mp_max_openfd(DB_ENV *dbenv, int maxopenfd)
{
	dbenv->mp_max_openfd = maxopenfd;
	return (0);
}

static int
__memp_get_mp_max_openfd(DB_ENV *dbenv, int *maxopenfdp)
{
	*maxopenfdp = dbenv->mp_max_openfd;
	return (0);
}

static int
__memp_set_mp_max_write(DB_ENV *dbenv, int maxwrite, db_timeout_t sleep)
{
	dbenv->mp_max_write = maxwrite;
	dbenv->mp_max_write_sleep = sleep;
	return (0);
}

static int
__memp_get_mp_max_write(DB_ENV *dbenv, int *maxwritep, db_timeout_t *sleepp)
{
	*maxwritep = dbenv->mp_max_write;
	*sleepp = dbenv->mp_max_write_sleep;
	return (0);
}

static int
__memp_set_mp_mmapsize(DB_ENV *dbenv, size_t size)
{
	dbenv->mp_mmapsize = size;
	return (0);
}

static int
__memp_get_mp_mmapsize(DB_ENV *dbenv, size_t *sizep)
{
	*sizep = dbenv->mp_mmapsize;
	return (0);
}

static int
__memp_set_mp_pagesize(DB_ENV *dbenv, uint32_t pagesize)
{
	ENV_ILLEGAL_AFTER_OPEN(dbenv->env, "DB_ENV->set_mp_pagesize");
	dbenv->mp_pagesize = pagesize;
	return (0);
}

static int
__memp_get_mp_pagesize(DB_ENV *dbenv, uint32_t *pagesizep)
{
	*pagesizep = dbenv->mp_pagesize;
	return (0);
}

static int
__memp_set_mp_tablesize(DB_ENV *dbenv, uint32_t tablesize)
{
	ENV_ILLEGAL_AFTER_OPEN(dbenv->env, "DB_ENV->set_mp_tablesize");
	dbenv->mp_tablesize = tablesize;
	return (0);
}

static int
__memp_get_mp_tablesize(DB_ENV *dbenv, uint32_t *tablesizep)
{
	*tablesizep = dbenv->mp_tablesize;
	return (0);
}

#define	MP_MISSING(name)						\
	__env_subsystem_missing_error(dbenv->env, "DB_ENV->" name,	\
	    DB_INIT_MPOOL)

int
__memp_fcreate_pp(DB_ENV *dbenv, DB_MPOOLFILE **dbmfpp, uint32_t flags)
{
	(void)flags;
	*dbmfpp = NULL;
	return (MP_MISSING("memp_fcreate"));
}

int
__memp_register_pp(DB_ENV *dbenv, int ftype,
    int (*pgin)(DB_ENV *, db_pgno_t, void *, DBT *),
    int (*pgout)(DB_ENV *, db_pgno_t, void *, DBT *))
{
	(void)ftype; (void)pgin; (void)pgout;
	return (MP_MISSING("memp_register"));
}

static int
__memp_stat_pp(DB_ENV *dbenv, DB_MPOOL_STAT **gspp, DB_MPOOL_FSTAT ***fspp,
    uint32_t flags)
{
	(void)gspp; (void)fspp; (void)flags;
	return (MP_MISSING("memp_stat"));
}

static int
__memp_stat_print_pp(DB_ENV *dbenv, uint32_t flags)
{
	(void)flags;
	return (MP_MISSING("memp_stat_print"));
}

static int
__memp_sync_pp(DB_ENV *dbenv, DB_LSN *lsnp)
{
	(void)lsnp;
	return (MP_MISSING("memp_sync"));
}

static int
__memp_trickle_pp(DB_ENV *dbenv, int pct, int *nwrotep)
{
	(void)pct; (void)nwrotep;
	return (MP_MISSING("memp_trickle"));
}

static int
__memp_set_config(DB_ENV *dbenv, uint32_t which, int on)
{
	(void)dbenv; (void)which; (void)on;
	return (0);
}

static int
__memp_get_config(DB_ENV *dbenv, uint32_t which, int *onp)
{
	(void)dbenv; (void)which;
	*onp = 0;
	return (0);
}

void
__memp_dbenv_methods(DB_ENV *dbenv)
{
	dbenv->get_cache_max = __memp_get_cache_max;
	dbenv->get_cachesize = __memp_get_cachesize;
	dbenv->get_mp_max_openfd = __memp_get_mp_max_openfd;
	dbenv->get_mp_max_write = __memp_get_mp_max_write;
	dbenv->get_mp_mmapsize = __memp_get_mp_mmapsize;
	dbenv->get_mp_pagesize = __memp_get_mp_pagesize;
	dbenv->get_mp_tablesize = __memp_get_mp_tablesize;
	dbenv->memp_fcreate = __memp_fcreate_pp;
	dbenv->memp_register = __memp_register_pp;
	dbenv->memp_stat = __memp_stat_pp;
	dbenv->memp_stat_print = __memp_stat_print_pp;
	dbenv->memp_sync = __memp_sync_pp;
	dbenv->memp_trickle = __memp_trickle_pp;
	dbenv->set_cache_max = __memp_set_cache_max;
	dbenv->set_cachesize = __memp_set_cachesize;
	dbenv->set_mp_max_openfd = __memp_set_mp_max_openfd;
	dbenv->set_mp_max_write = __memp_set_mp_max_write;
	dbenv->set_mp_mmapsize = __memp_set_mp_mmapsize;
	dbenv->set_mp_pagesize = __memp_set_mp_pagesize;
	dbenv->set_mp_tablesize = __memp_set_mp_tablesize;
	dbenv->memp_get_config = __memp_get_config;
	dbenv->memp_set_config = __memp_set_config;
}
