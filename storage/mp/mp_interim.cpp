/*
 * mp/mp_interim.cpp --
 *	Stand-ins for cache functions whose own files (mp_resize.cpp,
 *	the cursor-adjustment test of mp_mvcc.cpp) are not in the tree yet.
 *	Each is a weak definition: the real one replaces it as soon as it is
 *	linked, and this file goes away then.
 */
#include "kdb_int.h"

#define	MP_INTERIM	__attribute__((weak))

MP_INTERIM int
__memp_region_remove(DB_MPOOL *dbmp)
{
	__db_errx(dbmp->env, "cannot remove the last cache");
	return (EINVAL);
}

MP_INTERIM int
__memp_bucket_split(DB_MPOOL *dbmp)
{
	(void)dbmp;
	return (EINVAL);
}

MP_INTERIM int
__memp_bucket_unsplit(DB_MPOOL *dbmp)
{
	(void)dbmp;
	return (EINVAL);
}

MP_INTERIM int
__memp_bucket_move(DB_MPOOL *dbmp, uint32_t new_total, uint32_t old_bucket,
    uint32_t new_bucket)
{
	(void)dbmp; (void)new_total; (void)old_bucket; (void)new_bucket;
	return (EINVAL);
}

MP_INTERIM int
__memp_set_cache_max(DB_ENV *dbenv, uint32_t gbytes, uint32_t bytes)
{
	ENV_ILLEGAL_AFTER_OPEN(dbenv->env, "DB_ENV->set_cache_max");
	dbenv->cache_max_gbytes = gbytes;
	dbenv->cache_max_bytes = bytes;
	return (0);
}

MP_INTERIM int
__memp_get_cache_max(DB_ENV *dbenv, uint32_t *gbytesp, uint32_t *bytesp)
{
	*gbytesp = dbenv->cache_max_gbytes;
	*bytesp = dbenv->cache_max_bytes;
	return (0);
}

MP_INTERIM int
__memp_curadj_skippable(DBC *dbc, db_pgno_t pgno)
{
	(void)dbc; (void)pgno;
	return (0);
}
