// Fuzz target for the page layer's outside input: pages read from a
// database file and record bodies read from a log.
//
// Input: the first byte picks the work.  0: the rest is a page of a
// 512-byte-page file, handed to the page-in filter (the second byte
// picks checksums and the other byte order) and, when it is accepted,
// back through page-out and page-in.  1-16: the rest is the body of a
// record of that generic type, handed to its reader and, with the
// operation the second byte picks, to its recovery function on a small
// file of leaf, overflow and free pages registered under log file id 3.
//
// Errors are the normal outcome (the page-format error panics the
// environment, which is cleared for the next input, and the file's pages
// are put back as they were).  A sanitizer report or a crash is a finding.
#include "../StorageFuzzSupport.hpp"

namespace {

using namespace storagefuzz;

const uint32_t NPAGES = 6;

// A file of a metadata page, a leaf with items, an overflow page, two
// free pages and an internal page.
void
build(World &w)
{
	DBC *dbc = nullptr;
	PAGE *h;
	if (__db_cursor_int(w.dbp, NULL, NULL, DBC_RECOVER, &dbc) != 0)
		abort();
	for (uint32_t i = 1; i < NPAGES; ++i) {
		if (__db_page_new(dbc, P_LBTREE, NULL, &h) != 0)
			abort();
		if (i == 1)
			for (const char *s : { "key", "value", "k2", "v2" }) {
				DBT d;
				memset(&d, 0, sizeof(d));
				d.data = (void *)s;
				d.size = (uint32_t)strlen(s);
				(void)__db_item_insert_unlogged(dbc, h,
				    NUM_ENT(h), BLEAF_PSIZE(d.size), NULL, &d);
			}
		if (i == 2) {
			P_INIT(h, PGSIZE, 2, 0, 0, 0, P_OVERFLOW);
			OV_LEN(h) = 40;
			OV_REF(h) = 1;
		}
		if (i == 5)
			TYPE(h) = P_IBTREE;
		LSN(h).file = 1;
		LSN(h).offset = 100 * i;
		(void)__memp_fput(w.dbp->cache_file, NULL, h,
		    DB_PRIORITY_UNCHANGED);
	}
	for (uint32_t pg : { 3u, 4u })
		(void)__db_page_free(dbc, page_get(w, pg, 0));
	(void)__dbc_close_int(dbc);
	snapshot(w, NPAGES);
}

World &
world()
{
	return world_once("fuzzpages", 7, build);
}

const Kind kinds[] = {
	{ &__db_addrem_desc, __db_addrem_recover },
	{ &__db_big_desc, __db_big_recover },
	{ &__db_ovref_desc, __db_ovref_recover },
	{ &__db_relink_42_desc, __db_relink_42_recover },
	{ &__db_debug_desc, __db_debug_recover },
	{ &__db_noop_desc, __db_noop_recover },
	{ &__db_pg_alloc_desc, __db_pg_alloc_recover },
	{ &__db_pg_alloc_42_desc, __db_pg_alloc_42_recover },
	{ &__db_pg_free_desc, __db_pg_free_recover },
	{ &__db_pg_free_42_desc, __db_pg_free_42_recover },
	{ &__db_cksum_desc, __db_cksum_recover },
	{ &__db_pg_freedata_desc, __db_pg_freedata_recover },
	{ &__db_pg_freedata_42_desc, __db_pg_freedata_42_recover },
	{ &__db_pg_init_desc, __db_pg_init_recover },
	{ &__db_pg_sort_44_desc, __db_pg_sort_44_recover },
	{ &__db_pg_trunc_desc, __db_pg_trunc_recover },
};

void
page_in(World &w, const uint8_t *data, size_t size)
{
	static const uint32_t flag_sets[] = { 0, DB_AM_CHKSUM, DB_AM_SWAP,
		DB_AM_CHKSUM | DB_AM_SWAP };
	if (size < 1)
		return;
	DB_PAGE_COOKIE pc;
	pc.pgsize = PGSIZE;
	pc.flags = flag_sets[data[0] % 4];
	pc.type = data[0] & 4 ? DB_HASH : DB_BTREE;
	DBT cookie;
	memset(&cookie, 0, sizeof(cookie));
	cookie.data = &pc;
	cookie.size = sizeof(pc);
	std::vector<uint64_t> buf(PGSIZE / 8, 0);
	memcpy(buf.data(), data + 1, size - 1 < PGSIZE ? size - 1 : PGSIZE);
	if (__db_pgin(w.dbenv, 1, buf.data(), &cookie) == 0 &&
	    __db_pgout(w.dbenv, 1, buf.data(), &cookie) == 0)
		(void)__db_pgin(w.dbenv, 1, buf.data(), &cookie);
}

void
record(World &w, unsigned kind, const uint8_t *data, size_t size)
{
	if (size < 1)
		return;
	run_record(w, kinds[kind % (sizeof(kinds) / sizeof(kinds[0]))],
	    op_of(data[0]), data + 1, size - 1);
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	World &w = world();
	if (data[0] == 0)
		page_in(w, data + 1, size - 1);
	else
		record(w, data[0] - 1u, data + 1, size - 1);
	restore(w);
	return 0;
}
