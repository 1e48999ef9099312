/*
 * hash/hash_grow.cpp --
 *	The growth of the table one bucket at a time: the new bucket's page
 *	(a new doubling allocates its pages as a group), the meta page's
 *	geometry, the split of the bucket the new one divides, and the
 *	element count that asks for growth.
 *	The files of the hash cursor: hash/hash_cursor.cpp (set-up, search,
 *	get and bulk get), hash/hash_put.cpp (putting and deleting pairs,
 *	DB->truncate), hash/hash_grow.cpp (table growth and bucket splits),
 *	hash/hash_dup.cpp (duplicate sets on the page and in off-page
 *	trees), hash/hash_curadj.cpp (keeping the other cursors on their
 *	items), and hash/hash_int.h (what they share).
 */
#include "kdb_int.h"
#include "db/cursor/db_am_calls.h"
#include "hash/hash_int.h"

/*
 * __ham_bucket_split --
 *	After bucket nb was added, move the pairs of bucket ob whose hash
 *	now selects nb: each is taken off its page of ob's chain and put
 *	into nb, its items as they stand (a big item keeps its overflow
 *	chain), both steps logged.  A chain page that empties is unlinked
 *	and freed by the removal.
 */
static int
__ham_bucket_split(DBC *dbc, const HAM_TABLE *t, uint32_t ob)
{
	DB *dbp;
	DBT k;
	HAM_BUF buf, kbuf;
	DBC **moved;
	HAM_PAIR pr;
	PAGE *p;
	db_pgno_t npgno, opgno, pgno;
	uint32_t dlen, i, klen, nb, nindx, oindx;
	uint8_t *copy, *db, *kb;
	int extended, ret;

	dbp = dbc->dbp;
	memset(&buf, 0, sizeof(buf));
	memset(&kbuf, 0, sizeof(kbuf));
	copy = NULL;
	p = NULL;
	ret = 0;
	DB_ERR(__os_malloc(dbc->env, dbp->page_size, &copy));
	pgno = __ham_bucket_page(t, ob);
	i = 0;
	while (pgno != PGNO_INVALID) {
		DB_ERR(__ham_page_pin(dbc, pgno, 1, &p));
		/* The next pair of this page that leaves the bucket. */
		for (nb = ob; i < NUM_ENT(p); i += 2) {
			DB_ERR(__ham_item_value(dbc, p, i, &k, &kbuf));
			if ((nb = __ham_bucket_of(dbp, t, &k)) != ob)
				break;
		}
		if (i >= NUM_ENT(p)) {
			pgno = NEXT_PGNO(p);
			i = 0;
			DB_ERR(__ham_page_unpin(dbc, &p));
			continue;
		}
		/* Its items, copied off the page before they are removed. */
		DB_ERR(__ham_item(dbp, p, i, &kb, &klen));
		DB_ERR(__ham_item(dbp, p, i + 1, &db, &dlen));
		memcpy(copy, kb, klen);
		memcpy(copy + klen, db, dlen);
		memset(&pr, 0, sizeof(pr));
		pr.ktype = copy[0];
		pr.dtype = copy[klen];
		pr.kitem.data = pr.ktype == H_OFFPAGE ? copy : copy + 1;
		pr.kitem.size = pr.ktype == H_OFFPAGE ? klen : klen - 1;
		pr.ditem.data = pr.dtype == H_OFFPAGE ? copy + klen :
		    copy + klen + 1;
		pr.ditem.size = pr.dtype == H_OFFPAGE ? dlen : dlen - 1;
		if (pr.ktype == H_OFFPAGE) {
			/* The order search reuses the buffers: a copy. */
			DB_ERR(__os_malloc(dbc->env, k.size + 1, &pr.key.data));
			memcpy(pr.key.data, k.data, k.size);
			pr.key.size = k.size;
		} else
			pr.key = pr.kitem;
		/* The pair's cursors go with it to the new bucket. */
		opgno = PGNO(p);
		oindx = i;
		if ((ret = __ham_park_cursors(dbc, opgno, oindx, &moved)) != 0) {
			if (pr.ktype == H_OFFPAGE)
				__os_free(dbc->env, pr.key.data);
			goto err;
		}
		ret = __ham_pair_delete(dbc, p, i, HAM_DEL_KEEPOVFL, &pgno,
		    &i, NULL);
		p = NULL;
		extended = 0;
		if (ret == 0)
			ret = __ham_pair_add(dbc, t, nb, &pr, &buf,
			    &extended, &npgno, &nindx, NULL);
		if (ret == 0)
			ret = __ham_unpark_cursors(dbc, moved, npgno, nindx, nb,
			    DB_HAM_SPLITMOVE);
		else
			(void)__ham_unpark_cursors(dbc, moved, opgno, oindx, ob,
			    0);
		if (pr.ktype == H_OFFPAGE)
			__os_free(dbc->env, pr.key.data);
		DB_ERR(ret);
	}
err:	DB_TRET(__ham_page_unpin(dbc, &p));
	__os_free(dbc->env, copy);
	__os_free(dbc->env, kbuf.data);
	__os_free(dbc->env, buf.data);
	return (ret);
}

