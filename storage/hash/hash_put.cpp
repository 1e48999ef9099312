/*
 * hash/hash_put.cpp --
 *	Putting and deleting pairs: the items of a pair, its insert into
 *	the first page of its bucket's chain with room (a new page linked
 *	at the end when none has), its removal (an emptied chain page
 *	leaves the chain), the rewrite of a pair with new data, the cursor
 *	put and delete, and the emptying of the table for DB->truncate.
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

/* -------------------------------------------------------------------------
 * Storing pairs.
 */

static uint32_t
__ham_pair_need(const HAM_PAIR *pr)
{
	return ((pr->ktype == H_OFFPAGE ? HOFFPAGE_SIZE :
	    HKEYDATA_SIZE(pr->kitem.size)) +
	    (pr->dtype == H_OFFPAGE ? HOFFPAGE_SIZE :
	    HKEYDATA_SIZE(pr->ditem.size)) + 4U);
}

/* Make item dbt of a pair: in place, or an overflow chain. */
static int
__ham_make_item(DBC *dbc, DBT *dbt, DBT *item, int *typep,
    HASH_OFFPAGE_ITEM *hop)
{
	uint32_t pgno;

	memset(item, 0, sizeof(*item));
	if (dbt->size <= HAM_BIG_ITEM(dbc->dbp)) {
		item->data = dbt->data;
		item->size = dbt->size;
		*typep = H_ONPAGE;
		return (0);
	}
	DB_RET(__db_ovfl_put(dbc, dbt, &pgno));
	memset(hop, 0, sizeof(*hop));
	hop->type = H_OFFPAGE;
	memcpy(hop->pgno, &pgno, sizeof(hop->pgno));
	memcpy(hop->tlen, &dbt->size, sizeof(hop->tlen));
	item->data = hop;
	item->size = HOFFPAGE_SIZE;
	*typep = H_OFFPAGE;
	return (0);
}

/*
 * __ham_offdup_free --
 *	Give back every page of the off-page duplicate tree at root, the
 *	overflow chains of its items with them.
 */
static int
__ham_offdup_free(DBC *dbc, db_pgno_t root)
{
	DBC *opd;
	PAGE *h;
	db_pgno_t pgno;
	int ret;

	DB_RET(__dbc_open_offpage_dup(dbc, root, NULL, &opd));
	/* The tree's frees run under the writer's allocation lock. */
	opd->flags |= dbc->flags & DBC_ALLOC_HELD;
	ret = __bam_tree_walk(opd, DB_LOCK_WRITE, root,
	    __db_reclaim_page_callback, NULL);
	opd->flags &= ~(uint32_t)DBC_ALLOC_HELD;
	pgno = root;
	if (ret == 0 && (ret = __memp_page_get(dbc->dbp->cache_file, &pgno,
	    dbc->thread_info, dbc->txn, DB_MPOOL_DIRTY, &h)) == 0)
		ret = __db_page_free(dbc, h);
	DB_TRET(__dbc_release(opd));
	return (ret);
}

/* Give back the overflow chain of the item at slot indx, if it has one. */
static int
__ham_free_key(DBC *dbc, PAGE *p, uint32_t indx)
{
	uint32_t len, pgno;
	uint8_t *item;

	DB_RET(__ham_item(dbc->dbp, p, indx, &item, &len));
	if (*item != H_OFFPAGE)
		return (0);
	memcpy(&pgno, item + 4, 4);
	return (__db_ovfl_delete(dbc, pgno));
}

/* Give back the overflow chain of an H_OFFPAGE item, or a tree. */
static int
__ham_free_item(DBC *dbc, PAGE *p, uint32_t indx)
{
	uint32_t len, pgno;
	uint8_t *item;

	DB_RET(__ham_item(dbc->dbp, p, indx, &item, &len));
	if (*item != H_OFFDUP)
		return (__ham_free_key(dbc, p, indx));
	memcpy(&pgno, item + 4, 4);
	return (__ham_offdup_free(dbc, pgno));
}

/*
 * __ham_chain_extend --
 *	Link a new page behind p, the pinned dirty last page of a bucket
 *	chain (logged), and return it pinned and dirty in *npp.  With
 *	release, p is put back whatever happens.  DB_ALLOC_WAIT: the free
 *	page found is locked elsewhere and nothing changed.
 */
