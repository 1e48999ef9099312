// Fuzz target for the cursor reads of a prefix-compressed B-tree over
// arbitrary run bytes.
//
// Input: the first byte's low bit asks for sorted duplicates; then runs,
// each a key length byte, the key, a run length byte and the run bytes
// (the raw tree's data item: a length-prefixed first data item and the
// encoded pairs after it).  The runs are stored on the raw tree of a new
// compressed database, which is then read by every cursor
// move, exact and range searches, a count and bulk gets.  Errors are the
// normal outcome (a damaged run head panics the environment, which is
// cleared for the next input).  A sanitizer report or a crash is a
// finding.
#include "../StorageFuzzSupport.hpp"

#include "db/cursor/db_am_calls.h"

namespace {

DB_ENV *
env_once()
{
	static DB_ENV *dbenv = nullptr;
	if (dbenv != nullptr)
		return dbenv;
	const std::string &home = storagefuzz::file_home("fuzzcompress");
	if (db_env_create(&dbenv, 0) != 0)
		abort();
	dbenv->set_errcall(dbenv, storagefuzz::quiet);
	/* Regions in files: the buffer pool is no heap memory. */
	if (dbenv->open(dbenv, home.c_str(), DB_CREATE | DB_INIT_MPOOL, 0) != 0)
		abort();
	return dbenv;
}

void
walk(DB *dbp, const std::string &probe)
{
	DBC *dbc = nullptr;
	DBT k, d;
	std::vector<uint32_t> bulk(256);
	db_recno_t n;
	int i;

	if (dbp->cursor(dbp, NULL, &dbc, 0) != 0)
		return;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	for (i = 0; i < 2000 && dbc->get(dbc, &k, &d, DB_NEXT) == 0; ++i)
		(void)dbc->count(dbc, &n, 0);
	for (i = 0; i < 2000 && dbc->get(dbc, &k, &d, DB_PREV) == 0; ++i)
		(void)dbc->get(dbc, &k, &d, DB_NEXT_DUP);
	for (uint32_t op : { DB_SET, DB_SET_RANGE, DB_GET_BOTH,
	    DB_GET_BOTH_RANGE }) {
		k.data = (void *)probe.data();
		k.size = (uint32_t)probe.size();
		d = k;
		if (dbc->get(dbc, &k, &d, op) == 0) {
			(void)dbc->get(dbc, &k, &d, DB_PREV_NODUP);
			(void)dbc->get(dbc, &k, &d, DB_NEXT_NODUP);
		}
		memset(&k, 0, sizeof(k));
		memset(&d, 0, sizeof(d));
	}
	for (uint32_t flag : { DB_MULTIPLE_KEY, DB_MULTIPLE }) {
		d.data = bulk.data();
		d.ulen = 1024;
		d.flags = DB_DBT_USERMEM;
		(void)dbc->get(dbc, &k, &d, DB_FIRST | flag);
		memset(&d, 0, sizeof(d));
	}
	(void)dbc->close(dbc);
}

} // namespace

/* The environment is made once, before the inputs, and lives to the end. */
extern "C" int
LLVMFuzzerInitialize(int *argc, char ***argv)
{
	(void)argc;
	(void)argv;
	(void)env_once();
	return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	DB_ENV *dbenv = env_once();
	DB *dbp = nullptr;
	DBC *raw = nullptr;
	DBT k, d;
	std::string first;
	size_t pos;

	if (size < 1 || db_create(&dbp, dbenv, 0) != 0)
		return 0;
	(void)dbp->set_pagesize(dbp, 512);
	if (data[0] & 1)
		(void)dbp->set_flags(dbp, DB_DUPSORT);
	(void)dbp->set_bt_compress(dbp, NULL, NULL);
	if (dbp->open(dbp, NULL, "c.db", NULL, DB_BTREE, DB_CREATE, 0) != 0 ||
	    dbp->cursor(dbp, NULL, &raw, 0) != 0)
		goto done;
	for (pos = 1; pos < size;) {
		size_t kl = data[pos++];
		if (pos + kl >= size)
			break;
		std::string key((const char *)data + pos, kl);
		pos += kl;
		size_t rl = data[pos++];
		if (pos + rl > size)
			rl = size - pos;
		std::string run((const char *)data + pos, rl);
		pos += rl;
		if (first.empty())
			first = key;
		memset(&k, 0, sizeof(k));
		memset(&d, 0, sizeof(d));
		k.data = (void *)key.data();
		k.size = (uint32_t)key.size();
		d.data = (void *)run.data();
		d.size = (uint32_t)run.size();
		/* Straight onto the raw tree of runs. */
		(void)__dbc_put_core(raw, &k, &d, DB_KEYLAST);
	}
	(void)raw->close(raw);
	raw = nullptr;
	walk(dbp, first);
done:	if (raw != nullptr)
		(void)raw->close(raw);
	__env_panic_flag_set(dbenv->env, 0);
	(void)dbp->close(dbp, DB_NOSYNC);
	__env_panic_flag_set(dbenv->env, 0);
	(void)dbenv->dbremove(dbenv, NULL, "c.db", NULL, 0);
	return 0;
}