/*
 * __ham_keeper_pin --
 *	The page that keeps the file's last page number for a growth: the
 *	hash meta page m itself, or, in a file of several databases, page 0
 *	(the master's meta page), write-locked and dirty.
 */
static int
__ham_keeper_pin(DBC *dbc, HASH_METAPAGE *m, DB_LOCK *lockp,
    DB_META_HDR **keeperp)
{
	db_pgno_t pgno;
	int ret;

	LOCK_INIT(*lockp);
	if (!F_ISSET(dbc->dbp, DB_AM_SUBDB)) {
		*keeperp = &m->dbmeta;
		return (0);
	}
	/*
	 * The file's allocation lock, as page allocation takes it: the
	 * writer holds it already (__ham_lock_write), so the request, made
	 * with the meta page latched, is granted at once.
	 */
	DB_RET(__db_pagelock_get(dbc, DB_PGLOCK_ALWAYS, PGNO_BASE_MD,
	    DB_LOCK_WRITE, 0, lockp));
	pgno = PGNO_BASE_MD;
	if ((ret = __memp_page_get(dbc->dbp->cache_file, &pgno,
	    dbc->thread_info, dbc->txn, DB_MPOOL_DIRTY, keeperp)) != 0)
		(void)__db_pagelock_put(dbc, lockp);
	return (ret);
}

static int
__ham_keeper_unpin(DBC *dbc, HASH_METAPAGE *m, DB_LOCK *lockp,
    DB_META_HDR *keeper)
{
	int ret;

	ret = 0;
	if (keeper != NULL && keeper != &m->dbmeta)
		ret = __memp_fput(dbc->dbp->cache_file, dbc->thread_info,
		    keeper, dbc->priority);
	DB_TRET(__db_pagelock_put(dbc, lockp));
	return (ret);
}

/*
 * __ham_table_grow --
 *	Add bucket max_bucket + 1 and split the bucket it comes from.  The
 *	first bucket of a doubling takes a group of pages, one per bucket of
 *	the doubling, from the end of the file (the keeper of the file's
 *	last page number is page 0 in a file of several databases); only
 *	the group's last page is written, the others read as empty until
 *	used.  One metagroup record logs the new bucket, the group and the
 *	meta fields.
 */
