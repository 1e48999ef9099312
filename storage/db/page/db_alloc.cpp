/*
 * db/page/db_alloc.cpp --
 *	Page allocation and the free list.  The free list starts at the
 *	metadata page's free field and runs through the free pages'
 *	next_pgno; allocation pops its head before it extends the file, a
 *	freed page is pushed on it, and a freed last page is cut off the
 *	file instead.  While the buffer pool keeps a sorted list of the free
 *	pages (compaction), the free list is kept in page-number order and a
 *	run of free pages at the end of the file is cut off with the page
 *	that ends it.  A write lock on page 0 serialises all of it.
 *
 *	A database file is outside input: a free page of another type, a
 *	free-list head that names the page being freed, or a page whose
 *	header does not fit the page is the page-format error, never an
 *	assertion.
 */
#include "kdb_int.h"

#define	MPF(dbc)	((dbc)->dbp->cache_file)

int
__db_page_error(DB *dbp, db_pgno_t pgno, int error)
{
	__db_errx(dbp->env, "unable to create/retrieve page %lu",
	    (unsigned long)pgno);
	return (__env_panic(dbp->env, error));
}

int
__db_file_limit_error(DB *dbp)
{
	__db_errx(dbp->env, "%s: file limited to %lu pages", dbp->fname,
	    (unsigned long)dbp->cache_file->mfp->maxpgno);
	return (ENOSPC);
}

static int
__db_pg_get(DBC *dbc, uint32_t pgno, uint32_t flags, void *pagepp)
{
	uint32_t pg;

	pg = pgno;
	return (__memp_page_get(MPF(dbc), &pg, dbc->thread_info, dbc->txn,
	    flags, pagepp));
}

static int
__db_pg_put(DBC *dbc, void *pagep, DB_CACHE_PRIORITY priority)
{
	return (__memp_fput(MPF(dbc), dbc->thread_info, pagep, priority));
}

static int
__db_pg_dirty(DBC *dbc, void *pagepp)
{
	return (__memp_make_dirty(MPF(dbc), pagepp, dbc->thread_info,
	    dbc->txn, dbc->priority, 0));
}

/*
 * Lock page 0 for writing and get the metadata page.  Every operation that
 * allocates or frees pages with pages latched holds the file's allocation
 * lock already (DBC_ALLOC_HELD: it took the lock before it latched a page,
 * or tried it without waiting; an off-page duplicate tree's cursor under
 * its parent's leaf, DBC_ALLOC_DEFER, tried it first), so the request is
 * granted at once; one that would wait holds no latch, which debug builds
 * check.  A transaction that allocated keeps the lock until it ends.
 */
static int
__db_meta_get(DBC *dbc, uint32_t flags, DB_LOCK *lockp, DB_META_HDR **metap)
{
	int ret;

	*metap = NULL;
	DB_RET(__db_pagelock_get(dbc, DB_PGLOCK_ALWAYS, PGNO_BASE_MD,
	    DB_LOCK_WRITE, 0, lockp));
	if ((ret = __db_pg_get(dbc, PGNO_BASE_MD, flags, metap)) != 0)
		(void)__db_pagelock_put(dbc, lockp);
	return (ret);
}

/*
 * The page a refused extension of this thread wanted: DB_ALLOC_WAIT is
 * handled by the same thread, at once, before it allocates again.
 */
static __thread uint32_t __db_alloc_waited_pgno;

/*
 * The file's allocation lock for an operation, into *lockp (cleared by
 * the caller before its first use): waiting or not, asked for only when
 * neither *lockp nor an outer level of the operation (DBC_ALLOC_HELD)
 * holds it already, and then the cursor is marked as holding it until
 * __db_alloc_lock_release.  A cursor whose owner keeps pages latched
 * while it works (DBC_ALLOC_DEFER: an off-page duplicate tree's cursor
 * under its parent's leaf) never waits: refused, it returns
 * DB_ALLOC_WAIT, which its owner handles with nothing latched.
 */
