/*
 * lock/lock_prefetch.cpp --
 *	Warming the lock table ahead of a request: a caller that knows which
 *	object it will lock next (a scan, one page ahead) asks for the lines
 *	the request reads first, the object's hash bucket with its counters,
 *	so that the request later finds them in the cache.  Nothing is locked:
 *	the reads only choose addresses, all inside the lock region, and a
 *	prefetch never faults.
 *
 *	And the look at a bucket without its mutex that lets a read go without
 *	a lock when no lock of the bucket is held (__lock_prefetch_unheld):
 *	the read looks at the bucket's seq and its chain's head, never the
 *	chain.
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

/*
 * __lock_prefetch_unheld --
 *	Warm obj's bucket, and note in *up where it keeps seq and its chain's
 *	head, for __lock_unheld_begin and __lock_unheld_end (lock.h).
 *
 *	Why those stand in for a read lock taken before a read and given back
 *	after it: an object is in its bucket's chain from before its first lock
 *	is granted until after its last is released.  An empty chain, read
 *	after an even seq, says that no lock of the bucket was held then; seq
 *	unchanged after the read says that no object was linked since, so no
 *	lock was granted before the read's last load.  The release of the last
 *	lock before the chain emptied came after every change the lock guarded
 *	(__lock_free_object fences it), and the acquire load of the head
 *	orders the read after it.
 */
void
__lock_prefetch_unheld(ENV *env, const DBT *obj, DB_LOCK_UNHELD *up)
{
	DB_LOCKTAB *lt;
	LOCK_OBJ_BUCKET *bs;

	lt = env->lk_handle;
	bs = &lt->object_table[LOCK_BUCKET_OF(lt, __lock_object_hash(obj))];
	/* For reading: a read with no lock writes nothing of the bucket. */
	__builtin_prefetch(bs, 0);
	up->seqp = &bs->seq;
	up->firstp = &bs->head.first;
}