int
__ham_table_grow(DBC *dbc, HAM_TABLE *t)
{
	DB *dbp;
	DB_LOCK klock;
	DB_LSN lsn, pagelsn;
	DB_META_HDR *keeper;
	HASH_METAPAGE *m;
	PAGE *lp;
	db_pgno_t lpgno, npgno;
	uint32_t k, nb, ob;
	int alloc, doubling, ret;

	dbp = dbc->dbp;
	lp = NULL;
	keeper = NULL;
	LOCK_INIT(klock);
	DB_RET(__ham_meta_pin(dbc, 1, &m));
	nb = m->max_bucket + 1;
	ob = nb & m->low_mask;
	doubling = m->max_bucket == m->high_mask;
	k = __db_ceil_log2(nb);
	ret = 0;
	if (nb == 0 || k + 1 >= NCACHED) {
		ret = ENOSPC;
		goto err;
	}
	alloc = doubling && m->spares[k + 1] == 0;
	if (alloc) {
		DB_ERR(__ham_keeper_pin(dbc, m, &klock, &keeper));
		npgno = keeper->last_pgno + 1;
		lpgno = keeper->last_pgno + nb;
		if (lpgno <= keeper->last_pgno) {
			ret = ENOSPC;
			goto err;
		}
	} else
		npgno = lpgno = nb + m->spares[__db_ceil_log2(nb + 1)];
	DB_ERR(__memp_page_get(dbp->cache_file, &lpgno, dbc->thread_info,
	    dbc->txn, DB_MPOOL_CREATE | DB_MPOOL_DIRTY, &lp));
	if (alloc)
		ZERO_LSN(pagelsn);
	else
		pagelsn = LSN(lp);
	if (alloc || PGNO(lp) != lpgno || TYPE(lp) == P_INVALID) {
		if (!alloc && PGNO(lp) != PGNO_INVALID &&
		    TYPE(lp) != P_INVALID) {
			ret = __db_page_format_error(dbc->env, lpgno);
			goto err;
		}
		__ham_page_init(dbp, lp, lpgno, 0, 0);
	}
	if (DBC_LOGGING(dbc))
		DB_ERR(__ham_metagroup_write(dbp, dbc->txn, &lsn, 0,
		    m->max_bucket, alloc ? keeper->pgno :
		    HASH_OF(dbp)->meta_pgno, alloc ? &keeper->lsn : &LSN(m),
		    HASH_OF(dbp)->meta_pgno, &LSN(m), npgno, &pagelsn,
		    (uint32_t)alloc, alloc ? keeper->last_pgno :
		    m->dbmeta.last_pgno));
	else
		LSN_NOT_LOGGED(lsn);
	LSN(lp) = lsn;
	LSN(m) = lsn;
	if (alloc) {
		m->spares[k + 1] = npgno - nb;
		keeper->last_pgno = lpgno;
		keeper->lsn = lsn;
	}
	m->max_bucket = nb;
	if (doubling) {
		m->low_mask = m->high_mask;
		m->high_mask = nb | m->low_mask;
	}
	t->max_bucket = m->max_bucket;
	t->high_mask = m->high_mask;
	t->low_mask = m->low_mask;
	memcpy(t->spares, m->spares, sizeof(t->spares));
err:	if (lp != NULL)
		DB_TRET(__memp_fput(dbp->cache_file, dbc->thread_info, lp,
		    dbc->priority));
	DB_TRET(__ham_keeper_unpin(dbc, m, &klock, keeper));
	DB_TRET(__ham_meta_unpin(dbc, m));
	if (ret == 0)
		ret = __ham_bucket_split(dbc, t, ob);
	return (ret);
}

/*
 * Change the meta page's element count by delta.  The count steers
 * growth only through a fill factor: without one the meta page is left
 * alone, so that a put does not make it dirty for nothing.
 */
int
__ham_nelem_add(DBC *dbc, int delta, HAM_TABLE *t)
{
	HASH_METAPAGE *m;

	if (t->ffactor == 0)
		return (0);

	DB_RET(__ham_meta_pin(dbc, 1, &m));
	m->nelem = (uint32_t)((int64_t)m->nelem + delta);
	if (!DBC_LOGGING(dbc))
		LSN_NOT_LOGGED(m->dbmeta.lsn);
	t->nelem = m->nelem;
	return (__ham_meta_unpin(dbc, m));
}