static int
__ham_chain_extend(DBC *dbc, PAGE *p, int release, PAGE **npp)
{
	DB_LOCK nlock;
	PAGE *np;
	int ret, t_ret;

	LOCK_INIT(nlock);
	np = NULL;
	ret = __db_page_new(dbc, P_HASH | P_ALLOC_RESTART, &nlock, &np);
	if (ret != 0) {
		/* A failed put-back matters only when the caller waits. */
		if (release && (t_ret = __ham_page_unpin(dbc, &p)) != 0 &&
		    ret == DB_ALLOC_WAIT)
			ret = t_ret;
		return (ret);
	}
	ret = __ham_log_link(dbc, HAM_OP_LINK_PAGE, p, np, NULL);
	if (ret == 0) {
		__ham_page_init(dbc->dbp, np, PGNO(np), PGNO(p), 0);
		NEXT_PGNO(p) = PGNO(np);
	}
	if (release)
		DB_TRET(__ham_page_unpin(dbc, &p));
	DB_TRET(__db_pagelock_put(dbc, &nlock));
	if (ret != 0) {
		(void)__ham_page_unpin(dbc, &np);
		return (ret);
	}
	*npp = np;
	return (0);
}

/*
 * __ham_pair_add --
 *	Put pair pr into bucket, on the first page of its chain with room,
 *	else on a new page linked at the chain's end (*extendedp set).
 */
int
__ham_pair_add(DBC *dbc, const HAM_TABLE *t, uint32_t bucket,
    HAM_PAIR *pr, HAM_BUF *buf, int *extendedp, db_pgno_t *pgnop,
    uint32_t *indxp, const HAM_SEEK *seek)
{
	PAGE *p, *np;
	db_pgno_t pgno;
	uint32_t indx, need;
	uint8_t whole[HOFFDUP_SIZE];
	int found, ret;

	/*
	 * A tree reference is logged and stored whole, type byte included,
	 * as the log's item kinds tell only plain, whole and set items.
	 */
	if (pr->dtype == H_OFFDUP && pr->ditem.size == HOFFDUP_SIZE - 1) {
		whole[0] = H_OFFDUP;
		memcpy(whole + 1, pr->ditem.data, HOFFDUP_SIZE - 1);
		pr->ditem.data = whole;
		pr->ditem.size = HOFFDUP_SIZE;
		pr->dtype = H_OFFPAGE;
	}
	need = __ham_pair_need(pr);
	pgno = __ham_bucket_page(t, bucket);
	np = NULL;
	found = 0;
	indx = UINT32_MAX;
	/* The lookup's miss already found the page, or the chain's end. */
	if (seek != NULL && seek->need == need && seek->pgno != PGNO_INVALID) {
		pgno = seek->pgno;
		indx = seek->indx;
	} else if (seek != NULL && seek->need == need &&
	    seek->last != PGNO_INVALID)
		pgno = seek->last;
	for (;;) {
		/* Only the page that changes is made dirty. */
		DB_RET(__ham_page_pin(dbc, pgno, indx != UINT32_MAX, &p));
		if (p == NULL)
			DB_RET(__ham_page_pin(dbc, pgno, 1, &p));
		else if (P_FREESPACE(dbc->dbp, p) >= (int32_t)need ||
		    NEXT_PGNO(p) == PGNO_INVALID) {
			if ((ret = __memp_make_dirty(dbc->dbp->cache_file, &p,
			    dbc->thread_info, dbc->txn, dbc->priority,
			    0)) != 0) {
				(void)__ham_page_unpin(dbc, &p);
				return (ret);
			}
		}
		if (P_FREESPACE(dbc->dbp, p) >= (int32_t)need)
			break;
		if (NEXT_PGNO(p) == PGNO_INVALID) {
			/*
			 * A new page whose lock is held elsewhere is waited
			 * for with the chain's end given back; the table and
			 * allocation locks keep the chain as it is.
			 */
			ret = __ham_chain_extend(dbc, p, 1, &np);
			p = NULL;
			if (ret == DB_ALLOC_WAIT) {
				indx = UINT32_MAX;
				DB_RET(__db_alloc_page_wait(dbc));
				continue;
			}
			DB_RET(ret);
			p = np;
			*extendedp = 1;
			break;
		}
		indx = UINT32_MAX;
		pgno = NEXT_PGNO(p);
		DB_RET(__ham_page_unpin(dbc, &p));
	}
	ret = 0;
	if (indx == UINT32_MAX || PGNO(p) != pgno || indx > NUM_ENT(p))
		ret = __ham_page_search(dbc, p, &pr->key,
		    pr->ktype == H_OFFPAGE ? &pr->kitem : NULL, buf, &indx,
		    &found);
	if (ret == 0 && TYPE(p) == P_HASH_UNSORTED)
		indx = NUM_ENT(p);
	if (ret == 0)
		ret = __ham_log_insdel(dbc, p, HAM_OP_ADD_PAIR |
		    (pr->ktype == H_OFFPAGE ? HAM_PAIR_KEY_OFFPAGE : 0) |
		    (pr->dtype == H_OFFPAGE ? HAM_PAIR_DATA_OFFPAGE : 0) |
		    (pr->dtype == H_ONDUP ? HAM_PAIR_DATA_DUPSET : 0),
		    indx, &pr->kitem, &pr->ditem);
	if (ret == 0)
		ret = __ham_pair_insert(dbc, p, indx, &pr->kitem, pr->ktype,
		    &pr->ditem, pr->dtype);
	/* The cursors at the slot and after it move on by the pair. */
	if (ret == 0)
		ret = __ham_adjust_at(dbc, NULL, PGNO(p), indx, 0, 0, 0, need,
		    HAM_ADJ_INSERT, 0, NULL, NULL);
	if (pgnop != NULL) {
		*pgnop = PGNO(p);
		*indxp = indx;
	}
	DB_TRET(__ham_page_unpin(dbc, &p));
	return (ret);
}