static int
__db_alloc_lock_take(DBC *dbc, uint32_t flags, DB_LOCK *lockp)
{
	int ret;

	if (LOCK_ISSET(*lockp) || (dbc->flags & DBC_ALLOC_HELD))
		return (0);
	if ((flags & DB_PGLOCK_NOWAIT) || (dbc->flags & DBC_ALLOC_DEFER)) {
		ret = __db_pagelock_try_as(dbc, DB_PGLOCK_ALWAYS, PGNO_BASE_MD,
		    DB_LOCK_WRITE, lockp);
		if (ret == DB_LOCK_NOTGRANTED)
			ret = DB_ALLOC_WAIT;
	} else
		ret = __db_pagelock_get(dbc, DB_PGLOCK_ALWAYS, PGNO_BASE_MD,
		    DB_LOCK_WRITE, 0, lockp);
	if (ret == 0 && LOCK_ISSET(*lockp))
		dbc->flags |= DBC_ALLOC_HELD;
	return (ret);
}

/*
 * __db_alloc_lock_try --
 *	The file's allocation lock for an operation that is about to
 *	allocate or free pages with pages latched, only if it is free now:
 *	DB_ALLOC_WAIT when it is not (the caller changes nothing, gives its
 *	pages back and waits with __db_alloc_lock_wait).  While the cursor
 *	holds it, the operation's allocations and frees never wait for it.
 *	Without locking, *lockp stays clear and nothing is marked.
 */
int
__db_alloc_lock_try(DBC *dbc, DB_LOCK *lockp)
{
	return (__db_alloc_lock_take(dbc, DB_PGLOCK_NOWAIT, lockp));
}

/*
 * __db_alloc_lock_wait --
 *	After DB_ALLOC_WAIT, with no page latched: wait for the page a
 *	refused extension wanted, if any, then for the file's allocation
 *	lock, which the operation holds while it goes on or tries again.  A
 *	cursor whose owner holds pages latched (DBC_ALLOC_DEFER) returns
 *	DB_ALLOC_WAIT instead, for its owner to wait.
 */
int
__db_alloc_lock_wait(DBC *dbc, DB_LOCK *lockp)
{
	if (__db_alloc_waited_pgno != PGNO_INVALID) {
		if (dbc->flags & DBC_ALLOC_DEFER)
			return (DB_ALLOC_WAIT);
		DB_RET(__db_alloc_page_wait(dbc));
	}
	return (__db_alloc_lock_take(dbc, 0, lockp));
}

/*
 * __db_alloc_lock_release --
 *	The operation is done with the allocation lock in *lockp: released
 *	outside a transaction, kept by one (as an allocation keeps it).
 */
int
__db_alloc_lock_release(DBC *dbc, DB_LOCK *lockp)
{
	if (!LOCK_ISSET(*lockp))
		return (0);
	dbc->flags &= ~(uint32_t)DBC_ALLOC_HELD;
	return (__db_pagelock_put(dbc, lockp));
}

/* Release the metadata page and the page-0 lock, keeping ret's error. */
static int
__db_meta_put(DBC *dbc, DB_META_HDR **metap, DB_LOCK *lockp, int ret)
{
	if (*metap != NULL)
		DB_TRET(__db_pg_put(dbc, *metap, dbc->priority));
	*metap = NULL;
	if (LOCK_ISSET(*lockp))
		DB_TRET(__db_pagelock_put(dbc, lockp));
	return (ret);
}

/*
 * __db_alloc_page_wait --
 *	After DB_ALLOC_WAIT from an extension, with no page latched: wait
 *	until the page it wanted is free of other lockers, then let it go
 *	(the caller tries again from the start).  After a refused
 *	allocation lock (__db_alloc_lock_try), nothing to wait for here.
 */
int
__db_alloc_page_wait(DBC *dbc)
{
	DB_LOCK lock;
	uint32_t pgno;
	int ret;

	pgno = __db_alloc_waited_pgno;
	__db_alloc_waited_pgno = PGNO_INVALID;
	if (pgno == PGNO_INVALID)
		return (0);
	DB_RET(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, pgno, DB_LOCK_WRITE,
	    0, &lock));
	if (!LOCK_ISSET(lock))
		return (0);
	ret = __lock_release(dbc->env, &lock);
	return (ret);
}

/*
 * __db_meta_init --
 *	A new metadata page: LSN kept, the generic header cleared, the page
 *	size, checksum flag, page number and type set.
 */
