// Fuzz target for hash files of arbitrary bytes: the input is written as
// a database file, opened through DB->open as a hash database and read:
// a cursor walks it forwards and backwards (bucket chains, overflow
// items, holes of page groups), and keys found on the way are looked up
// again by their bucket (point read, set, get-both, count).  Refusals are the normal
// outcome: a file that is no database fails to open, a damaged page
// fails the read that meets it (and may panic the environment, which is
// then torn down without a panic check).  Each input gets a new
// environment, so that nothing of one input's cache reaches the next.
// A sanitizer report, a crash or a hang is a finding.
#include "../StorageFuzzSupport.hpp"

namespace {

// Lookups of a found key by its bucket: set, count, the next duplicate and
// get-both with the item found.
void
probe(DBC *c2, DBT &kk, DBT &dd, const DBT &d, int)
{
	(void)c2->get(c2, &kk, &dd, DB_SET);
	db_recno_t count = 0;
	(void)c2->count(c2, &count, 0);
	(void)c2->get(c2, &kk, &dd, DB_NEXT_DUP);
	std::string data((const char *)d.data, d.size);
	memset(&dd, 0, sizeof(dd));
	dd.data = &data[0];
	dd.size = (uint32_t)data.size();
	(void)c2->get(c2, &kk, &dd, DB_GET_BOTH);
}

void
read_db(DB *dbp)
{
	DBC *c = nullptr;
	if (dbp->cursor(dbp, NULL, &c, 0) != 0)
		return;
	for (uint32_t op : { DB_NEXT, DB_PREV, DB_NEXT_NODUP, DB_PREV_NODUP })
		storagefuzz::walk(dbp, c, op, probe);
	(void)c->close(c);
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	return storagefuzz::file_input("hashfilefuzz", DB_HASH, data, size,
	    read_db);
}