/*
 * __ham_copy_next_page --
 *	The bucket's first page p was emptied and has a next page: the next
 *	page's contents move onto p (the bucket must keep starting where the
 *	table says), its cursors with them, and it is freed.  The cursors
 *	deleted on p stay at its slot 0, before the moved pairs.  p stays
 *	pinned.
 */
static int
__ham_copy_next_page(DBC *dbc, PAGE *p)
{
	DB *dbp;
	DBT image;
	DB_LSN lsn;
	PAGE *np, *nnp;
	db_pgno_t pgno;
	uint32_t o;
	int ret;

	dbp = dbc->dbp;
	np = nnp = NULL;
	DB_ERR(__ham_page_pin(dbc, NEXT_PGNO(p), 1, &np));
	if (np == NULL || PREV_PGNO(np) != PGNO(p)) {
		ret = __db_page_format_error(dbc->env, NEXT_PGNO(p));
		goto err;
	}
	if (NEXT_PGNO(np) != PGNO_INVALID) {
		DB_ERR(__ham_page_pin(dbc, NEXT_PGNO(np), 1, &nnp));
		if (nnp == NULL) {
			ret = __db_page_format_error(dbc->env, NEXT_PGNO(np));
			goto err;
		}
	}
	if (!DBC_LOGGING(dbc))
		LSN_NOT_LOGGED(lsn);
	else {
		memset(&image, 0, sizeof(image));
		image.data = np;
		image.size = dbp->page_size;
		DB_ERR(__ham_copypage_write(dbp, dbc->txn, &lsn, 0, PGNO(p),
		    &LSN(p), PGNO(np), &LSN(np),
		    nnp == NULL ? PGNO_INVALID : PGNO(nnp),
		    nnp == NULL ? NULL : &LSN(nnp), &image));
	}
	pgno = PGNO(p);
	memcpy(p, np, dbp->page_size);
	PGNO(p) = pgno;
	PREV_PGNO(p) = PGNO_INVALID;
	LSN(p) = lsn;
	LSN(np) = lsn;
	if (nnp != NULL) {
		PREV_PGNO(nnp) = PGNO(p);
		LSN(nnp) = lsn;
		DB_ERR(__ham_page_unpin(dbc, &nnp));
	}
	DB_ERR(__hamc_delpg(dbc, PGNO(np), PGNO(p), 0, DB_HAM_DELFIRSTPG,
	    &o));
	ret = __db_page_free(dbc, np);
	np = NULL;
err:	DB_TRET(__ham_page_unpin(dbc, &nnp));
	DB_TRET(__ham_page_unpin(dbc, &np));
	return (ret);
}

/*
 * __ham_pair_delete --
 *	Take the pair at indx off the pinned dirty page p (its overflow
 *	chains freed unless HAM_DEL_KEEPOVFL); the cursors on it stand deleted
 *	there (*orderp, when given, their delete order) and those after it
 *	move back.  A chain page left empty leaves the chain: an inner or
 *	last page is unlinked and freed, a first page takes its next page's
 *	contents; its deleted cursors go along.  *nextpgnop and *nextindxp
 *	say where the pair after it now is.  p is released.
 */
