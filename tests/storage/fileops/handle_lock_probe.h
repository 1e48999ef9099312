// Whether a fresh locker could take a handle lock (file id, page number)
// in a mode at once, and the deferred events of a transaction by kind.
#ifndef HANDLE_LOCK_PROBE_H
#define HANDLE_LOCK_PROBE_H

#include "fop_test_util.h"

#include <vector>

namespace foptest {

inline int
try_handle_lock(ENV *env, const uint8_t *fid, uint32_t pgno,
    db_lockmode_t mode)
{
	DB_LOCKER *locker = nullptr;
	uint32_t id;
	int ret = __lock_allocate_id(env, &id, &locker);
	if (ret != 0)
		return ret;
	kvtest::LockObject o(fid, pgno, DB_HANDLE_LOCK);
	DB_LOCK lock;
	LOCK_INIT(lock);
	ret = __lock_acquire(env, locker, DB_LOCK_NOWAIT, &o.dbt, mode,
	    &lock);
	if (ret == 0) {
		EXPECT_EQ(__lock_release(env, &lock), 0);
	}
	EXPECT_EQ(__lock_locker_discard(env, locker), 0);
	return ret;
}

inline std::vector<TXN_DEFERRED_EVENT *>
events_of(DB_TXN *txn, uint32_t kind)
{
	std::vector<TXN_DEFERRED_EVENT *> out;
	for (TXN_DEFERRED_EVENT *ev = txn->events; ev != nullptr;
	    ev = ev->next)
		if (ev->kind == kind)
			out.push_back(ev);
	return out;
}

} // namespace foptest

#endif
