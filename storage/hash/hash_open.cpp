/*
 * hash/hash_open.cpp --
 *	The hash part of a handle: the settings asked for before open, the
 *	check of a hash meta page, the meta page and first bucket page of a
 *	new file or subdatabase and the open of a hash database.
 */
#include "kdb_int.h"
#include "db/ops/partition.h"
#include "fileops/fop_int.h"

/* A hash setter: before open only, and it binds the handle to hash. */
static int
__ham_setter_check(DB *dbp, const char *name)
{
	if (F_ISSET(dbp, DB_AM_OPEN_CALLED)) {
		__db_errx(dbp->env,
		    "%s: method not permitted %s handle's open method",
		    name, "after");
		return (EINVAL);
	}
	return (__db_am_consistency_check(dbp, AM_ALLOW_HASH));
}

static int
__ham_set_h_ffactor(DB *dbp, uint32_t ffactor)
{
	DB_RET(__ham_setter_check(dbp, "DB->set_h_ffactor"));
	HASH_OF(dbp)->h_ffactor = ffactor;
	return (0);
}

static int
__ham_get_h_ffactor(DB *dbp, uint32_t *ffactorp)
{
	*ffactorp = HASH_OF(dbp)->h_ffactor;
	return (0);
}

static int
__ham_set_h_nelem(DB *dbp, uint32_t nelem)
{
	DB_RET(__ham_setter_check(dbp, "DB->set_h_nelem"));
	HASH_OF(dbp)->h_nelem = nelem;
	return (0);
}

static int
__ham_get_h_nelem(DB *dbp, uint32_t *nelemp)
{
	DB_RET(__db_am_consistency_check(dbp, AM_ALLOW_HASH));
	*nelemp = HASH_OF(dbp)->h_nelem;
	return (0);
}

static int
__ham_set_h_hash(DB *dbp, uint32_t (*func)(DB *, const void *, uint32_t))
{
	DB_RET(__ham_setter_check(dbp, "DB->set_h_hash"));
	HASH_OF(dbp)->h_hash = func;
	return (0);
}

static int
__ham_get_h_hash(DB *dbp, uint32_t (**funcp)(DB *, const void *, uint32_t))
{
	DB_RET(__db_am_consistency_check(dbp, AM_ALLOW_HASH));
	if (funcp != NULL)
		*funcp = HASH_OF(dbp)->h_hash;
	return (0);
}

static int
__ham_set_h_compare(DB *dbp, int (*func)(DB *, const DBT *, const DBT *))
{
	DB_RET(__ham_setter_check(dbp, "DB->set_h_compare"));
	HASH_OF(dbp)->h_compare = func;
	return (0);
}

static int
__ham_get_h_compare(DB *dbp, int (**funcp)(DB *, const DBT *, const DBT *))
{
	DB_RET(__db_am_consistency_check(dbp, AM_ALLOW_HASH));
	if (funcp != NULL)
		*funcp = HASH_OF(dbp)->h_compare;
	return (0);
}

int
__ham_handle_init(DB *dbp)
{
	HASH_SETTINGS *h;

	DB_RET(__os_calloc(dbp->env, 1, sizeof(HASH_SETTINGS), &h));
	dbp->h_internal = h;
	dbp->set_h_ffactor = __ham_set_h_ffactor;
	dbp->get_h_ffactor = __ham_get_h_ffactor;
	dbp->set_h_nelem = __ham_set_h_nelem;
	dbp->get_h_nelem = __ham_get_h_nelem;
	dbp->set_h_hash = __ham_set_h_hash;
	dbp->get_h_hash = __ham_get_h_hash;
	dbp->set_h_compare = __ham_set_h_compare;
	dbp->get_h_compare = __ham_get_h_compare;
	return (0);
}

int
__ham_handle_free(DB *dbp)
{
	if (dbp->h_internal == NULL)
		return (0);
	__os_free(dbp->env, dbp->h_internal);
	dbp->h_internal = NULL;
	return (0);
}

/* The handle's hash function over a key. */
uint32_t
__ham_call_hash(DB *dbp, const void *key, uint32_t len)
{
	return (HASH_OF(dbp)->h_hash(dbp, key, len));
}

/*
 * __ham_meta_check --
 *	A meta page with the hash magic, as read from the file: its version
 *	and byte order, then its flags against the handle's.
 */