int
__ham_pair_delete(DBC *dbc, PAGE *p, uint32_t indx, uint32_t flags,
    db_pgno_t *nextpgnop, uint32_t *nextindxp, uint32_t *orderp)
{
	DBT k, d;
	PAGE *pp, *np;
	db_pgno_t next, prev;
	uint32_t dlen, klen, o, order;
	uint8_t *db, *kb;
	int ret;

	pp = np = NULL;
	if (!(flags & HAM_DEL_KEEPOVFL)) {
		DB_ERR(__ham_free_item(dbc, p, indx));
		DB_ERR(__ham_free_item(dbc, p, indx + 1));
	}
	DB_ERR(__ham_item(dbc->dbp, p, indx, &kb, &klen));
	DB_ERR(__ham_item(dbc->dbp, p, indx + 1, &db, &dlen));
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	k.data = kb;
	k.size = klen;
	d.data = db;
	d.size = dlen;
	DB_ERR(__ham_log_insdel(dbc, p, HAM_OP_REMOVE_PAIR, indx, &k, &d));
	DB_ERR(__ham_pair_remove_unlogged(dbc->dbp, p, indx));
	*nextpgnop = PGNO(p);
	*nextindxp = indx;
	if (orderp != NULL)
		*orderp = 0;
	/* The caller puts the pair back: no cursor moves, no page leaves. */
	if (flags & HAM_DEL_NOADJUST)
		return (__ham_page_unpin(dbc, &p));
	DB_ERR(__ham_adjust_at(dbc, NULL, PGNO(p), indx, 0, 0, 0, 0,
	    HAM_ADJ_REMOVE, 0, NULL, &order));
	if (orderp != NULL)
		*orderp = order;
	if (flags & HAM_DEL_KEEPPAGE)
		return (__ham_page_unpin(dbc, &p));
	if (NUM_ENT(p) == 0 && PREV_PGNO(p) == PGNO_INVALID &&
	    NEXT_PGNO(p) != PGNO_INVALID) {
		ret = __ham_copy_next_page(dbc, p);
		*nextindxp = 0;
		DB_TRET(__ham_page_unpin(dbc, &p));
		return (ret);
	}
	if (NUM_ENT(p) != 0 || PREV_PGNO(p) == PGNO_INVALID)
		return (__ham_page_unpin(dbc, &p));

	/* An empty page of the chain behind the bucket's first page. */
	prev = PREV_PGNO(p);
	next = NEXT_PGNO(p);
	DB_ERR(__ham_page_pin(dbc, prev, 1, &pp));
	if (next != PGNO_INVALID)
		DB_ERR(__ham_page_pin(dbc, next, 1, &np));
	if (pp == NULL || (next != PGNO_INVALID && np == NULL)) {
		ret = __db_page_format_error(dbc->env, PGNO(p));
		goto err;
	}
	DB_ERR(__ham_log_link(dbc, HAM_OP_UNLINK_PAGE, pp, p, np));
	NEXT_PGNO(pp) = next;
	*nextpgnop = prev;
	*nextindxp = NUM_ENT(pp);
	if (np != NULL) {
		PREV_PGNO(np) = prev;
		*nextpgnop = next;
		*nextindxp = 0;
	}
	DB_ERR(__ham_page_unpin(dbc, &pp));
	DB_ERR(__ham_page_unpin(dbc, &np));
	/* Its deleted cursors go where the pair after it now is. */
	DB_ERR(__hamc_delpg(dbc, PGNO(p), *nextpgnop, *nextindxp,
	    next != PGNO_INVALID ? DB_HAM_DELINNERPG : DB_HAM_DELTAILPG, &o));
	if (orderp != NULL)
		*orderp += o;
	ret = __db_page_free(dbc, p);
	return (ret);

err:	DB_TRET(__ham_page_unpin(dbc, &pp));
	DB_TRET(__ham_page_unpin(dbc, &np));
	DB_TRET(__ham_page_unpin(dbc, &p));
	return (ret);
}

/*
 * __ham_pair_replace --
 *	Give the pair at key slot indx of the pinned dirty page p new data
 *	(ditem of type dtype, an H_ONDUP set or an H_ONPAGE item): the
 *	pair is removed and put back into its bucket with its key item as
 *	it stands (a big key keeps its chain), both steps logged.  p is
 *	released; *pgnop and *indxp say where the pair now is.
 */
