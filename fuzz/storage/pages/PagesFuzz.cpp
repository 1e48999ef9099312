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
const uint32_t NPAGES = 6;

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

void
write_file(const std::string &path, const std::string &bytes)
{
	FILE *f = fopen(path.c_str(), "wb");
	if (f == nullptr)
		abort();
	fwrite(bytes.data(), 1, bytes.size(), f);
	fclose(f);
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
	char tmpl[] = "/tmp/fuzzpagesXXXXXX";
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
	memset(m.uid, 7, sizeof(m.uid));
	memcpy(&meta[0], &m, sizeof(m));
	write_file(home + "/f.db", meta);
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

// Clear the panic an input caused and put the file's pages back.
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

const db_recops ops[] = { DB_TXN_ABORT, DB_TXN_APPLY, DB_TXN_BACKWARD_ROLL,
	DB_TXN_FORWARD_ROLL, DB_TXN_PRINT };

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
	const Kind &k = kinds[kind % (sizeof(kinds) / sizeof(kinds[0]))];
	db_recops op = ops[data[0] % (sizeof(ops) / sizeof(ops[0]))];
	// The body in a buffer of its own size, so an overrun shows.
	std::vector<uint8_t> body(data + 1, data + size);
	void *args = nullptr;
	if (__logrec_read(w.env, k.desc, body.data(),
	    (uint32_t)body.size(), &args) == 0)
		__os_free(w.env, args);
	DBT rec;
	memset(&rec, 0, sizeof(rec));
	rec.data = body.data();
	rec.size = (uint32_t)body.size();
	DB_LSN lsn = { 1, 300 };
	(void)k.fn(w.env, &rec, &lsn, op, NULL);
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