int
__ham_meta_check(DB *dbp, const char *name, HASH_METAPAGE *meta)
{
	ENV *env;
	uint32_t version;

	env = dbp->env;
	version = meta->dbmeta.version;
	if (F_ISSET(dbp, DB_AM_SWAP))
		version = DB_META_SWAP32(version);
	switch (version) {
	case 4:
	case 5:
	case 6:
		__db_errx(env, "%s: hash version %lu requires a version upgrade",
		    name, (unsigned long)version);
		return (DB_OLDVERSION);
	case 7:
	case 8:
	case 9:
		break;
	default:
		__db_errx(env, "%s: unsupported hash version: %lu",
		    name, (unsigned long)version);
		return (EINVAL);
	}
	if (F_ISSET(dbp, DB_AM_SWAP))
		DB_RET(__ham_meta_swap(env, (PAGE *)meta));
	if (dbp->type != DB_HASH && dbp->type != DB_UNKNOWN)
		return (EINVAL);
	dbp->type = DB_HASH;
	DB_RET(__db_am_consistency_check(dbp, AM_ALLOW_HASH));
	if (meta->dbmeta.flags & ~(uint32_t)HASH_META_FLAGS) {
		__db_errx(env, "illegal flag %sspecified to %s", "",
		    "DB->open");
		return (EINVAL);
	}
	/*
	 * The file says whether its keys have duplicates and how they are
	 * kept, and whether it holds several databases: a handle that asks
	 * for what the file lacks is refused.
	 */
	if (F_ISSET(dbp, DB_AM_DUP) &&
	    !(meta->dbmeta.flags & HASH_META_DUP)) {
		__db_errx(env, "%s: DB_DUP specified to open method but not "
		    "set in database", name);
		return (EINVAL);
	}
	if (meta->dbmeta.flags & HASH_META_SUBDB)
		F_SET(dbp, DB_AM_SUBDB);
	else if (F_ISSET(dbp, DB_AM_SUBDB)) {
		__db_errx(env, "%s: multiple databases specified but not "
		    "supported in file", name);
		return (EINVAL);
	}
	if ((F_ISSET(dbp, DB_AM_DUPSORT) || dbp->dup_compare != NULL) &&
	    !(meta->dbmeta.flags & HASH_META_DUPSORT)) {
		__db_errx(env, "%s: duplicate sort function specified but "
		    "not set in database", name);
		return (EINVAL);
	}
	if (meta->dbmeta.flags & HASH_META_DUP)
		F_SET(dbp, DB_AM_DUP);
	if (meta->dbmeta.flags & HASH_META_DUPSORT)
		F_SET(dbp, DB_AM_DUP | DB_AM_DUPSORT);
	/* Every page offset of the file is computed from this size. */
	if (meta->dbmeta.pagesize < 512 || meta->dbmeta.pagesize > 65536 ||
	    (meta->dbmeta.pagesize & (meta->dbmeta.pagesize - 1)) != 0) {
		__db_errx(env, "%s: unexpected file type or format", name);
		return (EINVAL);
	}
	dbp->page_size = meta->dbmeta.pagesize;
	memcpy(dbp->fileid, meta->dbmeta.uid, DB_FILE_ID_SIZE);
	return (0);
}

/*
 * __ham_meta_fill --
 *	Fill a new hash meta page; the number of initial buckets (a power of
 *	two, at least 2, enough for h_nelem pairs at the fill factor).
 */
uint32_t
__ham_meta_fill(DB *dbp, HASH_METAPAGE *meta, db_pgno_t pgno,
    const DB_LSN *lsnp)
{
	HASH_SETTINGS *h;
	uint32_t buckets, i, l, n;

	h = HASH_OF(dbp);
	if (h->h_hash == NULL)
		h->h_hash = __ham_func5;
	/*
	 * The meta page records the bucket estimate, and the handle reports
	 * it from now on (DB->get_h_nelem), as a handle that opens the file
	 * later does.  A partitioned master keeps the element estimate it
	 * was given: its partitions share that out.
	 */
	l = 1;
	buckets = h->h_nelem;
	if (h->h_nelem != 0 && h->h_ffactor != 0) {
		buckets = (h->h_nelem - 1) / h->h_ffactor + 1;
		l = __db_ceil_log2(buckets > 2 ? buckets : 2);
		if (dbp->p_internal == NULL)
			h->h_nelem = buckets;
	}
	n = 1U << l;
	memset(meta, 0, sizeof(*meta));
	meta->dbmeta.lsn = *lsnp;
	meta->dbmeta.pgno = pgno;
	__db_new_meta_header(dbp, &meta->dbmeta, DB_HASHMAGIC, DB_HASHVERSION,
	    P_HASH_META, &meta->crypto_magic);
	if (F_ISSET(dbp, DB_AM_DUP))
		meta->dbmeta.flags |= HASH_META_DUP;
	if (F_ISSET(dbp, DB_AM_DUPSORT))
		meta->dbmeta.flags |= HASH_META_DUPSORT;
	if (F_ISSET(dbp, DB_AM_SUBDB))
		meta->dbmeta.flags |= HASH_META_SUBDB;
	meta->dbmeta.free = PGNO_INVALID;
	meta->dbmeta.last_pgno = pgno;
	/* A partitioned master records its kind and count. */
	meta->dbmeta.metaflags |= (uint8_t)__part_meta_flags(dbp,
	    &meta->dbmeta.nparts);
	meta->max_bucket = n - 1;
	meta->high_mask = n - 1;
	meta->low_mask = n / 2 - 1;
	meta->ffactor = h->h_ffactor;
	meta->nelem = buckets;
	meta->h_charkey = __ham_charkey(dbp, h->h_hash);
	memcpy(meta->dbmeta.uid, dbp->fileid, DB_FILE_ID_SIZE);
	for (i = 0; i <= l; ++i)
		meta->spares[i] = pgno + 1;
	return (n);
}

