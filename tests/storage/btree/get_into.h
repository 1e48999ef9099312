// The plain-get tests' environment, and one DB->get into a data DBT of
// each kind the tests compare paths with (user memory that fits or is too
// short, malloc, realloc, library memory, a partial read), and what it
// gave: the code, the bytes and the size.
#ifndef TESTS_STORAGE_BTREE_GET_INTO_H
#define TESTS_STORAGE_BTREE_GET_INTO_H

#include "../db/db_test_util.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace dbtest {

// A B-tree of 512-byte pages in dbenv, file name, opened with db_flags
// (and DB_THREAD unless thread is false).
inline DB *
open_plain_get_db(DB_ENV *dbenv, const char *name, uint32_t db_flags,
    bool thread)
{
	DB *dbp = nullptr;
	EXPECT_EQ(db_create(&dbp, dbenv, 0), 0);
	EXPECT_EQ(dbp->set_pagesize(dbp, 512), 0);
	if (db_flags != 0) {
		EXPECT_EQ(dbp->set_flags(dbp, db_flags), 0);
	}
	EXPECT_EQ(dbp->open(dbp, NULL, name, NULL, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT | (thread ? DB_THREAD : 0), 0644), 0);
	return dbp;
}

// Its close, with the test hook of the views cleared.
inline void
close_plain_get_db(DB *dbp)
{
	__bam_opt_hook = nullptr;
	if (dbp != nullptr) {
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
}

// An environment of threads with one such B-tree, the deadlock detector
// set to detect when it is not 0.
struct PlainGetEnv : ThreadEnv {
	DB *dbp = nullptr;

	explicit PlainGetEnv(uint32_t db_flags = 0, bool thread = true,
	    uint32_t detect = 0)
	{
		EXPECT_EQ(open_ret, 0);
		EXPECT_EQ(dbenv->set_flags(dbenv.get(), DB_TXN_NOSYNC, 1), 0);
		if (detect != 0) {
			EXPECT_EQ(dbenv->set_lk_detect(dbenv.get(), detect), 0);
		}
		dbp = open_plain_get_db(dbenv.get(), "g.db", db_flags, thread);
	}
	~PlainGetEnv()
	{
		close_plain_get_db(dbp);
	}
	int put(const std::string &k, const std::string &v, DB_TXN *txn = NULL)
	{
		DBT key = dbt_of(k), data = dbt_of(v);
		return dbp->put(dbp, txn, &key, &data, 0);
	}
};

// Key i of a test: a letter and i in six digits ("g000042"); its value.
inline std::string
numbered_key(char letter, int i)
{
	char k[16];
	snprintf(k, sizeof(k), "%c%06d", letter, i);
	return k;
}

inline std::string
numbered_value(int i)
{
	return "value-" + std::to_string(i);
}

enum class Mem { User, UserShort, Malloc, Realloc, Library, Partial };

struct Got {
	int ret;
	std::string bytes;
	uint32_t size;
	bool operator==(const Got &o) const
	{
		return ret == o.ret && bytes == o.bytes && size == o.size;
	}
};

inline Got
get_into(DB *dbp, const std::string &k, Mem mem, DB_TXN *txn = NULL)
{
	DBT key = dbt_of(k), data;
	memset(&data, 0, sizeof(data));
	char buf[4096];
	switch (mem) {
	case Mem::User:
	case Mem::UserShort:
		data.data = buf;
		data.ulen = mem == Mem::User ? sizeof(buf) : 3;
		data.flags = DB_DBT_USERMEM;
		break;
	case Mem::Malloc:
		data.flags = DB_DBT_MALLOC;
		break;
	case Mem::Realloc:
		data.data = malloc(1);
		data.size = 1;
		data.flags = DB_DBT_REALLOC;
		break;
	case Mem::Library:
		break;
	case Mem::Partial:
		data.data = buf;
		data.ulen = sizeof(buf);
		data.doff = 2;
		data.dlen = 4;
		data.flags = DB_DBT_USERMEM | DB_DBT_PARTIAL;
		break;
	}
	Got g;
	g.ret = dbp->get(dbp, txn, &key, &data, 0);
	g.size = data.size;
	if (g.ret == 0)
		g.bytes.assign((const char *)data.data, data.size);
	if (mem == Mem::Malloc || mem == Mem::Realloc)
		free(data.data);
	return g;
}

} // namespace dbtest

#endif
