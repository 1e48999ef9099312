// Helpers of the log tests: an environment with a log, record puts and
// cursor reads, and raw access to log files.
#ifndef LOG_TEST_UTIL_H
#define LOG_TEST_UTIL_H

#include "../env/env_test_util.h"

#include <cstdio>
#include <string>
#include <vector>

namespace logtest {

using envtest::Captured;
using envtest::Env;
using envtest::TempDir;
using envtest::read_file;
using envtest::write_file;

const uint32_t LOG_OPEN = DB_CREATE | DB_INIT_LOG;

inline std::string
log_name(uint32_t n)
{
	char buf[32];
	snprintf(buf, sizeof(buf), "log.%010u", n);
	return buf;
}

inline uint32_t
u32le(const std::string &b, size_t off)
{
	const uint8_t *p = (const uint8_t *)b.data() + off;
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
	    (uint32_t)p[3] << 24;
}

inline void
put_u32le(std::string &b, size_t off, uint32_t v)
{
	for (int i = 0; i < 4; ++i)
		b[off + i] = (char)(v >> (8 * i));
}

// Open dbenv in home with a log of the given maximum file size (0: the
// default) and buffer size (0: default).
inline int
open_log_env(Env &dbenv, const TempDir &home, uint32_t lg_max = 0,
    uint32_t bsize = 0, uint32_t extra = 0)
{
	if (lg_max != 0)
		(void)dbenv->set_lg_max(dbenv.get(), lg_max);
	if (bsize != 0)
		(void)dbenv->set_lg_bsize(dbenv.get(), bsize);
	return dbenv->open(dbenv.get(), home.path().c_str(),
	    LOG_OPEN | extra, 0);
}

// A body of n bytes whose first word is `type' and the rest a pattern.
inline std::string
body(size_t n, uint32_t seed = 1)
{
	std::string b(n, '\0');
	for (size_t i = 0; i < n; ++i)
		b[i] = (char)(seed * 31 + i * 7);
	if (n >= 4)
		put_u32le(b, 0, 1000 + seed);
	return b;
}

inline int
put(Env &dbenv, const std::string &b, DB_LSN *lsnp, uint32_t flags = 0)
{
	DBT dbt;
	memset(&dbt, 0, sizeof(dbt));
	dbt.data = (void *)b.data();
	dbt.size = (uint32_t)b.size();
	return dbenv->log_put(dbenv.get(), lsnp, &dbt, flags);
}

// A cursor that closes itself.
class Cursor {
public:
	explicit Cursor(Env &dbenv)
	{
		ret_ = dbenv->log_cursor(dbenv.get(), &c_, 0);
	}
	~Cursor()
	{
		if (c_ != nullptr)
			(void)c_->close(c_, 0);
	}
	int ret() const { return ret_; }
	DB_LOGC *get() const { return c_; }
	int step(uint32_t flags, DB_LSN *lsnp, std::string *out)
	{
		DBT dbt;
		memset(&dbt, 0, sizeof(dbt));
		int ret = c_->get(c_, lsnp, &dbt, flags);
		if (ret == 0 && out != nullptr)
			out->assign((const char *)dbt.data, dbt.size);
		return ret;
	}

private:
	DB_LOGC *c_ = nullptr;
	int ret_;
};

inline bool
lsn_eq(const DB_LSN &a, uint32_t f, uint32_t o)
{
	return a.file == f && a.offset == o;
}

} // namespace logtest

#endif