void
__db_meta_init(DB *dbp, PAGE *pagep, uint32_t pgno, uint32_t type)
{
	DB_META_HDR *meta;
	DB_LSN lsn;

	meta = (DB_META_HDR *)pagep;
	lsn = meta->lsn;
	memset(meta, 0, sizeof(DB_META_HDR));
	meta->lsn = lsn;
	meta->pagesize = dbp->page_size;
	if (dbp->flags & DB_AM_CHKSUM)
		meta->metaflags |= DB_META_CHKSUM;
	meta->pgno = pgno;
	meta->type = (uint8_t)type;
}

/*
 * __db_page_new --
 *	A new page of type (P_NO_EXTEND: from the free list only, else no
 *	page), pinned, dirty and initialised; lockp, when given, receives
 *	a write lock on it.
 */
int
__db_page_new(DBC *dbc, uint32_t type, DB_LOCK *lockp, PAGE **pagepp)
{
	DB *dbp;
	DB_LOCK metalock;
	DB_LSN lsn;
	DB_META_HDR *meta;
	ENV *env;
	PAGE *h;
	uint32_t *list, last, n, newnext, pgno;
	int extend, ret;

	dbp = dbc->dbp;
	env = dbc->env;
	h = NULL;
	meta = NULL;
	*pagepp = NULL;
	newnext = 0;
	extend = 0;
	LOCK_INIT(metalock);
	if (lockp != NULL)
		LOCK_INIT(*lockp);

	DB_ERR(__db_meta_get(dbc, DB_MPOOL_DIRTY, &metalock, &meta));
	last = meta->last_pgno;
	if (meta->free == PGNO_INVALID) {
		if (type & P_NO_EXTEND)
			goto err;
		pgno = last + 1;
		ZERO_LSN(lsn);
		extend = 1;
	} else {
		pgno = meta->free;
		/*
		 * The transaction that freed the list's head may still hold
		 * its lock, or a reader that followed an old link to it.
		 * Callers hold pages latched here (a split holds the pages it
		 * divides, a compaction the page it moves), and a wait for a
		 * lock with pages latched is a cycle the deadlock detector
		 * cannot see: when the lock is not free at once, the file
		 * grows instead and the list stays as it is, or, from the
		 * free list only, there is no page.
		 */
		if (lockp != NULL && (ret = __db_pagelock_try(dbc, pgno,
		    DB_LOCK_WRITE, lockp)) != 0) {
			if (ret != DB_LOCK_NOTGRANTED)
				goto err;
			ret = 0;
			if (type & P_NO_EXTEND)
				goto err;
			newnext = meta->free;
			pgno = last + 1;
			ZERO_LSN(lsn);
			extend = 1;
		}
	}
	/*
	 * A page past the file's end may still be locked: by a reader that
	 * followed a link to it before it was freed and cut off the file,
	 * or by the writer that freed it, outside a transaction, until its
	 * operation ends.  The lock is asked for before anything changes,
	 * without waiting; refused, the caller, which holds pages latched,
	 * is told to give them back (DB_ALLOC_WAIT) and waits for this page
	 * alone.  Only a caller that latches nothing asks to wait here.
	 */
	if (extend && lockp != NULL &&
	    (ret = __db_pagelock_try(dbc, pgno, DB_LOCK_WRITE, lockp)) != 0) {
		if (ret != DB_LOCK_NOTGRANTED)
			goto err;
		if (type & P_ALLOC_RESTART) {
			__db_alloc_waited_pgno = pgno;
			ret = DB_ALLOC_WAIT;
			goto err;
		}
		DB_ERR(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, pgno,
		    DB_LOCK_WRITE, 0, lockp));
	}
	if (!extend) {
		DB_ERR(__db_pg_get(dbc, pgno, DB_MPOOL_DIRTY, &h));
		newnext = h->next_pgno;
		lsn = h->lsn;
		if (h->type != P_INVALID || h->pgno != pgno) {
			__db_errx(env, "%s page %lu is on free list with type "
			    "%lu", dbp->fname == NULL ? "" : dbp->fname,
			    (unsigned long)pgno, (unsigned long)h->type);
			ret = __env_panic(env, EINVAL);
			goto err;
		}
	}
	type &= ~(uint32_t)(P_NO_EXTEND | P_ALLOC_RESTART);

	if (DBC_LOGGING(dbc))
		DB_ERR(__db_pg_alloc_write(dbp, dbc->txn, &LSN(meta), 0,
		    &LSN(meta), PGNO_BASE_MD, &lsn, pgno, type, newnext,
		    meta->last_pgno));
	else
		LSN_NOT_LOGGED(LSN(meta));
	meta->free = newnext;

	if (extend) {
		n = pgno;
		DB_ERR(__memp_page_get(MPF(dbc), &n, dbc->thread_info,
		    dbc->txn, DB_MPOOL_NEW, &h));
		/* The metadata page and the file must agree on the end. */
		if (n != pgno) {
			ret = __db_page_format_error(env, PGNO_BASE_MD);
			goto err;
		}
		meta->last_pgno = pgno;
		ZERO_LSN(h->lsn);
		h->pgno = pgno;
	}
	LSN(h) = LSN(meta);

	/*
	 * A page taken from the sorted list's head leaves it, while the
	 * metadata page is locked: the list changes only under that lock.
	 */
	if (!extend && __memp_free_pages_get(MPF(dbc), &n, &list) == 0 &&
	    list != NULL && n > 0) {
		DB_ASSERT(env, h->pgno == list[0]);
		memmove(list, list + 1, (n - 1) * sizeof(uint32_t));
		DB_ERR(__memp_free_pages_extend(MPF(dbc), n - 1, &list));
	}

	ret = __db_meta_put(dbc, &meta, &metalock, 0);
	if (ret != 0)
		goto err;

	if (P_IS_META(type))
		__db_meta_init(dbp, h, pgno, type);
	else
		P_INIT(h, dbp->page_size, pgno, 0, 0, 0, type);
	*pagepp = h;
	return (0);

