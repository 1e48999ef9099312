// Helpers shared by the cache tests: a scratch home, an environment with a
// cache whose messages are captured, files of a chosen size, and a cache
// file handle that closes itself.
#ifndef MP_TEST_UTIL_H
#define MP_TEST_UTIL_H

#include "kdb_int.h"
#include "../support/storage_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace mptest {

using kvtest::Captured;
using kvtest::TempDir;
using kvtest::capture_err;

// Settings of a test environment.
struct EnvConfig {
	uint32_t gbytes = 0;
	uint32_t bytes = 0;		// 0: the default cache
	int ncache = 1;
	uint32_t flags = DB_CREATE | DB_INIT_MPOOL | DB_THREAD;
	size_t mmapsize = 0;
	uint32_t thread_count = 0;	// > 0: track threads
};

// An environment in a scratch home; closed at the end of the test.
class Env {
public:
	explicit Env(const EnvConfig &cfg = EnvConfig(),
	    const std::string &home = std::string())
	{
		home_ = home.empty() ? dir_.path() : home;
		EXPECT_EQ(db_env_create(&dbenv_, 0), 0);
		kvtest::capture_into(dbenv_, &cap, false);
		if (cfg.bytes != 0 || cfg.gbytes != 0) {
			EXPECT_EQ(dbenv_->set_cachesize(dbenv_, cfg.gbytes,
			    cfg.bytes, cfg.ncache), 0);
		}
		if (cfg.mmapsize != 0) {
			EXPECT_EQ(dbenv_->set_mp_mmapsize(dbenv_,
			    cfg.mmapsize), 0);
		}
		if (cfg.thread_count != 0) {
			EXPECT_EQ(dbenv_->set_thread_count(dbenv_,
			    cfg.thread_count), 0);
		}
		open_ret = dbenv_->open(dbenv_, home_.c_str(), cfg.flags, 0600);
	}
	~Env()
	{
		if (dbenv_ != nullptr)
			(void)dbenv_->close(dbenv_, 0);
	}
	int close()
	{
		int ret = dbenv_->close(dbenv_, 0);
		dbenv_ = nullptr;
		return ret;
	}
	DB_ENV *operator->() const { return dbenv_; }
	DB_ENV *get() const { return dbenv_; }
	ENV *env() const { return dbenv_->env; }
	DB_MPOOL *dbmp() const { return dbenv_->env->mp_handle; }
	MPOOL *mp0() const { return MP_MPOOL0(dbmp()); }
	std::string file(const std::string &name) const
	{
		return home_ + "/" + name;
	}
	const std::string &home() const { return home_; }

	Captured cap;
	int open_ret = 0;

private:
	TempDir dir_;
	std::string home_;
	DB_ENV *dbenv_ = nullptr;
};

// A cache file handle, closed at the end unless the test closed it.
class File {
public:
	explicit File(Env &env) : env_(env)
	{
		EXPECT_EQ(env->memp_fcreate(env.get(), &mpf_, 0), 0);
	}
	~File()
	{
		if (mpf_ != nullptr)
			(void)mpf_->close(mpf_, 0);
	}
	int open(const char *path, uint32_t flags, size_t pagesize)
	{
		return mpf_->open(mpf_, path, flags, 0600, pagesize);
	}
	// The body of open, for the flags only internal callers pass.
	int open_internal(const char *path, uint32_t flags, size_t pagesize)
	{
		return __memp_file_open(mpf_, nullptr, path, nullptr, flags,
		    0600, pagesize);
	}
	int close()
	{
		int ret = mpf_->close(mpf_, 0);
		mpf_ = nullptr;
		return ret;
	}
	// The test closed the handle through the body itself.
	void forget() { mpf_ = nullptr; }
	DB_MPOOLFILE *operator->() const { return mpf_; }
	DB_MPOOLFILE *get() const { return mpf_; }
	MPOOLFILE *mfp() const { return mpf_->mfp; }

private:
	Env &env_;
	DB_MPOOLFILE *mpf_ = nullptr;
};

inline void
make_file(const std::string &path, size_t size, int fill = 0)
{
	std::ofstream f(path, std::ios::binary | std::ios::trunc);
	std::string buf(size, (char)fill);
	f.write(buf.data(), (std::streamsize)buf.size());
}

} // namespace mptest

#endif
