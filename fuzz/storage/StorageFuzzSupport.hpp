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

// The file's largest page number.  A record names any page number, and
// recovery builds the pages it names in the cache with the LSN the record
// gives; bounding the file keeps those pages few enough to be dropped
// after every input (else they pile up until the cache evicts one whose
// LSN lies past the end of the log, which panics the environment).
const uint32_t MAXPGNO = 256;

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
	m.type = P_BTREE_META;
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
	    __dbreg_set_fileid(w.env, w.dbp->log_filename, w.dbp, 3, 0) != 0 ||
	    w.dbp->cache_file->set_maxsize(w.dbp->cache_file, 0, MAXPGNO * PGSIZE) != 0)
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

// Clears the panic an input caused, drops the pages it added and puts the
// file's pages back.
inline void
restore(World &w)
{
	db_pgno_t last;

	__env_panic_flag_set(w.env, 0);
	if (w.dbp->cache_file->get_last_pgno(w.dbp->cache_file, &last) == 0 &&
	    last >= w.pages.size() &&
	    __memp_file_truncate(w.dbp->cache_file, NULL, NULL,
	    (db_pgno_t)w.pages.size(), MP_TRUNCATE_IN_RECOVERY) != 0)
		abort();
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

const db_recops ops[] = { DB_TXN_ABORT, DB_TXN_APPLY, DB_TXN_BACKWARD,
	DB_TXN_FORWARD, DB_TXN_PRINT };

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

// What the file targets share: the input written as "f.db" in a scratch
// directory of the target, opened read-only in a new private environment
// (so that nothing of one input's cache reaches the next), read, and torn
// down without a panic check, since a damaged page may panic it.

// The target's scratch directory, made on the first call.
inline const std::string &
file_home(const char *prefix)
{
	static std::string h;
	if (h.empty()) {
		h = std::string("/tmp/") + prefix + "XXXXXX";
		if (mkdtemp(&h[0]) == nullptr)
			abort();
	}
	return h;
}

inline void
write_file(const std::string &path, const uint8_t *data, size_t size)
{
	FILE *f = fopen(path.c_str(), "wb");
	if (f == nullptr)
		abort();
	if (size != 0 && fwrite(data, 1, size, f) != size)
		abort();
	fclose(f);
}

// Writes the input as "f.db" under file_home(prefix), opens it as `type`
// and, when it opens, hands it to `read`.
inline int
file_input(const char *prefix, DBTYPE type, const uint8_t *data, size_t size,
    void (*read)(DB *))
{
	const std::string &home = file_home(prefix);
	write_file(home + "/f.db", data, size);
	DB_ENV *dbenv = nullptr;
	if (db_env_create(&dbenv, 0) != 0)
		abort();
	dbenv->set_errcall(dbenv, quiet);
	if (dbenv->open(dbenv, home.c_str(), DB_CREATE | DB_INIT_MPOOL |
	    DB_PRIVATE, 0) != 0)
		abort();
	DB *dbp = nullptr;
	if (db_create(&dbp, dbenv, 0) != 0)
		abort();
	if (dbp->open(dbp, NULL, "f.db", NULL, type, DB_RDONLY, 0) == 0)
		read(dbp);
	(void)dbp->close(dbp, DB_NOSYNC);
	(void)dbenv->set_flags(dbenv, DB_NOPANIC, 1);
	(void)dbenv->close(dbenv, 0);
	return 0;
}

// Steps of one walk: more than a file of max_len bytes can hold.
const int MAX_STEPS = 4096;

// A lookup of a key found by a walk: `c2` is a new cursor, `key` a copy of
// the key, `data` the item found with it, `i` the step.
typedef void (*Probe)(DBC *c2, DBT &key, DBT &dd, const DBT &data, int i);

// Walks the cursor with op until it fails.  With a probe, every seventh
// key found is looked up again: through DB->get, then by the probe.
inline void
walk(DB *dbp, DBC *c, uint32_t op, Probe probe)
{
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	for (int i = 0; i < MAX_STEPS && c->get(c, &k, &d, op) == 0; ++i) {
		if (probe == nullptr || i % 7 != 0)
			continue;
		std::string key((const char *)k.data, k.size);
		DBT kk, dd;
		memset(&kk, 0, sizeof(kk));
		memset(&dd, 0, sizeof(dd));
		kk.data = &key[0];
		kk.size = (uint32_t)key.size();
		(void)dbp->get(dbp, NULL, &kk, &dd, 0);
		DBC *c2 = nullptr;
		if (dbp->cursor(dbp, NULL, &c2, 0) != 0)
			continue;
		probe(c2, kk, dd, d, i);
		(void)c2->close(c2);
	}
}

} // namespace storagefuzz

#endif
