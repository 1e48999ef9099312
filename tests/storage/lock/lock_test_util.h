// Helpers shared by the lock manager's tests: an environment with locking
// in a scratch home, captured messages, lock objects and waiting for
// blocked requests.
#ifndef LOCK_TEST_UTIL_H
#define LOCK_TEST_UTIL_H

#include "kdb_int.h"
#include "lock/lock_int.h"
#include "../support/scratch_env.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace locktest {

using kvtest::Captured;
using kvtest::capture_err;
using kvtest::capture_msg;

// An environment with locking in a fresh directory, removed at the end:
// the shared scratch environment with the lock manager's accessors.
class LockEnv : public kvtest::ScratchEnv {
public:
	using Config = std::function<void(DB_ENV *)>;

	// Create a handle, configure it and open it; returns open's result.
	int open(const Config &config = nullptr,
	    uint32_t flags = DB_CREATE | DB_INIT_LOCK | DB_THREAD)
	{
		kvtest::ScratchOptions o;

		o.flags = flags;
		o.configure = config;
		return (kvtest::ScratchEnv::open(o));
	}

	DB_LOCKTAB *lt() const { return env()->lk_handle; }
	LOCK_REGION *region() const { return LOCK_REGION_OF(lt()); }

	uint32_t id()
	{
		uint32_t id = 0;
		EXPECT_EQ(dbenv()->lock_id(dbenv(), &id), 0);
		return (id);
	}
	DB_LOCKER *locker(uint32_t id)
	{
		DB_LOCKER *lk = nullptr;
		EXPECT_EQ(__lock_find_locker(lt(), id, 1, &lk), 0);
		return (lk);
	}

	// Total requests that have started to wait, over every bucket.
	uint64_t conflict_waits() const
	{
		uint64_t n = 0;
		LOCK_REGION *r = LOCK_REGION_OF(lt());
		for (uint32_t i = 0; i < r->object_table_size; ++i)
			n += lt()->bucket_stats[i].conflict_waits;
		return (n);
	}
	// Wait until at least n requests have started to wait.
	bool wait_for_waiters(uint64_t n) const
	{
		for (int i = 0; i < 5000; ++i) {
			if (conflict_waits() >= n)
				return (true);
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return (false);
	}
};

// A lock object naming a string.
struct Obj {
	explicit Obj(std::string s) : bytes(std::move(s))
	{
		memset(&dbt, 0, sizeof(dbt));
		dbt.data = &bytes[0];
		dbt.size = (uint32_t)bytes.size();
	}
	Obj(const Obj &o) : Obj(o.bytes) {}
	DBT *get() { return &dbt; }
	std::string bytes;
	DBT dbt;
};

// The 28-byte object of a page, record or handle.
inline DB_LOCK_ILOCK
ilock(db_pgno_t pgno, uint8_t file, uint32_t type = DB_PAGE_LOCK)
{
	DB_LOCK_ILOCK l;
	memset(&l, 0, sizeof(l));
	l.pgno = pgno;
	for (int i = 0; i < DB_FILE_ID_LEN; ++i)
		l.fileid[i] = (uint8_t)(file + i);
	l.type = type;
	return (l);
}

// An item over bytes the caller keeps.
using kvtest::dbt_of;

}  // namespace locktest

#endif  // LOCK_TEST_UTIL_H