err:	if (h != NULL)
		DB_TRET(__db_pg_put(dbc, h, dbc->priority));
	ret = __db_meta_put(dbc, &meta, &metalock, ret);
	if (ret != 0 && lockp != NULL && LOCK_ISSET(*lockp)) {
		(void)__lock_release(env, lockp);
		LOCK_INIT(*lockp);
	}
	return (ret);
}

/*
 * __db_freelist_position --
 *	The index of pgno in the sorted list of n entries, or of the last
 *	entry below it (0 when there is none).
 */
void
__db_freelist_position(uint32_t pgno, const uint32_t *list, uint32_t n,
    uint32_t *posp)
{
	uint32_t base, indx, lim;

	indx = 0;
	for (base = 0, lim = n; lim != 0; lim >>= 1) {
		indx = base + (lim >> 1);
		if (list[indx] == pgno) {
			*posp = indx;
			return;
		}
		if (list[indx] < pgno) {
			base = indx + 1;
			--lim;
		}
	}
	*posp = base == 0 ? 0 : base - 1;
}

int
__db_pglist_compare(const void *a, const void *b)
{
	const DB_PGLIST_ENTRY *x, *y;

	x = (const DB_PGLIST_ENTRY *)a;
	y = (const DB_PGLIST_ENTRY *)b;
	return (x->pgno < y->pgno ? -1 : x->pgno > y->pgno ? 1 : 0);
}

void
__db_pglist_sort(DB_PGLIST_ENTRY *list, uint32_t n)
{
	if (n > 1)
		qsort(list, n, sizeof(*list), __db_pglist_compare);
}

/* The entries of a pg_trunc record: as many as half the log buffer. */
static uint32_t
__db_pglist_slice(ENV *env)
{
	uint32_t n;

	n = LOG_PRIMARY(env->lg_handle)->buffer_size / 2 /
	    (uint32_t)DB_PGLIST_LOGSIZE;
	return (n == 0 ? 1 : n);
}

/*
 * __db_freelist_truncate_tail --
 *	h, the file's last page, is freed with the run of free pages
 *	list[start .. n-1] just below it: log the run, cut the file from
 *	list[start] and end the free list at list[start-1].  Releases h.
 */