int
__ham_pair_replace(DBC *dbc, const HAM_TABLE *t, uint32_t bucket,
    const DBT *key, PAGE *p, uint32_t indx, const DBT *ditem, int dtype,
    HAM_BUF *buf, db_pgno_t *pgnop, uint32_t *indxp)
{
	DBC **moved;
	HAM_PAIR pr;
	db_pgno_t npg, opgno;
	uint32_t klen, nindx;
	uint8_t *copy, *kb;
	int extended, ret;

	copy = NULL;
	if ((ret = __ham_item(dbc->dbp, p, indx, &kb, &klen)) != 0 ||
	    (ret = __os_malloc(dbc->env, klen, &copy)) != 0) {
		(void)__ham_page_unpin(dbc, &p);
		return (ret);
	}
	memcpy(copy, kb, klen);
	/* The cursors on the pair stay on it, wherever it goes. */
	opgno = PGNO(p);
	if ((ret = __ham_park_cursors(dbc, opgno, indx, &moved)) != 0) {
		__os_free(dbc->env, copy);
		(void)__ham_page_unpin(dbc, &p);
		return (ret);
	}
	ret = __ham_pair_delete(dbc, p, indx, HAM_DEL_KEEPOVFL,
	    &npg, &nindx, NULL);
	if (ret == 0) {
		memset(&pr, 0, sizeof(pr));
		pr.key = *key;
		pr.ktype = copy[0];
		pr.kitem.data = pr.ktype == H_OFFPAGE ? copy : copy + 1;
		pr.kitem.size = pr.ktype == H_OFFPAGE ? klen : klen - 1;
		pr.ditem = *ditem;
		pr.dtype = dtype;
		extended = 0;
		ret = __ham_pair_add(dbc, t, bucket, &pr, buf, &extended,
		    pgnop, indxp, NULL);
	}
	if (ret == 0)
		ret = __ham_unpark_cursors(dbc, moved, *pgnop, *indxp, bucket,
		    DB_HAM_ITEMMOVED);
	else
		(void)__ham_unpark_cursors(dbc, moved, opgno, indx, bucket, 0);
	__os_free(dbc->env, copy);
	return (ret);
}

/*
 * __ham_put_pair --
 *	Store key/data: an existing pair of the key is replaced (refused
 *	with DB_KEYEXIST under DB_NOOVERWRITE and DB_NODUPDATA); a new pair
 *	may grow the table.  The cursor stands on the pair afterwards.
 */
