/*
 * lock/lock_prefetch.cpp --
 *	Warming the lock table ahead of a request: a caller that knows which
 *	object it will lock next (a scan, one page ahead) asks for the lines
 *	the request reads first, the object's hash bucket and its statistics,
 *	so that the request later finds them in the cache.  Nothing is locked:
 *	the reads only choose addresses, all inside the lock region, and a
 *	prefetch never faults.
 */
#include "kdb_int.h"
#include "lock/lock_int.h"

/*
 * __lock_prefetch --
 *	Ask for the bucket of object obj and its statistics, for writing (a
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
	__builtin_prefetch(LOCK_OBJ_HEAD(lt, bucket), 1);
	/* The statistics span two lines: the counters and the chain length. */
	__builtin_prefetch(&lt->bucket_stats[bucket], 1);
	__builtin_prefetch(&lt->bucket_stats[bucket].hash_len, 1);
}
