// Fuzz target for queue files of arbitrary bytes: the input is written as
// a queue database file, and the bytes after its first 512 also as the
// first extent file "__dbq.f.db.0", so that a meta page asking for extent
// files finds one.  The file is opened read-only as a queue and walked: a
// cursor forwards and backwards, lookups of record numbers with
// DB_SET, DB_SET_RANGE and DB_GET_BOTH, the first and last records, and
// the statistics walk.  A window of live record numbers wider than
// MAX_WINDOW is not walked: a queue's cursor steps over every record
// number of its window, and one of 2^32 numbers is a legitimate queue.
// Refusals are the normal outcome; a sanitizer report, a crash or a hang
// is a finding.  Each input gets a new environment.
#include "../StorageFuzzSupport.hpp"

namespace {

const uint32_t MAX_WINDOW = 20000;

void
lookups(DB *dbp, DBC *c, db_recno_t first)
{
	static const uint32_t ops[] = { DB_SET, DB_SET_RANGE, DB_GET_BOTH };
	for (db_recno_t r : { first, first + 1, first + 7, (db_recno_t)1,
	    (db_recno_t)UINT32_MAX }) {
		for (uint32_t op : ops) {
			DBT k, d;
			memset(&k, 0, sizeof(k));
			memset(&d, 0, sizeof(d));
			k.data = &r;
			k.size = sizeof(r);
			d.data = (void *)"abc";
			d.size = op == DB_GET_BOTH ? 3 : 0;
			(void)c->get(c, &k, &d, op);
		}
		DBT k, d;
		memset(&k, 0, sizeof(k));
		memset(&d, 0, sizeof(d));
		k.data = &r;
		k.size = sizeof(r);
		(void)dbp->get(dbp, NULL, &k, &d, 0);
	}
}

void
read_db(DB *dbp)
{
	db_pgno_t pgno = 0;
	QMETA *m = nullptr;
	uint32_t first = 0, width = UINT32_MAX;
	if (__memp_page_get(dbp->cache_file, &pgno, nullptr, nullptr, 0,
	    &m) == 0) {
		first = m->first_recno;
		width = m->cur_recno - m->first_recno;
		(void)__memp_fput(dbp->cache_file, nullptr, m,
		    DB_PRIORITY_UNCHANGED);
	}
	DBC *c = nullptr;
	if (width > MAX_WINDOW || dbp->cursor(dbp, NULL, &c, 0) != 0)
		return;
	storagefuzz::walk(dbp, c, DB_NEXT, nullptr);
	storagefuzz::walk(dbp, c, DB_PREV, nullptr);
	lookups(dbp, c, first);
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	(void)c->get(c, &k, &d, DB_FIRST);
	(void)c->get(c, &k, &d, DB_LAST);
	QUEUE_STATISTICS *sp = nullptr;
	if (__qam_stat(c, &sp, 0) == 0)
		free(sp);
	(void)c->close(c);
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// The extent file first: the database file is written by file_input.
	storagefuzz::write_file(storagefuzz::file_home("qfilefuzz") +
	    "/__dbq.f.db.0", data + (size > 512 ? 512 : size),
	    size > 512 ? size - 512 : 0);
	return storagefuzz::file_input("qfilefuzz", DB_QUEUE, data, size,
	    read_db);
}