static int
__db_freelist_truncate_tail(DBC *dbc, DB_META_HDR *meta, PAGE *h,
    uint32_t *list, uint32_t start, uint32_t n)
{
	DB *dbp;
	DB_PGLIST_ENTRY *lp;
	ENV *env;
	PAGE *last_free, *pg;
	uint32_t cnt, i, off, slice;
	int islast, ret;

	dbp = dbc->dbp;
	env = dbc->env;
	last_free = NULL;
	lp = NULL;
	ret = 0;
	if (start > 0)
		DB_ERR(__db_pg_get(dbc, list[start - 1], DB_MPOOL_DIRTY,
		    &last_free));
	if (DBC_LOGGING(dbc)) {
		cnt = n - start;
		DB_ERR(__os_malloc(env, cnt * sizeof(*lp), &lp));
		for (i = 0; i < cnt; ++i) {
			DB_ERR(__db_pg_get(dbc, list[start + i], 0, &pg));
			lp[i].pgno = pg->pgno;
			lp[i].next_pgno = pg->next_pgno;
			lp[i].lsn = pg->lsn;
			DB_ERR(__db_pg_put(dbc, pg, DB_PRIORITY_VERY_LOW));
		}
		slice = __db_pglist_slice(env);
		for (off = 0; off < cnt; off += slice) {
			if (slice > cnt - off)
				slice = cnt - off;
			islast = off + slice == cnt;
			DB_ERR(__db_pg_trunc_write(dbp, dbc->txn, &LSN(meta),
			    islast ? LOG_PUT_FLUSH : 0, PGNO(meta), &LSN(meta),
			    islast && last_free != NULL ? PGNO(last_free) : 0,
			    islast && last_free != NULL ?
			    &LSN(last_free) : NULL, lp[off].pgno,
			    islast ? meta->last_pgno : lp[off + slice - 1].pgno,
			    lp + off, slice));
		}
	} else
		LSN_NOT_LOGGED(LSN(meta));
	if (last_free != NULL)
		LSN(last_free) = LSN(meta);
	ret = __db_pg_put(dbc, h, DB_PRIORITY_VERY_LOW);
	h = NULL;
	if (ret != 0)
		goto err;
	DB_ERR(__memp_file_truncate(MPF(dbc), dbc->thread_info, dbc->txn,
	    list[start], 0));
	meta->last_pgno = list[start] - 1;
	if (start == 0)
		meta->free = PGNO_INVALID;
	else
		last_free->next_pgno = PGNO_INVALID;
	DB_ERR(__memp_free_pages_extend(MPF(dbc), start, &list));

err:	__os_free(env, lp);
	if (h != NULL)
		DB_TRET(__db_pg_put(dbc, h, DB_PRIORITY_VERY_LOW));
	if (last_free != NULL)
		DB_TRET(__db_pg_put(dbc, last_free, dbc->priority));
	return (ret);
}

/*
 * The bytes of freed page h that its record keeps: the overhead, the
 * index array and (separately, *datap) the items of a page with items,
 * the data of an overflow page, 512 bytes of a metadata page.  A header
 * that does not fit the page is the page-format error.
 */
static int
__db_free_image(DB *dbp, PAGE *h, DBT *hdr, DBT *data, int *has_datap)
{
	uint32_t overhead, psize;

	memset(hdr, 0, sizeof(*hdr));
	memset(data, 0, sizeof(*data));
	*has_datap = 0;
	overhead = P_OVERHEAD(dbp);
	psize = dbp->page_size;
	hdr->data = h;
	hdr->size = overhead;
	switch (h->type) {
	case P_IBTREE:
	case P_RECNO_INTERNAL:
	case P_LBTREE:
	case P_RECNO_LEAF:
	case P_DUP_LEAF:
	case P_HASH:
		if (NUM_ENT(h) == 0)
			break;
		if (P_FREESPACE(dbp, h) < 0 || HOFFSET(h) > psize)
			return (__db_page_format_error(dbp->env, h->pgno));
		hdr->size = overhead + 2U * NUM_ENT(h);
		data->data = (uint8_t *)h + HOFFSET(h);
		data->size = psize - HOFFSET(h);
		*has_datap = 1;
		break;
	case P_OVERFLOW:
		if (overhead + OV_LEN(h) > psize)
			return (__db_page_format_error(dbp->env, h->pgno));
		hdr->size = overhead + OV_LEN(h);
		break;
	case P_HASH_META:
	case P_BTREE_META:
		hdr->size = DB_META_SIZE;
		break;
	case P_QAMDATA:
		return (__db_page_format_error(dbp->env, h->pgno));
	default:
		break;
	}
	return (0);
}