static int
__ham_put_pair(DBC *dbc, DBT *key, DBT *data, uint32_t flags,
    db_pgno_t *pgnop)
{
	DB *dbp;
	DBT old, merged;
	DB_LOCK alock;
	DB_OPLOCK lock;
	HAM_BUF buf;
	HAM_PAIR pr;
	HAM_SEEK seek;
	HAM_TABLE t;
	PAGE *p;
	DBC **moved;
	HAM_CURSOR *cp;
	db_pgno_t npg, opgno;
	uint32_t bucket, indx, nindx;
	int extended, found, ret;

	dbp = dbc->dbp;
	moved = NULL;
	opgno = PGNO_INVALID;
	indx = 0;
	memset(&buf, 0, sizeof(buf));
	memset(&merged, 0, sizeof(merged));
	memset(&pr, 0, sizeof(pr));
	p = NULL;
	found = 0;
	pr.ktype = pr.dtype = 0;
	DB_RET(__ham_lock_write(dbc, &alock, &lock));
again:	DB_ERR(__ham_table_read(dbc, &t));
	bucket = __ham_bucket_of(dbp, &t, key);
	seek.need = (key->size > HAM_BIG_ITEM(dbp) ? HOFFPAGE_SIZE :
	    HKEYDATA_SIZE(key->size)) + (data->size > HAM_BIG_ITEM(dbp) ?
	    HOFFPAGE_SIZE : HKEYDATA_SIZE(data->size)) + 4U;
	DB_ERR(__ham_lookup(dbc, &t, key, 1, &buf, &p, &indx, &seek));
	found = p != NULL;
	if (found && F_ISSET(dbp, DB_AM_DUP) && flags != DB_NOOVERWRITE) {
		uint32_t ilen;
		uint8_t *item;

		/* A single item replaced goes the way of a unique key's. */
		DB_ERR(__ham_item(dbp, p, indx + 1, &item, &ilen));
		if (*item == H_OFFDUP) {
			/* The caller puts into the key's tree. */
			memcpy(pgnop, item + 4, 4);
			DB_ERR(__ham_save_key(dbc, key));
			cp = HASH_CURSOR_OF(dbc);
			cp->pgno = PGNO(p);
			cp->indx = (db_indx_t)indx;
			cp->bucket = bucket;
			cp->flags = H_OK;
			cp->dup_indx = 0;
			DB_DEBUG_ASSERT(dbc->env, __ham_cursor_sound(cp));
			goto err;
		}
		if (flags != DB_CURRENT || *item == H_ONDUP) {
			ret = __ham_add_dup(dbc, &t, bucket, key, data, flags,
			    p, indx, &buf, pgnop);
			p = NULL;
			/* The set's new tree waits for its leaf's lock. */
			if (ret == DB_ALLOC_WAIT &&
			    (ret = __db_alloc_page_wait(dbc)) == 0)
				goto again;
			goto err;
		}
	}
	if (found && (flags == DB_NOOVERWRITE || flags == DB_NODUPDATA)) {
		ret = DB_KEYEXIST;
		goto err;
	}
	if (F_ISSET(data, DB_DBT_PARTIAL)) {
		memset(&old, 0, sizeof(old));
		if (found)
			DB_ERR(__ham_item_value(dbc, p, indx + 1, &old, &buf));
		DB_ERR(__dbc_merge_partial(dbp, &old, data, &merged));
		data = &merged;
	}
	if (found) {
		/* The cursors on the pair stay on its new data. */
		opgno = PGNO(p);
		DB_ERR(__ham_park_cursors(dbc, opgno, indx, &moved));
		DB_ERR(__ham_pair_delete(dbc, p, indx, 0, &npg, &nindx, NULL));
		p = NULL;
	}
	pr.key = *key;
	DB_ERR(__ham_make_item(dbc, key, &pr.kitem, &pr.ktype, &pr.kref));
	DB_ERR(__ham_make_item(dbc, data, &pr.ditem, &pr.dtype, &pr.dref));
	extended = 0;
	DB_ERR(__ham_pair_add(dbc, &t, bucket, &pr, &buf, &extended,
	    &npg, &nindx, found ? NULL : &seek));
	ret = __ham_unpark_cursors(dbc, moved, npg, nindx, bucket,
	    DB_HAM_ITEMMOVED);
	moved = NULL;
	DB_ERR(ret);
	/*
	 * The cursor stands on the pair; a growth that follows moves it
	 * with the pair when the split takes the pair to the new bucket.
	 */
	DB_ERR(__ham_save_key(dbc, key));
	cp = HASH_CURSOR_OF(dbc);
	cp->pgno = npg;
	cp->indx = (db_indx_t)nindx;
	cp->bucket = bucket;
	cp->flags = H_OK;
	cp->dup_indx = 0;
	DB_DEBUG_ASSERT(dbc->env, __ham_cursor_sound(cp));
	if (!found) {
		DB_ERR(__ham_nelem_add(dbc, 1, &t));
		if (extended || (t.ffactor != 0 &&
		    t.nelem / t.ffactor > t.max_bucket)) {
			if ((ret = __ham_table_grow(dbc, &t)) == ENOSPC &&
			    dbc->txn == NULL)
				ret = 0;
		}
		DB_ERR(ret);
	}
err:	if (moved != NULL)
		(void)__ham_unpark_cursors(dbc, moved, opgno, indx,
		    UINT32_MAX, 0);
	DB_TRET(__ham_page_unpin(dbc, &p));
	if (ret != 0 && !found && pr.ktype == H_OFFPAGE) {
		/* A pair that was not stored leaves no chain behind. */
		uint32_t pgno;

		memcpy(&pgno, pr.kref.pgno, 4);
		(void)__db_ovfl_delete(dbc, pgno);
	}
	__os_free(dbc->env, merged.data);
	__os_free(dbc->env, buf.data);
	ret = __ham_unlock_write(dbc, &alock, &lock, ret);
	return (ret);
}

/*
 * __hamc_put --
 *	The cursor put: DB_CURRENT replaces the data of the cursor's pair
 *	(its duplicate in a set), DB_BEFORE and DB_AFTER add an unsorted
 *	duplicate next to it; the key codes store the pair of the key given.
 */