/*
 * __ham_create_file --
 *	The meta page and the last initial bucket page of a new file (the
 *	buckets before it read back as empty pages); through the cache for
 *	an in-memory database.
 */
int
__ham_create_file(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, DB_FH *fhp,
    const char *name)
{
	DB_LSN lsn;
	ENV *env;
	HASH_METAPAGE *meta;
	PAGE *page;
	db_pgno_t pgno;
	uint32_t n;
	void *buf;
	int ret;

	env = dbp->env;
	LSN_NOT_LOGGED(lsn);
	if (F_ISSET(dbp, DB_AM_INMEM)) {
		pgno = PGNO_BASE_MD;
		DB_RET(__memp_page_get(dbp->cache_file, &pgno, ip, txn,
		    DB_MPOOL_CREATE | DB_MPOOL_DIRTY, &meta));
		n = __ham_meta_fill(dbp, meta, PGNO_BASE_MD, &lsn);
		meta->dbmeta.last_pgno = n;
		DB_RET(__memp_fput(dbp->cache_file, ip, meta, dbp->priority));
		pgno = n;
		DB_RET(__memp_page_get(dbp->cache_file, &pgno, ip, txn,
		    DB_MPOOL_CREATE | DB_MPOOL_DIRTY, &page));
		__ham_page_init(dbp, page, n, 0, 0);
		LSN_NOT_LOGGED(LSN(page));
		return (__memp_fput(dbp->cache_file, ip, page, dbp->priority));
	}
	DB_RET(__os_calloc(env, 1, dbp->page_size, &buf));
	meta = (HASH_METAPAGE *)buf;
	n = __ham_meta_fill(dbp, meta, PGNO_BASE_MD, &lsn);
	meta->dbmeta.last_pgno = n;
	DB_ERR(__db_new_page_write(dbp, txn, fhp, name, PGNO_BASE_MD, buf));
	memset(buf, 0, dbp->page_size);
	page = (PAGE *)buf;
	__ham_page_init(dbp, page, n, 0, 0);
	LSN_NOT_LOGGED(LSN(page));
	ret = __db_new_page_write(dbp, txn, fhp, name, n, buf);
err:	__os_free(env, buf);
	return (ret);
}

/*
 * __ham_create_subdb --
 *	The meta page (meta_pgno of the subdatabase handle, allocated by the
 *	master's entry) and the initial buckets of a new hash subdatabase in
 *	the file open as mdbp.  The buckets take the pages after the file's
 *	end, which page 0 keeps; only the last of them is written, and a
 *	groupalloc record lets an abort give the group back.
 */
int
__ham_create_subdb(DB *mdbp, DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn)
{
	DBC *dbc;
	DB_LOCK metalock, mmlock;
	DB_LSN lsn;
	DB_META_HDR *mmeta;
	HASH_METAPAGE *meta;
	PAGE *page;
	db_pgno_t pgno;
	uint32_t i, n;
	int ret;

	meta = NULL;
	mmeta = NULL;
	LOCK_INIT(metalock);
	LOCK_INIT(mmlock);
	DB_RET(__db_cursor_int(mdbp, ip, txn,
	    F_ISSET(mdbp->env, ENV_CDB) ? DBC_WRITECURSOR : 0, &dbc));
	DB_ERR(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, dbp->meta_pgno,
	    DB_LOCK_WRITE, 0, &metalock));
	/* Both locks before either page: no lock wait with a page latched. */
	DB_ERR(__db_pagelock_get(dbc, DB_PGLOCK_ALWAYS, PGNO_BASE_MD,
	    DB_LOCK_WRITE, 0, &mmlock));
	pgno = dbp->meta_pgno;
	DB_ERR(__memp_page_get(mdbp->cache_file, &pgno, ip, txn,
	    DB_MPOOL_CREATE | DB_MPOOL_DIRTY, &meta));
	lsn = meta->dbmeta.lsn;
	n = __ham_meta_fill(dbp, meta, dbp->meta_pgno, &lsn);

	pgno = PGNO_BASE_MD;
	DB_ERR(__memp_page_get(mdbp->cache_file, &pgno, ip, txn,
	    DB_MPOOL_DIRTY, &mmeta));
	if (mmeta->last_pgno + n <= mmeta->last_pgno) {
		ret = ENOSPC;
		goto err;
	}
	meta->spares[0] = mmeta->last_pgno + 1;
	for (i = 1; i < NCACHED && meta->spares[i] != 0; ++i)
		meta->spares[i] = meta->spares[0];
	DB_ERR(__db_log_new_page(mdbp, txn, (PAGE *)meta));
	if (DBC_LOGGING(dbc) && txn != NULL)
		DB_ERR(__ham_groupalloc_write(mdbp, txn, &mmeta->lsn, 0,
		    &mmeta->lsn, meta->spares[0], meta->max_bucket + 1, 0,
		    mmeta->last_pgno));
	ret = __memp_fput(mdbp->cache_file, ip, meta, dbc->priority);
	meta = NULL;
	DB_ERR(ret);

	pgno = mmeta->last_pgno + n;
	DB_ERR(__memp_page_get(mdbp->cache_file, &pgno, ip, txn,
	    DB_MPOOL_CREATE | DB_MPOOL_DIRTY, &page));
	mmeta->last_pgno = pgno;
	__ham_page_init(dbp, page, pgno, 0, 0);
	LSN(page) = mmeta->lsn;
	DB_ERR(__memp_fput(mdbp->cache_file, ip, page, dbc->priority));

