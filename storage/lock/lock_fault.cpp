/*
 * lock/lock_fault.cpp --
 *	Fault injection for lock requests.  A test arms the nth request that
 *	the lock manager would grant at once to fail as a conflict would end
 *	it: a request that may wait as the victim of a deadlock detector
 *	(DB_LOCK_DEADLOCK), one that may not as refused (DB_LOCK_NOTGRANTED).
 *	Stepping nth through every request of one operation runs each of the
 *	operation's lock requests into the failure in turn, in one thread,
 *	without a second thread to make the conflict.  Only requests that
 *	another locker's lock could refuse are counted: a locker asking
 *	again for a lock it holds, or for a read of an object its family
 *	holds, is never made to fail; asking for a write of such an object
 *	(an upgrade) is.
 *
 *	A fault may be armed for one locker's requests alone (a transaction's
 *	id is its locker's): the requests of others, another thread's among
 *	them, are then neither counted nor failed.
 *
 *	A recording pass counts the same requests and fails none: it keeps
 *	the object and mode of the nth, so that a test can have another
 *	locker hold that object and the request meet a real conflict, a wait
 *	that a deadlock detector or a timeout ends.
 *
 *	With nothing armed a check is one relaxed atomic load.  The state is
 *	process-wide; it is meant to be set by a test between operations.
 */
#include "kdb_int.h"
#include "lock/lock_int.h"

#include <atomic>

/* Nonzero while a fault is armed (lock.h reads it inline). */
int __lock_fault_on;

namespace {

std::atomic<uint32_t> lock_fault_nth{0};
std::atomic<uint32_t> lock_fault_times{0};
std::atomic<uint32_t> lock_fault_seen{0};
std::atomic<uint32_t> lock_fault_hit{0};
std::atomic<uint32_t> lock_fault_refused{0};
std::atomic<uint32_t> lock_fault_locker{0};
/* Recording: the nth request's object and mode, kept, not failed. */
std::atomic<bool> lock_fault_recording{false};
uint8_t lock_fault_obj[LOCK_FAULT_OBJ_MAX];
uint32_t lock_fault_obj_size;
db_lockmode_t lock_fault_obj_mode;
int lock_fault_obj_nowait;

} // namespace

void
__lock_fault_set(uint32_t nth, uint32_t times)
{
	__lock_fault_set_for(0, nth, times);
}

void
__lock_fault_set_for(uint32_t locker, uint32_t nth, uint32_t times)
{
	__atomic_store_n(&__lock_fault_on, 0, __ATOMIC_RELAXED);
	lock_fault_recording.store(false, std::memory_order_relaxed);
	lock_fault_locker.store(locker, std::memory_order_relaxed);
	lock_fault_seen.store(0, std::memory_order_relaxed);
	lock_fault_hit.store(0, std::memory_order_relaxed);
	lock_fault_refused.store(0, std::memory_order_relaxed);
	lock_fault_nth.store(nth, std::memory_order_relaxed);
	lock_fault_times.store(times, std::memory_order_relaxed);
	__atomic_store_n(&__lock_fault_on, nth != 0, __ATOMIC_RELEASE);
}

void
__lock_fault_record(uint32_t locker, uint32_t nth)
{
	__lock_fault_set_for(locker, nth, 1);
	__atomic_store_n(&__lock_fault_on, 0, __ATOMIC_RELAXED);
	lock_fault_obj_size = 0;
	lock_fault_recording.store(true, std::memory_order_relaxed);
	__atomic_store_n(&__lock_fault_on, nth != 0, __ATOMIC_RELEASE);
}

int
__lock_fault_recorded(void *buf, uint32_t *sizep, db_lockmode_t *modep,
    int *nowaitp)
{
	if (lock_fault_hit.load(std::memory_order_acquire) == 0)
		return (0);
	memcpy(buf, lock_fault_obj, lock_fault_obj_size);
	*sizep = lock_fault_obj_size;
	*modep = lock_fault_obj_mode;
	*nowaitp = lock_fault_obj_nowait;
	return (1);
}

void
__lock_fault_clear(void)
{
	__atomic_store_n(&__lock_fault_on, 0, __ATOMIC_RELEASE);
	lock_fault_nth.store(0, std::memory_order_relaxed);
}

uint32_t
__lock_fault_hits(void)
{
	return (lock_fault_hit.load(std::memory_order_relaxed));
}

uint32_t
__lock_fault_refusals(void)
{
	return (lock_fault_refused.load(std::memory_order_relaxed));
}

uint32_t
__lock_fault_calls(void)
{
	return (lock_fault_seen.load(std::memory_order_relaxed));
}

/*
 * Count one grantable request of locker for obj in mode (nowait: one that
 * may not wait): nonzero when it is to fail.
 */
int
__lock_fault_check(uint32_t locker, int nowait, const DBT *obj,
    db_lockmode_t mode)
{
	uint32_t n, nth, only, times;

	only = lock_fault_locker.load(std::memory_order_relaxed);
	if (only != 0 && locker != only)
		return (0);
	n = lock_fault_seen.fetch_add(1, std::memory_order_relaxed) + 1;
	nth = lock_fault_nth.load(std::memory_order_relaxed);
	times = lock_fault_times.load(std::memory_order_relaxed);
	if (nth == 0 || n < nth || (times != 0 && n >= nth + times))
		return (0);
	if (lock_fault_recording.load(std::memory_order_relaxed)) {
		if (n != nth || obj->size > LOCK_FAULT_OBJ_MAX)
			return (0);
		memcpy(lock_fault_obj, obj->data, obj->size);
		lock_fault_obj_size = obj->size;
		lock_fault_obj_mode = mode;
		lock_fault_obj_nowait = nowait;
		lock_fault_hit.fetch_add(1, std::memory_order_release);
		return (0);
	}
	lock_fault_hit.fetch_add(1, std::memory_order_relaxed);
	if (nowait)
		lock_fault_refused.fetch_add(1, std::memory_order_relaxed);
	return (1);
}