/*
 * __db_page_free --
 *	Give page h back: onto the free list, or off the end of the file.
 *	h is always released; the caller keeps its lock on it.
 */
int
__db_page_free(DBC *dbc, PAGE *h)
{
	DB *dbp;
	DBT data, hdr;
	DB_LOCK metalock;
	DB_LSN *lsnp;
	DB_META_HDR *meta;
	ENV *env;
	PAGE *prev;
	uint32_t *list, *lp, last_pgno, nelem, next_pgno, pg, pos, prev_pgno;
	uint32_t start;
	int has_data, ret, truncate;

	dbp = dbc->dbp;
	env = dbc->env;
	prev = NULL;
	prev_pgno = PGNO_INVALID;
	truncate = 0;
	start = 0;
	nelem = 0;
	list = NULL;
	LOCK_INIT(metalock);

	DB_ERR(__db_meta_get(dbc, 0, &metalock, &meta));
	last_pgno = meta->last_pgno;
	next_pgno = meta->free;
	if (h->pgno == next_pgno || h->pgno == PGNO_BASE_MD ||
	    h->pgno > last_pgno) {
		ret = __db_page_format_error(env, h->pgno);
		goto err;
	}

	DB_ERR(__memp_free_pages_get(MPF(dbc), &nelem, &list));
	if (list != NULL && h->pgno != last_pgno) {
		__db_freelist_position(h->pgno, list, nelem, &pos);
		if (nelem != 0 && h->pgno == list[pos]) {
			ret = __db_page_format_error(env, h->pgno);
			goto err;
		}
		if (nelem != 0 && h->pgno > list[pos])
			prev_pgno = list[pos];
		else
			pos = 0;
		DB_ERR(__memp_free_pages_extend(MPF(dbc), nelem + 1, &list));
		if (prev_pgno != PGNO_INVALID)
			++pos;
		memmove(&list[pos + 1], &list[pos],
		    (nelem - pos) * sizeof(uint32_t));
		list[pos] = h->pgno;
		++nelem;
	} else if (list != NULL && nelem != 0) {
		/* The run of free pages that ends just below h. */
		for (lp = &list[nelem - 1], pg = last_pgno - 1;
		    *lp == pg; --lp, --pg)
			if (lp == list) {
				--lp;
				break;
			}
		if (list[nelem - 1] == last_pgno - 1) {
			truncate = 1;
			start = (uint32_t)(lp + 1 - list);
		}
	}

	if (prev_pgno == PGNO_INVALID) {
		DB_ERR(__db_pg_dirty(dbc, &meta));
		lsnp = &LSN(meta);
	} else {
		DB_ERR(__db_pg_get(dbc, prev_pgno, DB_MPOOL_DIRTY, &prev));
		next_pgno = prev->next_pgno;
		lsnp = &LSN(prev);
	}

	if (DBC_LOGGING(dbc)) {
		DB_ERR(__db_free_image(dbp, h, &hdr, &data, &has_data));
		if (has_data)
			DB_ERR(__db_pg_freedata_write(dbp, dbc->txn, lsnp,
			    h->pgno == last_pgno && !truncate ?
			    LOG_PUT_FLUSH : 0, h->pgno, lsnp, prev_pgno, &hdr,
			    next_pgno, last_pgno, &data));
		else
			DB_ERR(__db_pg_free_write(dbp, dbc->txn, lsnp,
			    h->pgno == last_pgno && !truncate ?
			    LOG_PUT_FLUSH : 0, h->pgno, lsnp, prev_pgno, &hdr,
			    next_pgno, last_pgno));
	} else
		LSN_NOT_LOGGED(*lsnp);

	if (truncate) {
		--meta->last_pgno;
		ret = __db_freelist_truncate_tail(dbc, meta, h, list, start,
		    nelem);
		h = NULL;
	} else if (h->pgno == last_pgno) {
		LSN(h) = *lsnp;
		P_INIT(h, dbp->page_size, h->pgno, 0, next_pgno, 0,
		    P_INVALID);
		ret = __db_pg_put(dbc, h, DB_PRIORITY_VERY_LOW);
		h = NULL;
		if (ret != 0)
			goto err;
		DB_ERR(__memp_file_truncate(MPF(dbc), dbc->thread_info,
		    dbc->txn, last_pgno, 0));
		--meta->last_pgno;
	} else {
		DB_ERR(__db_pg_dirty(dbc, &h));
		LSN(h) = *lsnp;
		P_INIT(h, dbp->page_size, h->pgno, 0, next_pgno, 0,
		    P_INVALID);
		memset((uint8_t *)h + P_OVERHEAD(dbp), 0xdb,
		    dbp->page_size - P_OVERHEAD(dbp));
		if (prev != NULL)
			prev->next_pgno = h->pgno;
		else
			meta->free = h->pgno;
	}

err:	ret = __db_meta_put(dbc, &meta, &metalock, ret);
	if (prev != NULL)
		DB_TRET(__db_pg_put(dbc, prev, dbc->priority));
	if (h != NULL)
		DB_TRET(__db_pg_put(dbc, h, dbc->priority));
	return (ret);
}

