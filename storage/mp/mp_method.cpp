/*
 * mp/mp_method.cpp --
 *	The cache's DB_ENV methods: size and number of cache regions, the
 *	open-file, write-throttling, mapping, page-size and table-size
 *	settings, the two run-time switches, and the method table.
 *
 *	Settings given before open live in the DB_ENV; once the cache exists
 *	the ones that can change while it runs live in region 0's MPOOL,
 *	under its mtx_region (memp_flags is read and written without a
 *	lock).  An open environment without a cache refuses them with the
 *	subsystem-missing error.
 */
#include "kdb_int.h"
#include "mp/mp_int.h"

/* Largest cache per region, in gigabytes, accepted before open. */
#define	MP_MAX_GBYTES_PER_REGION	10000
/* Caches below this size get a quarter more plus a little slack. */
#define	MP_SMALL_CACHE			(500 * 1024 * 1024)
#define	MP_SMALL_CACHE_SLACK		2072
/* The smallest cache region. */
#define	MP_MIN_REGION			20480

/* An open environment without a cache refuses the method. */
#define	MP_NO_CACHE_CHECK(env, name)					\
	(ENV_OPENED(env) ?						\
	    __env_requires_config(env, (env)->mp_handle, name, DB_INIT_MPOOL) : 0)

// Normalises the request first, then either resizes the running cache or stores the result in the
// DB_ENV. What is kept is the adjusted size, so before open get_cachesize can report more than the
// caller asked for.
static int
__memp_set_cachesize(DB_ENV *dbenv, uint32_t gbytes, uint32_t bytes,
    int arg_ncache)
{
	ENV *env;
	uint32_t ncache;

	env = dbenv->env;
	// A count below 1 means one region, which also keeps the divisions by ncache below from
	// dividing by zero.
	ncache = arg_ncache < 1 ? 1 : (uint32_t)arg_ncache;

	// Carries whole gigabytes out of bytes, so 1 GB plus 3221225472 bytes becomes 4 GB plus 0. The
	// tests below rely on bytes being under 1 GB from here on.
	gbytes += bytes / (1U << 30);
	bytes %= (1U << 30);

	// The limit is per region: 10001 GB is refused for one region but accepted for two, at 5000 GB
	// each.
	if (!ENV_OPENED(env) && gbytes / ncache > MP_MAX_GBYTES_PER_REGION) {
		__db_errx(env,
		    "individual cache size too large: maximum is 10TB");
		return (EINVAL);
	}

	if (gbytes == 0) {
		// 104857600 bytes grow to 104857600 + 26214400 + 2072 = 131074072. Even a request just
		// below the threshold stays under 1 GB after this, so no second carry into gbytes is
		// needed.
		if (bytes < MP_SMALL_CACHE)
			bytes += bytes / 4 + MP_SMALL_CACHE_SLACK;
		// The floor is tested after the increase. With 0 bytes and 4 regions, 2072 / 4 = 518 is
		// too small, so bytes becomes 4 * 20480 = 81920.
		if (bytes / ncache < MP_MIN_REGION)
			bytes = ncache * MP_MIN_REGION;
	}

	// On a running cache the region count is not passed on; it has only influenced the floor
	// above. The DB_ENV fields keep their earlier values on this path.
	if (ENV_OPENED(env) && env->mp_handle != NULL)
		return (__memp_cache_resize(env->mp_handle, gbytes, bytes));

	dbenv->cache_gbytes = gbytes;
	dbenv->cache_bytes = bytes;
	dbenv->cache_count = ncache;
	return (0);
}

// Any of the three result pointers may be NULL. With a cache, the size comes from region 0's
// statistics and the count from nreg, read here without taking mtx_region; otherwise the values
// stored by set_cachesize are returned.
static int
__memp_get_cachesize(DB_ENV *dbenv, uint32_t *gbytesp, uint32_t *bytesp,
    int *ncachep)
{
	ENV *env;
	MPOOL *mp;

	env = dbenv->env;
	DB_RET(MP_NO_CACHE_CHECK(env, "DB_ENV->get_cachesize"));
	if (env->mp_handle != NULL) {
		mp = MP_MPOOL0(env->mp_handle);
		if (gbytesp != NULL)
			*gbytesp = mp->stat.st_cache_gbytes;
		if (bytesp != NULL)
			*bytesp = mp->stat.st_cache_bytes;
		if (ncachep != NULL)
			*ncachep = (int)mp->nreg;
		return (0);
	}
	if (gbytesp != NULL)
		*gbytesp = dbenv->cache_gbytes;
	if (bytesp != NULL)
		*bytesp = dbenv->cache_bytes;
	if (ncachep != NULL)
		*ncachep = (int)dbenv->cache_count;
	return (0);
}

