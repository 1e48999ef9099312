/*
 * mp/mp_trickle.cpp --
 *	Trickle writing (DB_ENV->memp_trickle): write dirty buffers until a
 *	given share of the cache is clean, so that page gets find clean
 *	buffers to reuse instead of writing one themselves.  The writing is
 *	done by __memp_sync_pages (mp/mp_sync.cpp) in the calling thread; the
 *	cache starts no thread of its own.
 */
#include "kdb_int.h"
#include "mp/mp_int.h"

/* DB_ENV->memp_trickle. */
int
__memp_trickle_entry(DB_ENV *dbenv, int pct, int *nwrotep)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int rep_check, ret;

	env = dbenv->env;
	DB_RET(__env_requires_config(env, env->mp_handle, "memp_trickle",
	    DB_INIT_MPOOL));

	DB_RET(__env_enter(env, &ip));
	rep_check = __rep_is_replicated(env);
	if (rep_check && (ret = __rep_api_enter_env(env, 0)) != 0)
		goto err;
	ret = __memp_trickle_body(env, pct, nwrotep);
	if (rep_check)
		DB_TRET(__rep_api_leave(env));
err:	ENV_LEAVE(env, ip);
	return (ret);
}

/*
 * __memp_trickle_body --
 *	Write enough dirty buffers that pct percent of the cache's buffers
 *	are clean.  The sync stops early when DB_MEMP_STOP_SYNC is set.
 */
int
__memp_trickle_body(ENV *env, int pct, int *nwrotep)
{
	DB_MPOOL *dbmp;
	MPOOL *c_mp, *mp;
	REGINFO *infop;
	uint32_t clean, dirty, dtmp, i, need, total, wrote;
	int ret;

	dbmp = env->mp_handle;
	mp = MP_MPOOL0(dbmp);
	if (nwrotep != NULL)
		*nwrotep = 0;

	if (pct < 1 || pct > 100) {
		__db_errx(env,
		    "DB_ENV->memp_trickle: %d: percent must be between 1 and 100",
		    pct);
		return (EINVAL);
	}

	total = dirty = 0;
	for (i = 0; i < mp->nreg; ++i) {
		infop = &dbmp->reginfo[i];
		if ((c_mp = (MPOOL *)infop->primary) == NULL)
			continue;
		total += c_mp->stat.st_page_count;
		__memp_region_dirty_count(infop, c_mp, &dtmp);
		dirty += dtmp;
	}
	if (total == 0 || dirty == 0)
		return (0);

	clean = total > dirty ? total - dirty : 0;
	need = total * (uint32_t)pct / 100;
	if (clean >= need)
		return (0);

	wrote = 0;
	ret = __memp_sync_pages(env, NULL, need - clean,
	    MPSYNC_TRICKLE | MPSYNC_INTERRUPTIBLE, &wrote, NULL);
	mp->stat.st_trickle_written += wrote;
	if (nwrotep != NULL)
		*nwrotep = (int)wrote;
	return (ret);
}
