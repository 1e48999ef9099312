// The scratch environment every storage test program can build on: a
// handle in a fresh directory (or a home the test names) with the
// subsystems, flags and settings of ScratchOptions, its errors and
// messages captured into `cap'; and the key and data helpers the tests
// share (items over strings, numbered keys, put and get of a pair, a
// cursor step, a file's bytes read and written whole).
// Header only, included as "../support/scratch_env.h"; the per-folder
// helpers (mp_test_util.h, lock_test_util.h, ...) build on it.
#ifndef TESTS_STORAGE_SUPPORT_SCRATCH_ENV_H
#define TESTS_STORAGE_SUPPORT_SCRATCH_ENV_H

#include "storage_support.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace kvtest {

// What a scratch environment is opened with.  Zero means the library's
// default; a setter that fails is a fault of the test's set-up and is
// reported as a test failure.
struct ScratchOptions {
	uint32_t flags = DB_CREATE | DB_INIT_MPOOL | DB_THREAD;
	uint32_t gbytes = 0;		// cache size: gbytes and bytes
	uint32_t bytes = 0;
	int ncache = 1;
	size_t mmapsize = 0;
	uint32_t thread_count = 0;	// > 0: track threads
	uint32_t lg_bsize = 0;		// log buffer size
	uint32_t lg_max = 0;		// log file size
	bool log_in_memory = false;
	bool capture_messages = true;	// messages as well as errors
	// Anything else, run on the handle before the open.
	std::function<void(DB_ENV *)> configure;
	// The environment's home; empty: the scratch directory.
	std::string home;
	// The mode of the files the open creates; 0: the library's default.
	int mode = 0600;
};

// A handle with its errors (and messages) captured into cap, in a scratch
// directory removed at the end; closed at the end unless the test closed
// or released it.
class ScratchEnv {
public:
	ScratchEnv() : home_(dir_.path()) {}
	explicit ScratchEnv(const ScratchOptions &o) : home_(dir_.path())
	{
		open_ret = open(o);
	}
	virtual ~ScratchEnv() { close(); }
	ScratchEnv(const ScratchEnv &) = delete;
	ScratchEnv &operator=(const ScratchEnv &) = delete;

	// A new handle (the old one closed), reporting into cap.
	int create(bool messages = true)
	{
		int ret;

		close();
		if ((ret = db_env_create(&dbenv_, 0)) != 0) {
			dbenv_ = nullptr;
			return (ret);
		}
		capture_into(dbenv_, &cap, messages);
		return (0);
	}
	// A new handle configured by o and opened; returns the open's result.
	int open(const ScratchOptions &o)
	{
		int ret;

		if ((ret = create(o.capture_messages)) != 0)
			return (ret);
		if (!o.home.empty())
			home_ = o.home;
		if (o.bytes != 0 || o.gbytes != 0) {
			EXPECT_EQ(dbenv_->set_cachesize(dbenv_, o.gbytes,
			    o.bytes, o.ncache), 0);
		}
		if (o.mmapsize != 0) {
			EXPECT_EQ(dbenv_->set_mp_mmapsize(dbenv_,
			    o.mmapsize), 0);
		}
		if (o.thread_count != 0) {
			EXPECT_EQ(dbenv_->set_thread_count(dbenv_,
			    o.thread_count), 0);
		}
		if (o.lg_bsize != 0) {
			EXPECT_EQ(dbenv_->set_lg_bsize(dbenv_, o.lg_bsize), 0);
		}
		if (o.lg_max != 0) {
			EXPECT_EQ(dbenv_->set_lg_max(dbenv_, o.lg_max), 0);
		}
		if (o.log_in_memory) {
			EXPECT_EQ(dbenv_->log_set_config(dbenv_,
			    DB_LOG_IN_MEMORY, 1), 0);
		}
		if (o.configure)
			o.configure(dbenv_);
		return (dbenv_->open(dbenv_, home_.c_str(), o.flags, o.mode));
	}
	int close(uint32_t flags = 0)
	{
		int ret = 0;

		if (dbenv_ != nullptr)
			ret = dbenv_->close(dbenv_, flags);
		dbenv_ = nullptr;
		return (ret);
	}
	// Forget the handle without closing it (a forked child's copy, or a
	// handle the test closed or removed itself).
	void release() { dbenv_ = nullptr; }

	DB_ENV *operator->() const { return dbenv_; }
	DB_ENV *get() const { return dbenv_; }
	DB_ENV *dbenv() const { return dbenv_; }
	struct __env *env() const { return dbenv_->env; }
	const std::string &home() const { return home_; }
	// The scratch directory (the home unless the options named another).
	const TempDir &dir() const { return dir_; }
	std::string file(const std::string &name) const
	{
		return home_ + "/" + name;
	}

	Captured cap;
	int open_ret = 0;

private:
	TempDir dir_;
	std::string home_;
	DB_ENV *dbenv_ = nullptr;
};

// An item over bytes that outlive it: a string the caller keeps, or a
// literal.  A temporary string would leave the item pointing at freed
// memory, so that form does not compile.
inline DBT
dbt_of(const void *data, size_t size)
{
	DBT d;
	memset(&d, 0, sizeof(d));
	d.data = (void *)data;
	d.size = (uint32_t)size;
	return d;
}

inline DBT
dbt_of(const std::string &s)
{
	return dbt_of(s.data(), s.size());
}

inline DBT
dbt_of(const char *s)
{
	return dbt_of(s, strlen(s));
}

DBT dbt_of(std::string &&) = delete;

// The bytes of an item as a string.
inline std::string
str(const DBT &d)
{
	return item_bytes(d);
}

// Key i as prefix and i in width digits ("key0007"), so that keys sort
// as their numbers do.
inline std::string
key_of(int i, int width = 4, const char *prefix = "key")
{
	char b[64];
	snprintf(b, sizeof(b), "%s%0*d", prefix, width, i);
	return b;
}

// Put the pair (k, d) into dbp in txn.
inline int
put(DB *dbp, DB_TXN *txn, const std::string &k, const std::string &d,
    uint32_t flags = 0)
{
	DBT key = dbt_of(k), data = dbt_of(d);
	return (dbp->put(dbp, txn, &key, &data, flags));
}

// Get k's data from dbp in txn into *out (left as is on an error).
inline int
get(DB *dbp, DB_TXN *txn, const std::string &k, std::string *out,
    uint32_t flags = 0)
{
	DBT key = dbt_of(k), data;
	memset(&data, 0, sizeof(data));
	int ret = dbp->get(dbp, txn, &key, &data, flags);
	if (ret == 0 && out != nullptr)
		*out = item_bytes(data);
	return (ret);
}

// One cursor step with op: 0 and the pair found in *k and *d, or the
// error (the strings left as they were).
inline int
step(DBC *c, uint32_t op, std::string *k, std::string *d)
{
	DBT key, data;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	int ret = c->get(c, &key, &data, op);
	if (ret == 0) {
		k->assign((const char *)key.data, key.size);
		d->assign((const char *)data.data, data.size);
	}
	return (ret);
}

// A file's bytes, "" when it cannot be read.
inline std::string
read_file(const std::string &path)
{
	std::ifstream f(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(f)),
	    std::istreambuf_iterator<char>());
}

// Replace a file's bytes (creating it).
inline void
write_file(const std::string &path, const std::string &bytes)
{
	std::ofstream f(path, std::ios::binary | std::ios::trunc);
	f.write(bytes.data(), (std::streamsize)bytes.size());
}

} // namespace kvtest

#endif