err:	if (meta != NULL)
		DB_TRET(__memp_fput(mdbp->cache_file, ip, meta, dbc->priority));
	if (mmeta != NULL)
		DB_TRET(__memp_fput(mdbp->cache_file, ip, mmeta,
		    dbc->priority));
	DB_TRET(__db_pagelock_put(dbc, &mmlock));
	DB_TRET(__db_pagelock_put(dbc, &metalock));
	DB_TRET(__dbc_close_int(dbc));
	return (ret);
}

/*
 * __ham_open --
 *	The hash open after the file exists: the hash function by the file's
 *	version unless the application set one (checked against the stored
 *	test hash), and the element count.
 */
int
__ham_open(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, const char *name,
    db_pgno_t meta_pgno, uint32_t flags)
{
	DBC *dbc;
	DB_LOCK lock;
	HASH_SETTINGS *h;
	HASH_METAPAGE *meta;
	int ret;

	(void)flags;
	h = HASH_OF(dbp);
	meta = NULL;
	LOCK_INIT(lock);
	h->meta_pgno = meta_pgno;
	DB_RET(__db_cursor_int(dbp, ip, txn, 0, &dbc));
	DB_ERR(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, meta_pgno,
	    DB_LOCK_READ, 0, &lock));
	DB_ERR(__memp_page_get(dbp->cache_file, &meta_pgno, ip, txn, 0, &meta));
	/* Recovery may open a subdatabase whose meta page is not made yet. */
	if (meta->dbmeta.magic != DB_HASHMAGIC &&
	    (F_ISSET(dbp, DB_AM_RECOVER) || (dbp->env->lg_handle != NULL &&
	    FLD_ISSET(dbp->env->lg_handle->flags, DBLOG_RECOVER))))
		goto err;
	if (meta->dbmeta.magic != DB_HASHMAGIC ||
	    meta->dbmeta.pagesize != dbp->page_size ||
	    meta->max_bucket > meta->high_mask ||
	    meta->low_mask != (meta->high_mask >> 1)) {
		__db_errx(dbp->env, "%s: Invalid hash meta page %lu",
		    name == NULL ? "temporary" : name,
		    (unsigned long)meta_pgno);
		ret = EINVAL;
		goto err;
	}
	if (h->h_hash == NULL)
		h->h_hash = meta->dbmeta.version < 5 ? __ham_func4 :
		    __ham_func5;
	/*
	 * An opened file reports its recorded estimate; the handle that just
	 * created it has it already (or, a partitioned master, keeps the
	 * element estimate its partitions share out).
	 */
	if (!F_ISSET(dbp, DB_AM_CREATED))
		h->h_nelem = meta->nelem;
	if (F_ISSET(dbp, DB_AM_DUPSORT) && dbp->dup_compare == NULL)
		dbp->dup_compare = __bam_compare_default;
	if (meta->h_charkey != __ham_charkey(dbp, h->h_hash)) {
		__db_errx(dbp->env, "hash: incompatible hash function");
		ret = EINVAL;
		goto err;
	}

err:	if (meta != NULL)
		DB_TRET(__memp_fput(dbp->cache_file, ip, meta, dbp->priority));
	DB_TRET(__db_pagelock_put(dbc, &lock));
	DB_TRET(__dbc_close_int(dbc));
	return (ret);
}
