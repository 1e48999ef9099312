// Fuzz target for the hash and queue record readers and the hash page
// recovery functions on arbitrary bodies.
//
// Input: the first byte picks the record kind, the second the recovery
// operation; the rest is the body.  Every kind's reader runs; a kind
// with a recovery function runs it on a small file registered under log
// file id 3: bucket pages 1-3, and page 0, a queue meta page (records of
// 100 bytes, 4 a page) for the queue records, which read their geometry
// there and find no queue data page (recovery makes one).  Errors are the normal outcome (the
// page-format error panics the environment, which is cleared for the
// next input, and the pages are put back as they were).  A sanitizer
// report or a crash is a finding.
#include "../StorageFuzzSupport.hpp"

namespace {

using namespace storagefuzz;

const uint32_t NPAGES = 4;

// Bucket pages 1-3 chained, the first with pairs; a queue meta page 0.
void
build(World &w)
{
	DBC *dbc = nullptr;
	PAGE *h;
	if (__db_cursor_int(w.dbp, NULL, NULL, DBC_RECOVER, &dbc) != 0)
		abort();
	for (uint32_t i = 1; i < NPAGES; ++i) {
		if (__db_page_new(dbc, P_HASH, NULL, &h) != 0)
			abort();
		__ham_page_init(w.dbp, h, i, i - 1, i + 1 < NPAGES ? i + 1 : 0);
		for (const char *s : { "key", "value", "k2", "v2" }) {
			if (i != 1)
				break;
			DBT d;
			memset(&d, 0, sizeof(d));
			d.data = (void *)s;
			d.size = (uint32_t)strlen(s);
			(void)__ham_pair_insert(dbc, h, NUM_ENT(h), &d,
			    H_ONPAGE, &d, H_ONPAGE);
		}
		LSN(h).file = 1;
		LSN(h).offset = 100 * i;
		(void)__memp_fput(w.dbp->cache_file, NULL, h,
		    DB_PRIORITY_UNCHANGED);
	}
	(void)__dbc_close_int(dbc);
	h = page_get(w, 0, DB_MPOOL_DIRTY);
	QMETA *m = (QMETA *)h;
	m->dbmeta.type = P_QUEUE_META;
	m->dbmeta.magic = DB_QAMMAGIC;
	m->first_recno = m->cur_recno = 1;
	m->re_len = 100;
	m->rec_page = 4;
	(void)__memp_fput(w.dbp->cache_file, NULL, h, DB_PRIORITY_UNCHANGED);
	snapshot(w, NPAGES);
}

World &
world()
{
	return world_once("fuzzhashqam", 9, build);
}

const Kind kinds[] = {
	{ &__ham_insdel_desc, __ham_insdel_recover },
	{ &__ham_newpage_desc, __ham_newpage_recover },
	{ &__ham_replace_desc, __ham_replace_recover },
	{ &__ham_copypage_desc, __ham_copypage_recover },
	{ &__ham_splitdata_desc, __ham_splitdata_recover },
	{ &__ham_metagroup_desc, nullptr },
	{ &__ham_metagroup_42_desc, nullptr },
	{ &__ham_groupalloc_desc, nullptr },
	{ &__ham_groupalloc_42_desc, nullptr },
	{ &__ham_curadj_desc, __ham_curadj_recover },
	{ &__ham_chgpg_desc, __ham_chgpg_recover },
	{ &__qam_del_desc, __qam_del_recover },
	{ &__qam_add_desc, __qam_add_recover },
	{ &__qam_delext_desc, __qam_delext_recover },
	{ &__qam_incfirst_desc, __qam_incfirst_recover },
	{ &__qam_mvptr_desc, __qam_mvptr_recover },
};

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	return record_input(world, kinds, data, size);
}
