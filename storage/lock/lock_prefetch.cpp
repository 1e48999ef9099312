/*
 * lock/lock_prefetch.cpp --
 *	Warming the lock table ahead of a request: a caller that knows which
 *	object it will lock next (a scan, one page ahead) asks for the lines
 *	the request reads first, the object's hash bucket with its counters,
 *	so that the request later finds them in the cache.  Nothing is locked:
 *	the reads only choose addresses, all inside the lock region, and a
 *	prefetch never faults.
 */
#include "kdb_int.h"
#include "lock/lock_int.h"

/*
 * __lock_prefetch --
 *	Ask for the bucket of object obj and its counters, for writing (a
 *	request links its object there and counts in them).
 */
void
__lock_prefetch(ENV *env, const DBT *obj)
{
	DB_LOCKTAB *lt;
	uint32_t bucket;

	if ((lt = env->lk_handle) == NULL)
		return;
	bucket = LOCK_BUCKET_OF(lt, __lock_object_hash(obj));
	/* The bucket's line holds its chain and its counters. */
	__builtin_prefetch(&lt->object_table[bucket], 1);
}
