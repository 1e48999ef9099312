// Fuzz target for B-tree files of arbitrary bytes: the input is written
// as a database file, opened through DB->open as a B-tree and read: a
// cursor walks it forwards and backwards, and keys found on the way are
// looked up again (exact, range, record number).  Refusals are the normal
// outcome: a file that is no database fails to open, a damaged page
// fails the read that meets it (and may panic the environment, which is
// then torn down without a panic check).  Each input gets a new
// environment, so that nothing of one input's cache reaches the next.
// A sanitizer report, a crash or a hang is a finding.
#include "../StorageFuzzSupport.hpp"

namespace {

// Lookups of a found key: range search, the next duplicate, its record
// number, and the record numbered after the step.
void
probe(DBC *c2, DBT &kk, DBT &dd, const DBT &, int i)
{
	(void)c2->get(c2, &kk, &dd, DB_SET_RANGE);
	(void)c2->get(c2, &kk, &dd, DB_NEXT_DUP);
	(void)c2->get(c2, &kk, &dd, DB_GET_RECNO);
	db_recno_t r = (db_recno_t)(i + 1);
	memset(&kk, 0, sizeof(kk));
	kk.data = &r;
	kk.size = sizeof(r);
	(void)c2->get(c2, &kk, &dd, DB_SET_RECNO);
}

void
read_db(DB *dbp)
{
	DBC *c = nullptr;
	if (dbp->cursor(dbp, NULL, &c, 0) != 0)
		return;
	for (uint32_t op : { DB_NEXT, DB_PREV, DB_NEXT_NODUP })
		storagefuzz::walk(dbp, c, op, probe);
	(void)c->close(c);
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	return storagefuzz::file_input("btfilefuzz", DB_BTREE, data, size,
	    read_db);
}