/*
 * __db_pglist_truncate --
 *	Relink the sorted free pages of list (nelem entries) in order and
 *	cut off the file the entries that continue its end (*last_pgnop);
 *	*nelemp and *last_pgnop receive what stays.  Logged in pg_trunc
 *	records whose LSN goes to *lsnp; in recovery a page is changed only
 *	when its LSN is still its entry's, and a missing page is skipped.
 */
int
__db_pglist_truncate(DBC *dbc, DB_PGLIST_ENTRY *list, uint32_t *nelemp,
    uint32_t free_pgno, uint32_t *last_pgnop, DB_LSN *lsnp,
    int in_recovery)
{
	DB *dbp;
	PAGE *h;
	uint32_t i, keep, last, nelem, off, slice, slast;
	int islast, ret;

	dbp = dbc->dbp;
	nelem = *nelemp;
	last = *last_pgnop;
	keep = nelem;
	while (keep > 0 && list[keep - 1].pgno == last) {
		--keep;
		--last;
	}

	slice = DBC_LOGGING(dbc) ? __db_pglist_slice(dbc->env) : nelem;
	for (off = 0; off < nelem; off += slice) {
		if (slice > nelem - off)
			slice = nelem - off;
		islast = off + slice >= nelem;
		slast = off + slice < keep ?
		    list[off + slice - 1].pgno : *last_pgnop;
		if (DBC_LOGGING(dbc))
			DB_RET(__db_pg_trunc_write(dbp, dbc->txn, lsnp,
			    islast ? LOG_PUT_FLUSH : 0, PGNO_BASE_MD, lsnp, 0,
			    NULL, free_pgno, slast, list + off, slice));
		else if (!in_recovery)
			LSN_NOT_LOGGED(*lsnp);
		for (i = off; i < off + slice && i < keep; ++i) {
			ret = __db_pg_get(dbc, list[i].pgno,
			    in_recovery ? 0 : DB_MPOOL_DIRTY, &h);
			if (ret == DB_PAGE_NOTFOUND && in_recovery)
				continue;
			if (ret != 0)
				return (ret);
			if (in_recovery) {
				if (log_compare(&LSN(h), &list[i].lsn) != 0) {
					DB_RET(__db_pg_put(dbc, h,
					    dbc->priority));
					continue;
				}
				if ((ret = __db_pg_dirty(dbc, &h)) != 0) {
					(void)__db_pg_put(dbc, h,
					    dbc->priority);
					return (ret);
				}
			}
			NEXT_PGNO(h) = i + 1 < keep ? list[i + 1].pgno : 0;
			LSN(h) = *lsnp;
			DB_RET(__db_pg_put(dbc, h, dbc->priority));
		}
	}
	if (keep < nelem)
		DB_RET(__memp_file_truncate(dbp->cache_file, dbc->thread_info,
		    dbc->txn, last + 1,
		    in_recovery ? MP_TRUNCATE_IN_RECOVERY : 0));
	*last_pgnop = last;
	*nelemp = keep;
	return (0);
}

