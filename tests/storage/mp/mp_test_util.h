// Helpers shared by the cache tests: a scratch home, an environment with a
// cache whose messages are captured, files of a chosen size, and a cache
// file handle that closes itself.
#ifndef MP_TEST_UTIL_H
#define MP_TEST_UTIL_H

#include "kdb_int.h"
#include "mp/mp_int.h"
#include "../support/scratch_env.h"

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

// Settings of a test environment: the shared scratch options (a cache
// environment by default).
using EnvConfig = kvtest::ScratchOptions;

// An environment in a scratch home (or the home given); its errors are
// captured, its messages are not.  Closed at the end of the test.
class Env : public kvtest::ScratchEnv {
public:
	explicit Env(const EnvConfig &cfg = EnvConfig(),
	    const std::string &home = std::string())
	    : kvtest::ScratchEnv(options(cfg, home))
	{
	}
	DB_MPOOL *dbmp() const { return env()->mp_handle; }
	MPOOL *mp0() const { return MP_MPOOL0(dbmp()); }

private:
	static kvtest::ScratchOptions options(const EnvConfig &cfg,
	    const std::string &home)
	{
		kvtest::ScratchOptions o = cfg;
		o.capture_messages = false;
		if (!home.empty())
			o.home = home;
		return o;
	}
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

// The pages of mfp read in so far: its striped counts folded first.
inline uint64_t
read_ins(MPOOLFILE *mfp)
{
	__memp_file_hits_fold(mfp);
	return mfp->stat.st_read_in;
}

// A cache region's statistics, its threads' striped counts folded first.
inline const DB_MPOOL_STAT &
region_stat(MPOOL *c_mp)
{
	__memp_stripes_fold(c_mp);
	return c_mp->stat;
}

inline void
make_file(const std::string &path, size_t size, int fill = 0)
{
	std::ofstream f(path, std::ios::binary | std::ios::trunc);
	std::string buf(size, (char)fill);
	f.write(buf.data(), (std::streamsize)buf.size());
}

} // namespace mptest

#endif
