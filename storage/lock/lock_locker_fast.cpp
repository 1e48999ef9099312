/*
 * lock/lock_locker_fast.cpp --
 *	Looks at the lock region that a transaction's begin and end make on
 *	every transaction, done without the region mutex: the default
 *	transaction timeout, and whether the end of a transaction has any lock
 *	of its locker to release.  Both read single aligned words that their
 *	writers change under the region's mutexes; a reader racing with such a
 *	change sees the old value or the new one, as it would had it taken the
 *	mutex a moment earlier or later.
 */
#include "kdb_int.h"
#include "lock/lock_int.h"

/*
 * __lock_region_txn_timeout --
 *	The environment's default transaction timeout as the lock region holds
 *	it (DB_ENV->set_timeout with DB_SET_TXN_TIMEOUT), 0 for none.
 */
db_timeout_t
__lock_region_txn_timeout(ENV *env)
{
	LOCK_REGION *region;

	region = LOCK_REGION_OF(env->lk_handle);
	return (__atomic_load_n(&region->txn_timeout, __ATOMIC_RELAXED));
}

/*
 * __lock_locker_release_needed --
 *	Whether the release of every lock of a transaction's locker has work
 *	to do: the locker has a lock record on its list, or the environment
 *	detects deadlocks on its own, which a release also starts when one is
 *	due.  Only the transaction's own thread changes its locker's list when
 *	it ends, so the look needs no mutex.
 */
int
__lock_locker_release_needed(ENV *env, const DB_LOCKER *locker)
{
	LOCK_REGION *region;

	region = LOCK_REGION_OF(env->lk_handle);
	return (__atomic_load_n(&locker->held_locks.first, __ATOMIC_RELAXED) !=
	    LK_NONE ||
	    __atomic_load_n(&region->detect_policy, __ATOMIC_RELAXED) != 0);
}