/*
 * __db_freelist_sort_truncate --
 *	Put the free list in page-number order and cut the free pages that
 *	end the file off it (compaction).  *last_pgnop, when asked for,
 *	receives the file's last page; *listp and *nelemp, when asked for,
 *	the free pages that stay (the caller frees the array); with sharedp
 *	the list is also shared with the file's page allocation and freeing
 *	(*sharedp set: the caller releases its reference).  A free list
 *	longer than the file, or one that leaves it, is the page-format
 *	error.
 */
int
__db_freelist_sort_truncate(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    DB_PGLIST_ENTRY **listp, uint32_t *nelemp, uint32_t *last_pgnop,
    int *sharedp)
{
	DBC *dbc;
	DB_LOCK alock, metalock;
	DB_META_HDR *meta;
	DB_PGLIST_ENTRY *list, *lp;
	ENV *env;
	PAGE *h;
	db_pgno_t *shared;
	uint32_t cap, i, n, pgno;
	int ret;

	env = dbp->env;
	list = NULL;
	meta = NULL;
	n = 0;
	LOCK_INIT(alock);
	LOCK_INIT(metalock);
	if (listp != NULL) {
		*listp = NULL;
		DB_ASSERT(env, nelemp != NULL);
	}
	DB_RET(__db_cursor_int(dbp, ip, txn, 0, &dbc));
	/* The walk latches free pages under page 0: it is taken first. */
	DB_ERR(__db_alloc_lock_wait(dbc, &alock));
	DB_ERR(__db_meta_get(dbc, 0, &metalock, &meta));
	if (last_pgnop != NULL)
		*last_pgnop = meta->last_pgno;

	if (meta->free != PGNO_INVALID) {
		cap = 128;
		DB_ERR(__os_malloc(env, cap * sizeof(*list), &list));
		for (pgno = meta->free; pgno != PGNO_INVALID;) {
			if (n == meta->last_pgno || pgno > meta->last_pgno) {
				ret = __db_page_format_error(env, pgno);
				goto err;
			}
			if (n == cap) {
				cap *= 2;
				DB_ERR(__os_realloc(env, cap * sizeof(*list),
				    &list));
			}
			DB_ERR(__db_pg_get(dbc, pgno, 0, &h));
			lp = &list[n++];
			lp->pgno = pgno;
			lp->next_pgno = h->next_pgno;
			lp->lsn = h->lsn;
			pgno = h->next_pgno;
			DB_ERR(__db_pg_put(dbc, h, dbc->priority));
		}
		DB_ERR(__db_pg_dirty(dbc, &meta));
		__db_pglist_sort(list, n);
		DB_ERR(__db_pglist_truncate(dbc, list, &n, meta->free,
		    &meta->last_pgno, &LSN(meta), 0));
		meta->free = n == 0 ? PGNO_INVALID : list[0].pgno;
	}
	if (last_pgnop != NULL)
		*last_pgnop = meta->last_pgno;
	/*
	 * The sorted list is shared with page allocation and freeing while
	 * the metadata page is still locked, so that no allocation comes
	 * between the walk and the list.  A list another user shares
	 * already is kept up to date by them, and this caller joins it.
	 */
	if (sharedp != NULL) {
		ret = __memp_free_pages_alloc(MPF(dbc), n, &shared);
		if (ret == EBUSY)
			ret = 0;
		else if (ret == 0)
			for (i = 0; i < n; ++i)
				shared[i] = list[i].pgno;
		DB_ERR(ret);
		*sharedp = 1;
	}
	if (listp != NULL && n != 0) {
		*listp = list;
		*nelemp = n;
		list = NULL;
	}

err:	__os_free(env, list);
	ret = __db_meta_put(dbc, &meta, &metalock, ret);
	DB_TRET(__db_alloc_lock_release(dbc, &alock));
	DB_TRET(__dbc_close_int(dbc));
	return (ret);
}
