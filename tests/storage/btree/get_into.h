// One DB->get into a data DBT of each kind the tests compare paths with
// (user memory that fits or is too short, malloc, realloc, library memory,
// a partial read), and what it gave: the code, the bytes and the size.
#ifndef TESTS_STORAGE_BTREE_GET_INTO_H
#define TESTS_STORAGE_BTREE_GET_INTO_H

#include "../db/db_test_util.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace dbtest {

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