// Compares for equality instead of testing bits, so both switches ORed together give EINVAL.
// Callers can therefore use which directly as a single-switch mask.
static int
__memp_config_check(uint32_t which)
{
	return (which == DB_MEMP_NOTHROTTLE || which == DB_MEMP_STOP_SYNC ?
	    0 : EINVAL);
}

static int
__memp_set_config(DB_ENV *dbenv, uint32_t which, int on)
{
	ENV *env;
	MPOOL *mp;

	env = dbenv->env;
	DB_RET(MP_NO_CACHE_CHECK(env, "DB_ENV->memp_set_config"));
	if (__memp_config_check(which) != 0)
		return (EINVAL);
	// With no cache there is no memp_flags to change: a valid switch returns 0 and nothing is
	// recorded in the DB_ENV.
	if (env->mp_handle == NULL)
		return (0);
	mp = MP_MPOOL0(env->mp_handle);
	// The atomic read-modify-write changes just this switch, so a concurrent change to the other
	// one is not lost. Relaxed order suffices for the flag itself but orders no other memory.
	if (on)
		(void)__atomic_fetch_or(&mp->memp_flags, which,
		    __ATOMIC_RELAXED);
	else
		(void)__atomic_fetch_and(&mp->memp_flags, ~which,
		    __ATOMIC_RELAXED);
	return (0);
}

static int
__memp_get_config(DB_ENV *dbenv, uint32_t which, int *onp)
{
	ENV *env;
	MPOOL *mp;

	env = dbenv->env;
	// Unlike the setter, this demands the cache whether or not the environment is open, because
	// the handle is dereferenced below.
	DB_RET(__env_requires_config(env, env->mp_handle,
	    "DB_ENV->memp_get_config", DB_INIT_MPOOL));
	if (__memp_config_check(which) != 0)
		return (EINVAL);
	mp = MP_MPOOL0(env->mp_handle);
	*onp = (__atomic_load_n(&mp->memp_flags, __ATOMIC_RELAXED) &
	    which) != 0 ? 1 : 0;
	return (0);
}

/*
 * The settings that live in region 0 once the cache exists: get or set
 * them under its mtx_region, inside the thread-state entry and exit.
 */
typedef enum { MP_SET_OPENFD, MP_SET_WRITE, MP_SET_MMAP } mp_setting_t;

// The caller must have checked that mp_handle is not NULL. Only the pointers that belong to which
// are used, the rest may be NULL: ip1 for MP_SET_OPENFD, ip1 and tp for MP_SET_WRITE, sp for
// MP_SET_MMAP. They are read when set is nonzero and written otherwise.
static int
__memp_region_setting(ENV *env, mp_setting_t which, int set, int *ip1,
    db_timeout_t *tp, size_t *sp)
{
	DB_THREAD_INFO *ip;
	MPOOL *mp;
	int ret;

	mp = MP_MPOOL0(env->mp_handle);
	DB_RET(__env_enter(env, &ip));
	ret = 0;
	if (MUTEX_LOCK(env, mp->mtx_region) != 0) {
		ret = DB_RUNRECOVERY;
		// The mutex was not obtained, so the unlock is skipped, but the thread-state entry must
		// still be undone.
		goto err;
	}
	switch (which) {
	case MP_SET_OPENFD:
		if (set)
			mp->maxopenfd = *ip1;
		else
			*ip1 = mp->maxopenfd;
		break;
	case MP_SET_WRITE:
		// Both values move under one hold of the mutex, so a getter never sees the count of one
		// call with the sleep time of another.
		if (set) {
			mp->maxwrite = *ip1;
			mp->maxwrite_sleep = *tp;
		} else {
			*ip1 = mp->maxwrite;
			*tp = mp->maxwrite_sleep;
		}
		break;
	case MP_SET_MMAP:
		if (set)
			mp->mmapsize = *sp;
		else
			*sp = mp->mmapsize;
		break;
	}
	// By now the value has already been stored or fetched; a failed unlock still turns the result
	// into DB_RUNRECOVERY.
	if (MUTEX_UNLOCK(env, mp->mtx_region) != 0)
		ret = DB_RUNRECOVERY;
err:	ENV_LEAVE(env, ip);
	return (ret);
}

static int
__memp_set_mp_max_openfd(DB_ENV *dbenv, int maxopenfd)
{
	ENV *env = dbenv->env;

	DB_RET(MP_NO_CACHE_CHECK(env, "DB_ENV->set_mp_max_openfd"));
	// Past the check above, a NULL handle means the environment is not open yet, so the value
	// waits in the DB_ENV. The other setters and getters that use __memp_region_setting choose the
	// same way.
	if (env->mp_handle != NULL)
		return (__memp_region_setting(env, MP_SET_OPENFD, 1,
		    &maxopenfd, NULL, NULL));
	dbenv->mp_max_openfd = maxopenfd;
	return (0);
}