int
__hamc_put(DBC *dbc, DBT *key, DBT *data, uint32_t flags, db_pgno_t *pgnop)
{
	DBT k;
	HAM_CURSOR *cp;
	db_pgno_t root;
	int ret;

	if (pgnop == NULL)
		pgnop = &root;
	*pgnop = PGNO_INVALID;
	cp = HASH_CURSOR_OF(dbc);
	if (cp->page != NULL) {
		ret = __memp_fput(dbc->dbp->cache_file, dbc->thread_info, cp->page,
		    dbc->priority);
		cp->page = NULL;
		DB_RET(ret);
	}
	switch (flags) {
	case DB_BEFORE:
	case DB_AFTER:
		if (!F_ISSET(dbc->dbp, DB_AM_DUP) ||
		    F_ISSET(dbc->dbp, DB_AM_DUPSORT)) {
			__db_errx(dbc->env, "illegal flag %sspecified to %s",
			    "", "DBC->put");
			return (EINVAL);
		}
		/* FALLTHROUGH */
	case DB_CURRENT:
		if (!(cp->flags & H_OK) ||
		    (cp->flags & (H_DELETED | H_DUPDEL)))
			return (DB_NOTFOUND);
		memset(&k, 0, sizeof(k));
		DB_RET(__os_malloc(dbc->env, cp->ckey.size + 1, &k.data));
		memcpy(k.data, cp->ckey.data, cp->ckey.size);
		k.size = cp->ckey.size;
		ret = __ham_put_pair(dbc, &k, data, flags, pgnop);
		__os_free(dbc->env, k.data);
		return (ret);
	case DB_KEYFIRST:
	case DB_KEYLAST:
	case DB_NOOVERWRITE:
	case DB_NODUPDATA:
	case DB_OVERWRITE_DUP:
		return (__ham_put_pair(dbc, key, data, flags, pgnop));
	default:
		__db_errx(dbc->env, "illegal flag %sspecified to %s", "",
		    "DBC->put");
		return (EINVAL);
	}
}

/*
 * __ham_del --
 *	Delete the cursor's pair, or in a set of more than one its duplicate
 *	unless whole; the cursor stays where the pair was, so that DB_NEXT
 *	returns the pair after it.
 */
static int
__ham_del(DBC *dbc, int whole)
{
	DBT *es;
	DB_LOCK alock;
	DB_OPLOCK lock;
	HAM_BUF buf;
	HAM_TABLE t;
	HAM_CURSOR *cp;
	PAGE *p;
	db_pgno_t npg;
	uint32_t n, nindx, order;
	int gone, ret;

	cp = HASH_CURSOR_OF(dbc);
	memset(&buf, 0, sizeof(buf));
	p = NULL;
	if (cp->page != NULL) {
		ret = __memp_fput(dbc->dbp->cache_file, dbc->thread_info, cp->page,
		    dbc->priority);
		cp->page = NULL;
		DB_RET(ret);
	}
	if (!(cp->flags & H_OK) || (cp->flags & (H_DELETED | H_DUPDEL)))
		return (DB_KEYEMPTY);
	DB_RET(__ham_lock_write(dbc, &alock, &lock));
	DB_ERR(__ham_table_read(dbc, &t));
	DB_ERR(__ham_revalidate(dbc, &t, &buf, &gone));
	if (gone) {
		ret = DB_KEYEMPTY;
		goto err;
	}
	DB_ERR(__ham_page_pin(dbc, cp->pgno, 1, &p));
	if (!whole && F_ISSET(dbc->dbp, DB_AM_DUP)) {
		DB_ERR(__ham_dup_elems(dbc, p, cp->indx, &buf, &es, &n));
		if (cp->dup_indx >= n) {
			__os_free(dbc->env, es);
			ret = DB_KEYEMPTY;
			goto err;
		}
		if (n > 1) {
			ret = __ham_del_dup(dbc, &t, p, cp->indx, es, n, &buf);
			p = NULL;
			__os_free(dbc->env, es);
			goto err;
		}
		__os_free(dbc->env, es);
	}
	ret = __ham_pair_delete(dbc, p, cp->indx, 0, &npg, &nindx, &order);
	p = NULL;
	DB_ERR(ret);
	cp->pgno = npg;
	cp->indx = (db_indx_t)nindx;
	cp->flags = H_DELETED;
	cp->delete_order = order;
	DB_ERR(__ham_nelem_add(dbc, -1, &t));
err:	DB_TRET(__ham_page_unpin(dbc, &p));
	__os_free(dbc->env, buf.data);
	ret = __ham_unlock_write(dbc, &alock, &lock, ret);
	return (ret);
}

