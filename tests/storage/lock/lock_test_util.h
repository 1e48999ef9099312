// Helpers shared by the lock manager's tests: an environment with locking
// in a scratch home, captured messages, lock objects and waiting for
// blocked requests.
#ifndef LOCK_TEST_UTIL_H
#define LOCK_TEST_UTIL_H

#include "kdb_int.h"
#include "lock/lock_int.h"
#include "../support/storage_support.h"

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

// An environment with locking in a fresh directory, removed at the end.
class LockEnv {
public:
	using Config = std::function<void(DB_ENV *)>;

	~LockEnv() { close(); }

	// Create a handle, configure it and open it; returns open's result.
	int open(const Config &config = nullptr,
	    uint32_t flags = DB_CREATE | DB_INIT_LOCK | DB_THREAD)
	{
		int ret;

		if ((ret = create()) != 0)
			return (ret);
		if (config)
			config(dbenv_);
		return (dbenv_->open(dbenv_, home().c_str(), flags, 0600));
	}
	int create()
	{
		int ret;

		close();
		if ((ret = db_env_create(&dbenv_, 0)) != 0)
			return (ret);
		kvtest::capture_into(dbenv_, &cap);
		return (0);
	}
	void close()
	{
		if (dbenv_ != nullptr)
			(void)dbenv_->close(dbenv_, 0);
		dbenv_ = nullptr;
	}
	// Forget the handle without closing it (a forked child's copy).
	void release() { dbenv_ = nullptr; }

	DB_ENV *operator->() const { return dbenv_; }
	DB_ENV *dbenv() const { return dbenv_; }
	ENV *env() const { return dbenv_->env; }
	DB_LOCKTAB *lt() const { return dbenv_->env->lk_handle; }
	LOCK_REGION *region() const { return LOCK_REGION_OF(lt()); }
	const std::string &home() const { return dir_.path(); }

	uint32_t id()
	{
		uint32_t id = 0;
		EXPECT_EQ(dbenv_->lock_id(dbenv_, &id), 0);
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
		LOCK_REGION *r = LOCK_REGION_OF(dbenv_->env->lk_handle);
		for (uint32_t i = 0; i < r->object_table_size; ++i)
			n += dbenv_->env->lk_handle->bucket_stats[i].conflict_waits;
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

	Captured cap;

private:
	kvtest::TempDir dir_;
	DB_ENV *dbenv_ = nullptr;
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

inline DBT
dbt_of(void *p, uint32_t size)
{
	DBT d;
	memset(&d, 0, sizeof(d));
	d.data = p;
	d.size = size;
	return (d);
}

}  // namespace locktest

#endif  // LOCK_TEST_UTIL_H