// The result pointer is written unconditionally on success, so it must not be NULL, unlike those
// of get_cachesize.
static int
__memp_get_mp_max_openfd(DB_ENV *dbenv, int *maxopenfdp)
{
	ENV *env = dbenv->env;

	DB_RET(MP_NO_CACHE_CHECK(env, "DB_ENV->get_mp_max_openfd"));
	if (env->mp_handle != NULL)
		return (__memp_region_setting(env, MP_SET_OPENFD, 0,
		    maxopenfdp, NULL, NULL));
	*maxopenfdp = dbenv->mp_max_openfd;
	return (0);
}

static int
__memp_set_mp_max_write(DB_ENV *dbenv, int maxwrite, db_timeout_t sleep)
{
	ENV *env = dbenv->env;

	DB_RET(MP_NO_CACHE_CHECK(env, "DB_ENV->set_mp_max_write"));
	if (env->mp_handle != NULL)
		return (__memp_region_setting(env, MP_SET_WRITE, 1,
		    &maxwrite, &sleep, NULL));
	dbenv->mp_max_write = maxwrite;
	dbenv->mp_max_write_sleep = sleep;
	return (0);
}

static int
__memp_get_mp_max_write(DB_ENV *dbenv, int *maxwritep, db_timeout_t *sleepp)
{
	ENV *env = dbenv->env;

	DB_RET(MP_NO_CACHE_CHECK(env, "DB_ENV->get_mp_max_write"));
	if (env->mp_handle != NULL)
		return (__memp_region_setting(env, MP_SET_WRITE, 0,
		    maxwritep, sleepp, NULL));
	*maxwritep = dbenv->mp_max_write;
	*sleepp = dbenv->mp_max_write_sleep;
	return (0);
}

static int
__memp_set_mp_mmapsize(DB_ENV *dbenv, size_t size)
{
	ENV *env = dbenv->env;

	DB_RET(MP_NO_CACHE_CHECK(env, "DB_ENV->set_mp_max_mmapsize"));
	if (env->mp_handle != NULL)
		return (__memp_region_setting(env, MP_SET_MMAP, 1,
		    NULL, NULL, &size));
	dbenv->mp_mmapsize = size;
	return (0);
}

static int
__memp_get_mp_mmapsize(DB_ENV *dbenv, size_t *sizep)
{
	ENV *env = dbenv->env;

	DB_RET(MP_NO_CACHE_CHECK(env, "DB_ENV->get_mp_max_mmapsize"));
	if (env->mp_handle != NULL)
		return (__memp_region_setting(env, MP_SET_MMAP, 0,
		    NULL, NULL, sizep));
	*sizep = dbenv->mp_mmapsize;
	return (0);
}

static int
__memp_set_mp_pagesize(DB_ENV *dbenv, uint32_t pagesize)
{
	ENV *env = dbenv->env;

	DB_RET(MP_NO_CACHE_CHECK(env, "DB_ENV->set_mp_pagesize"));
	// Refuses the call once the environment is open, even with a cache, so this setting has no
	// region 0 branch. The value itself is not checked here.
	DB_RET(__env_illegal_after_open(env, "DB_ENV->set_mp_pagesize"));
	dbenv->mp_pagesize = pagesize;
	return (0);
}

// Reports what this DB_ENV was configured with, also after open; region 0 is not consulted.
static int
__memp_get_mp_pagesize(DB_ENV *dbenv, uint32_t *pagesizep)
{
	ENV *env = dbenv->env;

	DB_RET(MP_NO_CACHE_CHECK(env, "DB_ENV->get_mp_max_pagesize"));
	*pagesizep = dbenv->mp_pagesize;
	return (0);
}

// Can be set only before open, like the page size, and is stored unchecked.
static int
__memp_set_mp_tablesize(DB_ENV *dbenv, uint32_t tablesize)
{
	ENV *env = dbenv->env;

	DB_RET(MP_NO_CACHE_CHECK(env, "DB_ENV->set_mp_tablesize"));
	DB_RET(__env_illegal_after_open(env, "DB_ENV->set_mp_tablesize"));
	dbenv->mp_tablesize = tablesize;
	return (0);
}

static int
__memp_get_mp_tablesize(DB_ENV *dbenv, uint32_t *tablesizep)
{
	ENV *env = dbenv->env;

	DB_RET(MP_NO_CACHE_CHECK(env, "DB_ENV->get_mp_max_tablesize"));
	*tablesizep = dbenv->mp_tablesize;
	return (0);
}

// The static functions above are reachable only through these pointers, so a new method needs an
// assignment here as well. Nothing but pointers is stored, and no cache has to exist yet.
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
	dbenv->memp_stat = __memp_stat_entry;
	dbenv->memp_stat_print = __memp_stat_print_entry;
	dbenv->memp_sync = __memp_sync_entry;
	dbenv->memp_trickle = __memp_trickle_entry;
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