int
__hamc_remove(DBC *dbc, uint32_t flags)
{
	(void)flags;
	return (__ham_del(dbc, 0));
}

/*
 * __ham_offdup_emptied --
 *	The tree of the cursor's pair is gone (its last duplicate was
 *	deleted): take the pair out of the table.
 */
int
__ham_offdup_emptied(DBC *dbc)
{
	DB_LOCK alock;
	DB_OPLOCK lock;
	HAM_BUF buf;
	HAM_TABLE t;
	HAM_CURSOR *cp;
	PAGE *p;
	db_pgno_t npg;
	uint32_t nindx;
	int gone, ret;

	cp = HASH_CURSOR_OF(dbc);
	memset(&buf, 0, sizeof(buf));
	p = NULL;
	DB_RET(__ham_lock_write(dbc, &alock, &lock));
	DB_ERR(__ham_table_read(dbc, &t));
	DB_ERR(__ham_revalidate(dbc, &t, &buf, &gone));
	if (gone)
		goto err;
	DB_ERR(__ham_page_pin(dbc, cp->pgno, 1, &p));
	/* The key's own chain goes; the tree's pages are already free. */
	DB_ERR(__ham_free_key(dbc, p, cp->indx));
	ret = __ham_pair_delete(dbc, p, cp->indx, HAM_DEL_KEEPOVFL,
	    &npg, &nindx, NULL);
	p = NULL;
	DB_ERR(ret);
	DB_ERR(__ham_nelem_add(dbc, -1, &t));
err:	DB_TRET(__ham_page_unpin(dbc, &p));
	__os_free(dbc->env, buf.data);
	ret = __ham_unlock_write(dbc, &alock, &lock, ret);
	return (ret);
}

/*
 * __ham_truncate_db --
 *	Empty the table for DB->truncate: every pair is removed as a delete
 *	removes it (logged, its overflow chains freed, emptied chain pages
 *	given back), bucket by bucket; *countp (when given) is the number of
 *	pairs removed, also after a failure.  The geometry of the table
 *	stays as it is.
 */
int
__ham_truncate_db(DBC *dbc, uint32_t *countp)
{
	DB_LOCK alock;
	DB_OPLOCK lock;
	HAM_TABLE t;
	PAGE *p;
	db_pgno_t pgno;
	uint32_t b, indx, n;
	int ret;

	n = 0;
	p = NULL;
	DB_RET(__ham_lock_write(dbc, &alock, &lock));
	DB_ERR(__ham_table_read(dbc, &t));
	for (b = 0; b <= t.max_bucket; ++b) {
		pgno = __ham_bucket_page(&t, b);
		while (pgno != PGNO_INVALID) {
			DB_ERR(__ham_page_pin(dbc, pgno, 0, &p));
			if (p == NULL)
				break;
			if (NUM_ENT(p) == 0) {
				pgno = NEXT_PGNO(p);
				DB_ERR(__ham_page_unpin(dbc, &p));
				continue;
			}
			DB_ERR(__ham_page_unpin(dbc, &p));
			DB_ERR(__ham_page_pin(dbc, pgno, 1, &p));
			ret = __ham_pair_delete(dbc, p, 0, 0, &pgno, &indx,
			    NULL);
			p = NULL;
			DB_ERR(ret);
			++n;
			/* An unlinked page left pgno on the page before it. */
			if (indx != 0) {
				DB_ERR(__ham_page_pin(dbc, pgno, 0, &p));
				pgno = p == NULL ? PGNO_INVALID : NEXT_PGNO(p);
				DB_ERR(__ham_page_unpin(dbc, &p));
			}
		}
	}
	DB_ERR(__ham_nelem_add(dbc, -(int)t.nelem, &t));
err:	DB_TRET(__ham_page_unpin(dbc, &p));
	ret = __ham_unlock_write(dbc, &alock, &lock, ret);
	if (countp != NULL)
		*countp = n;
	return (ret);
}

/* DB->del of a hash database: delete the pair the get found, all its
 * duplicates with it. */
int
__ham_fast_delete(DBC *dbc)
{
	return (__ham_del(dbc, 1));
}
