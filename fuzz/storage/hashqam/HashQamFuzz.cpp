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
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "kdb_int.h"
#include "dbreg/dbreg_int.h"

namespace {

const uint32_t PGSIZE = 512;
const uint32_t NPAGES = 4;

struct World {
	DB_ENV *dbenv = nullptr;
	ENV *env = nullptr;
	DB *dbp = nullptr;
	std::vector<std::string> pages;	// Pristine images of 0..NPAGES-1.
};

void
quiet(const DB_ENV *, const char *, const char *)
{
}

PAGE *
page_get(World &w, uint32_t pgno, uint32_t flags)
{
	PAGE *h = nullptr;
	db_pgno_t pg = pgno;
	if (__memp_page_get(w.dbp->cache_file, &pg, NULL, NULL, flags,
	    &h) != 0)
		abort();
	return h;
}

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
			    H_KEYDATA, &d, H_KEYDATA);
		}
		LSN(h).file = 1;
		LSN(h).offset = 100 * i;
		(void)__memp_fput(w.dbp->cache_file, NULL, h,
		    DB_PRIORITY_UNCHANGED);
	}
	(void)__dbc_close_int(dbc);
	h = page_get(w, 0, DB_MPOOL_DIRTY);
	QMETA *m = (QMETA *)h;
	m->dbmeta.type = P_QAMMETA;
	m->dbmeta.magic = DB_QAMMAGIC;
	m->first_recno = m->cur_recno = 1;
	m->re_len = 100;
	m->rec_page = 4;
	(void)__memp_fput(w.dbp->cache_file, NULL, h, DB_PRIORITY_UNCHANGED);
	for (uint32_t i = 0; i < NPAGES; ++i) {
		h = page_get(w, i, 0);
		w.pages.emplace_back((const char *)h, PGSIZE);
		(void)__memp_fput(w.dbp->cache_file, NULL, h,
		    DB_PRIORITY_UNCHANGED);
	}
}

World &
world()
{
	static World w;
	if (w.env != nullptr)
		return w;
	char tmpl[] = "/tmp/fuzzhashqamXXXXXX";
	if (mkdtemp(tmpl) == nullptr)
		abort();
	std::string home = tmpl;
	std::string meta(PGSIZE, '\0');
	DB_META_HDR m;
	memset(&m, 0, sizeof(m));
	m.magic = DB_BTREEMAGIC;
	m.version = 9;
	m.pagesize = PGSIZE;
	m.type = P_BTREEMETA;
	memset(m.uid, 9, sizeof(m.uid));
	memcpy(&meta[0], &m, sizeof(m));
	FILE *f = fopen((home + "/f.db").c_str(), "wb");
	if (f == nullptr)
		abort();
	fwrite(meta.data(), 1, meta.size(), f);
	fclose(f);
	uint32_t lid;
	if (db_env_create(&w.dbenv, 0) != 0)
		abort();
	w.dbenv->set_errcall(w.dbenv, quiet);
	if (w.dbenv->open(w.dbenv, home.c_str(), DB_CREATE | DB_INIT_LOCK |
	    DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN, 0) != 0)
		abort();
	w.env = w.dbenv->env;
	if (__db_handle_create(&w.dbp, w.env, 0) != 0)
		abort();
	w.dbp->page_size = PGSIZE;
	w.dbp->type = DB_BTREE;
	if (__db_file_open(w.dbp, "f.db", 0) != 0 ||
	    (w.dbp->locker == nullptr &&
	    __lock_allocate_id(w.env, &lid, &w.dbp->locker) != 0) ||
	    __dbreg_handle_fname_create(w.dbp, "f.db", NULL, 0) != 0 ||
	    __dbreg_set_fileid(w.env, w.dbp->log_filename, w.dbp, 3, 0) != 0)
		abort();
	build(w);
	return w;
}

void
restore(World &w)
{
	__env_panic_flag_set(w.env, 0);
	for (uint32_t i = 0; i < NPAGES; ++i) {
		PAGE *h = page_get(w, i, DB_MPOOL_CREATE);
		if (__memp_make_dirty(w.dbp->cache_file, &h, NULL, NULL,
		    DB_PRIORITY_UNCHANGED, 0) != 0)
			abort();
		memcpy(h, w.pages[i].data(), PGSIZE);
		(void)__memp_fput(w.dbp->cache_file, NULL, h,
		    DB_PRIORITY_UNCHANGED);
	}
}

struct Kind {
	const LOGREC_DESC *desc;
	DB_RECOVER_FN fn;
};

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
	{ &__ham_curadj_desc, nullptr },
	{ &__ham_chgpg_desc, nullptr },
	{ &__qam_del_desc, __qam_del_recover },
	{ &__qam_add_desc, __qam_add_recover },
	{ &__qam_delext_desc, __qam_delext_recover },
	{ &__qam_incfirst_desc, __qam_incfirst_recover },
	{ &__qam_mvptr_desc, __qam_mvptr_recover },
};

const db_recops ops[] = { DB_TXN_ABORT, DB_TXN_APPLY, DB_TXN_BACKWARD_ROLL,
	DB_TXN_FORWARD_ROLL, DB_TXN_PRINT };

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2)
		return 0;
	World &w = world();
	const Kind &k = kinds[data[0] % (sizeof(kinds) / sizeof(kinds[0]))];
	db_recops op = ops[data[1] % (sizeof(ops) / sizeof(ops[0]))];
	// The body in a buffer of its own size, so an overrun shows.
	std::vector<uint8_t> body(data + 2, data + size);
	void *args = nullptr;
	if (__logrec_read(w.env, k.desc, body.data(), (uint32_t)body.size(),
	    &args) == 0)
		__os_free(w.env, args);
	if (k.fn != nullptr) {
		DBT rec;
		memset(&rec, 0, sizeof(rec));
		rec.data = body.data();
		rec.size = (uint32_t)body.size();
		DB_LSN lsn = { 1, 300 };
		(void)k.fn(w.env, &rec, &lsn, op, NULL);
		restore(w);
	}
	return 0;
}
