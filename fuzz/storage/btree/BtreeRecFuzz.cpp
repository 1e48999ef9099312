// Fuzz target for the B-tree record readers and recovery functions on
// arbitrary bodies.
//
// Input: the first byte picks the record kind, the second the recovery
// operation; the rest is the body.  Every kind's reader runs, then its
// recovery function on a small tree registered under log file id 3:
// page 1 an internal root over leaves 2 and 3 (siblings), page 4 an
// overflow page, page 5 an empty leaf; page n carries LSN 1/(100 n).
// Errors are the normal outcome (the page-format error panics the
// environment, which is cleared for the next input, and the pages are
// put back as they were).  A sanitizer report or a crash is a finding.
#include "../StorageFuzzSupport.hpp"

namespace {

using namespace storagefuzz;

const uint32_t NPAGES = 6;

void
put_item(DBC *dbc, PAGE *h, const std::string &item)
{
	DBT d;
	memset(&d, 0, sizeof(d));
	d.data = (void *)item.data();
	d.size = (uint32_t)item.size();
	(void)__db_item_insert_unlogged(dbc, h, NUM_ENT(h), d.size, &d, NULL);
}

std::string
leaf(const char *s)
{
	std::string b(BLEAF_PSIZE(strlen(s)), '\0');
	uint16_t len = (uint16_t)strlen(s);
	memcpy(&b[0], &len, 2);
	b[2] = B_ONPAGE;
	memcpy(&b[3], s, len);
	return b;
}

std::string
internal(const char *key, uint32_t child, uint32_t nrecs)
{
	std::string b(BINTERNAL_PSIZE(strlen(key)), '\0');
	uint16_t len = (uint16_t)strlen(key);
	memcpy(&b[0], &len, 2);
	b[2] = B_ONPAGE;
	memcpy(&b[4], &child, 4);
	memcpy(&b[8], &nrecs, 4);
	memcpy(&b[12], key, len);
	return b;
}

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
		switch (i) {
		case 1:
			P_INIT(h, PGSIZE, 1, 4, 0, 2, P_IBTREE);
			put_item(dbc, h, internal("", 2, 2));
			put_item(dbc, h, internal("m", 3, 2));
			break;
		case 2:
		case 3:
			P_INIT(h, PGSIZE, i, i == 3 ? 2 : 0, i == 2 ? 3 : 0, 1,
			    P_LBTREE);
			for (const char *s : { "a", "1", "b", "2" })
				put_item(dbc, h, leaf(s));
			break;
		case 4:
			P_INIT(h, PGSIZE, 4, 0, 0, 0, P_OVERFLOW);
			OV_LEN(h) = 20;
			OV_REF(h) = 1;
			memset((uint8_t *)h + SIZEOF_PAGE, 'o', 20);
			break;
		default:
			P_INIT(h, PGSIZE, i, 0, 0, 1, P_LBTREE);
			break;
		}
		LSN(h).file = 1;
		LSN(h).offset = 100 * i;
		(void)__memp_fput(w.dbp->cache_file, NULL, h,
		    DB_PRIORITY_UNCHANGED);
	}
	(void)__dbc_close_int(dbc);
	snapshot(w, NPAGES);
}

World &
world()
{
	return world_once("fuzzbtree", 11, build);
}

const Kind kinds[] = {
	{ &__bam_split_desc, __bam_split_recover },
	{ &__bam_split_42_desc, __bam_split_42_recover },
	{ &__bam_rsplit_desc, __bam_rsplit_recover },
	{ &__bam_adj_desc, __bam_adj_recover },
	{ &__bam_cadjust_desc, __bam_cadjust_recover },
	{ &__bam_cdel_desc, __bam_cdel_recover },
	{ &__bam_repl_desc, __bam_repl_recover },
	{ &__bam_root_desc, __bam_root_recover },
	{ &__bam_curadj_desc, __bam_curadj_recover },
	{ &__bam_rcuradj_desc, __bam_rcuradj_recover },
	{ &__bam_relink_desc, __bam_relink_recover },
	{ &__bam_relink_43_desc, __bam_relink_43_recover },
	{ &__bam_merge_desc, __bam_merge_recover },
	{ &__bam_merge_44_desc, __bam_merge_44_recover },
	{ &__bam_pgno_desc, __bam_pgno_recover },
};

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	return record_input(world, kinds, data, size);
}
