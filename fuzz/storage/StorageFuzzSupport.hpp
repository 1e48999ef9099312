// What the storage fuzz targets share: a small database file of 512-byte
// pages in a scratch environment, registered under log file id 3, whose
// pristine pages are put back after every input, and the run of one
// record body through its reader and recovery function.
#ifndef FUZZ_STORAGE_STORAGEFUZZSUPPORT_HPP
#define FUZZ_STORAGE_STORAGEFUZZSUPPORT_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "kdb_int.h"
#include "dbreg/dbreg_int.h"

namespace storagefuzz {

const uint32_t PGSIZE = 512;

struct World {
	DB_ENV *dbenv = nullptr;
	ENV *env = nullptr;
	DB *dbp = nullptr;
	std::vector<std::string> pages;	// Pristine images of the file's pages.
};

inline void
quiet(const DB_ENV *, const char *, const char *)
{
}

inline PAGE *
page_get(World &w, uint32_t pgno, uint32_t flags)
{
	PAGE *h = nullptr;
	db_pgno_t pg = pgno;
	if (__memp_page_get(w.dbp->cache_file, &pg, NULL, NULL, flags,
	    &h) != 0)
		abort();
	return h;
}

// An environment in a new directory named after `prefix`, holding "f.db":
// a metadata page alone with a uid of `uid` bytes, opened as a handle
// registered under log file id 3.
inline void
open_world(World &w, const char *prefix, uint8_t uid)
{
	std::string home = std::string("/tmp/") + prefix + "XXXXXX";
	if (mkdtemp(&home[0]) == nullptr)
		abort();
	std::string meta(PGSIZE, '\0');
	DB_META_HDR m;
	memset(&m, 0, sizeof(m));
	m.magic = DB_BTREEMAGIC;
	m.version = 9;
	m.pagesize = PGSIZE;
	m.type = P_BTREEMETA;
	memset(m.uid, uid, sizeof(m.uid));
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
}

// Keeps images of pages 0..npages-1 as they are now.
inline void
snapshot(World &w, uint32_t npages)
{
	for (uint32_t i = 0; i < npages; ++i) {
		PAGE *h = page_get(w, i, 0);
		w.pages.emplace_back((const char *)h, PGSIZE);
		(void)__memp_fput(w.dbp->cache_file, NULL, h,
		    DB_PRIORITY_UNCHANGED);
	}
}

// Clears the panic an input caused and puts the file's pages back.
inline void
restore(World &w)
{
	__env_panic_flag_set(w.env, 0);
	for (uint32_t i = 0; i < w.pages.size(); ++i) {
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
	DB_RECOVER_FN fn;	// Null: the record is only read.
};

const db_recops ops[] = { DB_TXN_ABORT, DB_TXN_APPLY, DB_TXN_BACKWARD_ROLL,
	DB_TXN_FORWARD_ROLL, DB_TXN_PRINT };

// The body, in a buffer of its own size so that an overrun shows, through
// the kind's reader and, when it has one, its recovery function under `op`.
inline void
run_record(World &w, const Kind &k, db_recops op, const uint8_t *data,
    size_t size)
{
	std::vector<uint8_t> body(data, data + size);
	void *args = nullptr;
	if (__logrec_read(w.env, k.desc, body.data(), (uint32_t)body.size(),
	    &args) == 0)
		__os_free(w.env, args);
	if (k.fn == nullptr)
		return;
	DBT rec;
	memset(&rec, 0, sizeof(rec));
	rec.data = body.data();
	rec.size = (uint32_t)body.size();
	DB_LSN lsn = { 1, 300 };
	(void)k.fn(w.env, &rec, &lsn, op, NULL);
}

// The target's world, made on the first input: open_world(prefix, uid),
// then build puts the target's pages in and takes their snapshot.
inline World &
world_once(const char *prefix, uint8_t uid, void (*build)(World &))
{
	static World w;
	if (w.env == nullptr) {
		open_world(w, prefix, uid);
		build(w);
	}
	return w;
}

inline db_recops
op_of(uint8_t b)
{
	return ops[b % (sizeof(ops) / sizeof(ops[0]))];
}

// One input of a target of records alone: its first byte picks the kind,
// its second the op, the rest is the body; the file's pages are put back
// after a record that was recovered.
template <size_t N>
int
record_input(World &(*world)(), const Kind (&kinds)[N], const uint8_t *data,
    size_t size)
{
	if (size < 2)
		return 0;
	World &w = world();
	const Kind &k = kinds[data[0] % N];
	run_record(w, k, op_of(data[1]), data + 2, size - 2);
	if (k.fn != nullptr)
		restore(w);
	return 0;
}

} // namespace storagefuzz

#endif
