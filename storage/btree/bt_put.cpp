/*
 * btree/bt_put.cpp --
 *	One key/data pair, data item or duplicate placed on a leaf at the
 *	cursor, or an item replaced there: the choice between the page and
 *	an overflow chain, partial and fixed-length records, the room test
 *	(DB_PAGE_FULL before any change), the logged page changes with the
 *	cursors of every handle kept in step, record counts, and the move
 *	of a duplicate set grown too big onto a page of its own.  Also the
 *	in-place replace that logs only the changed middle of an item.
 *
 *	The caller holds the cursor's page pinned and write-locked, and it
 *	is the page of the cursor's current stack entry.
 */
#include "kdb_int.h"

#define	BT_MPF(dbc)	((dbc)->dbp->cache_file)

/* The slot size of the item at indx (a leaf item and its index slot). */
static uint32_t
__bam_slot_size(DB *dbp, PAGE *h, uint32_t indx)
{
	BLEAF *bl;

	bl = GET_BLEAF(dbp, h, indx);
	return (B_TYPE(bl->type) == B_ONPAGE ?
	    BLEAF_PSIZE_SLOT(bl->len) : BOVFLREF_PSIZE_SLOT);
}

/* The bytes the item at indx occupies on the page. */
static uint32_t
__bam_leaf_bytes(DB *dbp, PAGE *h, uint32_t indx)
{
	BLEAF *bl;

	bl = GET_BLEAF(dbp, h, indx);
	return (B_TYPE(bl->type) == B_ONPAGE ?
	    BLEAF_PSIZE(bl->len) : BOVFLREF_SIZE);
}

/* The index of the data item of the cursor's position. */
static uint32_t
__bam_data_indx(PAGE *h, uint32_t indx)
{
	return (TYPE(h) == P_LBTREE ? indx + 1 : indx);
}

/* The length of the current data item (a big item's whole length). */
static uint32_t
__bam_current_len(DB *dbp, PAGE *h, uint32_t indx)
{
	BLEAF *bl;

	if (indx >= NUM_ENT(h))
		return (0);
	bl = GET_BLEAF(dbp, h, indx);
	if (B_TYPE(bl->type) == B_ONPAGE)
		return (bl->len);
	return (((BOVFLREF *)bl)->tlen);
}

/* The record's size after a partial put. */
static uint32_t
__bam_partial_size(DB *dbp, uint32_t op, DBT *data, PAGE *h, uint32_t indx)
{
	uint32_t cur;

	if (op != DB_CURRENT)
		return (data->doff + data->size);
	cur = __bam_current_len(dbp, h, indx);
	return (__dbc_partial_size(cur, data));
}

/*
 * __bam_build_record --
 *	Build the whole record of a partial or padded put in the cursor's
 *	record buffer; *dbt is replaced by the record.
 */
static int
__bam_build_record(DBC *dbc, uint32_t op, DBT *dbt, PAGE *h, uint32_t indx,
    uint32_t nbytes)
{
	BLEAF *bl;
	BOVFLREF *bo;
	BT_CURSOR *cp;
	BTREE *t;
	DB *dbp;
	DBT copy;
	uint8_t *p;
	uint32_t len, tlen;

	dbp = dbc->dbp;
	t = (BTREE *)dbp->bt_internal;
	cp = BT_CURSOR_OF(dbc);
	if (cp->rdata.ulen < nbytes) {
		if (__os_realloc(dbc->env, nbytes, &cp->rdata.data) != 0) {
			cp->rdata.ulen = 0;
			cp->rdata.data = NULL;
			return (ENOMEM);
		}
		cp->rdata.ulen = nbytes;
	}
	memset(cp->rdata.data, F_ISSET(dbp, DB_AM_FIXEDLEN) ? t->re_pad : 0,
	    nbytes);
	p = (uint8_t *)cp->rdata.data;
	tlen = 0;
	if ((dbt->flags & DB_DBT_PARTIAL) && op == DB_CURRENT) {
		bl = indx < NUM_ENT(h) ? GET_BLEAF(dbp, h, indx) : NULL;
		if (bl != NULL && B_TYPE(bl->type) == B_OVFLREF) {
			bo = (BOVFLREF *)bl;
			memset(&copy, 0, sizeof(copy));
			DB_RET(__db_ovfl_get(dbc, &copy, bo->tlen, bo->pgno,
			    &cp->rdata.data, &cp->rdata.ulen));
			p = (uint8_t *)cp->rdata.data;
			len = bo->tlen;
			if (len > dbt->doff + dbt->dlen) {
				tlen = len - dbt->doff - dbt->dlen;
				if (dbt->dlen != dbt->size)
					memmove(p + dbt->doff + dbt->size,
					    p + dbt->doff + dbt->dlen, tlen);
			}
		} else {
			len = bl == NULL ? 0 : bl->len;
			if (len != 0)
				memcpy(p, bl->data,
				    dbt->doff < len ? dbt->doff : len);
			if (len > dbt->doff + dbt->dlen) {
				tlen = len - dbt->doff - dbt->dlen;
				memcpy(p + dbt->doff + dbt->size,
				    bl->data + dbt->doff + dbt->dlen, tlen);
			}
		}
	}
	memcpy(p + dbt->doff, dbt->data, dbt->size);
	memset(&copy, 0, sizeof(copy));
	copy.data = p;
	copy.size = F_ISSET(dbp, DB_AM_FIXEDLEN) ? t->re_len :
	    dbt->doff + dbt->size + tlen;
	*dbt = copy;
	return (0);
}

/*
 * __bam_offpage_put --
 *	Insert a 12-byte reference at indx: to a new overflow chain of the
 *	item's bytes (B_OVFLREF), or to the duplicate tree at pgno.
 */
static int
__bam_offpage_put(DBC *dbc, uint32_t type, db_pgno_t pgno, PAGE *h,
    uint32_t indx, DBT *item)
{
	BOVFLREF bo;
	DBT hdr;

	memset(&bo, 0, sizeof(bo));
	bo.type = (uint8_t)B_TYPE(type);
	if (B_TYPE(type) == B_OVFLREF) {
		DB_RET(__db_ovfl_put(dbc, item, &bo.pgno));
		bo.tlen = item->size;
	} else {
		bo.pgno = pgno;
		bo.tlen = 0;
	}
	memset(&hdr, 0, sizeof(hdr));
	hdr.data = &bo;
	hdr.size = BOVFLREF_SIZE;
	return (__db_item_insert(dbc, h, indx, BOVFLREF_SIZE, &hdr, NULL));
}

/*
 * __bam_dup_set_check --
 *	Whether the duplicate set at indx, with the put, is big enough to
 *	move to a page of its own; *cntp is then its number of pairs.
 */
static int
__bam_dup_set_check(DBC *dbc, uint32_t op, PAGE *h, uint32_t indx,
    uint32_t needed, db_indx_t *cntp)
{
	DB *dbp;
	uint32_t cnt, first, sz;

	dbp = dbc->dbp;
	for (first = indx; first > 0 && IS_DUPLICATE(dbc, h, first, first - 2);
	    first -= 2)
		;
	sz = needed + __bam_slot_size(dbp, h, first);
	cnt = op == DB_CURRENT ? 0 : 1;
	for (indx = first; indx < NUM_ENT(h) &&
	    IS_DUPLICATE(dbc, h, first, indx); indx += 2) {
		++cnt;
		sz += __bam_slot_size(dbp, h, indx + 1);
	}
	if (cnt == 1 || sz < dbp->page_size / 4)
		return (0);
	*cntp = (db_indx_t)cnt;
	return (1);
}

/*
 * The new duplicate leaf a put that moves a duplicate set needs, with its
 * lock, taken before the put changes anything: a page past the file's
 * end may be locked elsewhere, and the put then gives its leaf back and
 * waits for it (DB_ALLOC_WAIT) instead of waiting with the leaf latched.
 */
typedef struct {
	PAGE *page;
	DB_LOCK lock;
} BAM_DUP_LEAF;

/*
 * __bam_dup_set_move --
 *	Move the duplicate set holding the pair at indx to the new duplicate
 *	leaf nl (taken from it), and put a reference to it in place of the
 *	set.
 */
static int
__bam_dup_set_move(DBC *dbc, PAGE *h, uint32_t indx, db_indx_t cnt,
    BAM_DUP_LEAF *nl)
{
	BLEAF *bl;
	DB *dbp;
	DB_LOCK lock;
	DBT hdr, item;
	PAGE *dp;
	db_indx_t cpindx, first, ocnt, sz;
	int ret;

	dbp = dbc->dbp;
	dp = nl->page;
	lock = nl->lock;
	nl->page = NULL;
	LOCK_INIT(nl->lock);
	ret = 0;
	while (indx > 0 && IS_DUPLICATE(dbc, h, indx, indx - 2))
		indx -= 2;
	first = (db_indx_t)indx;
	ocnt = cnt;
	P_INIT(dp, dbp->page_size, PGNO(dp), PGNO_INVALID, PGNO_INVALID,
	    LEAF_LEVEL, TYPE(dp));

	for (cpindx = 0, sz = 0; cnt > 0; --cnt) {
		/*
		 * Each pair in turn comes to slot indx as those before it
		 * leave, but no cursor is shifted meanwhile: the cursors on
		 * the pair still name the slot it started from.
		 */
		DB_ERR(__bam_cursors_move_to_dups(dbc, first, PGNO(h),
		    first + 2U * (uint32_t)(ocnt - cnt), PGNO(dp), cpindx));
		bl = GET_BLEAF(dbp, h, indx + 1);
		sz = (db_indx_t)__bam_leaf_bytes(dbp, h, indx + 1);
		if (dbp->dup_compare != NULL || !(bl->type & B_DELETED)) {
			memset(&hdr, 0, sizeof(hdr));
			memset(&item, 0, sizeof(item));
			if (B_TYPE(bl->type) == B_ONPAGE) {
				hdr.data = bl;
				hdr.size = BLEAF_HSIZE;
				item.data = bl->data;
				item.size = bl->len;
			} else {
				hdr.data = bl;
				hdr.size = BOVFLREF_SIZE;
			}
			DB_ERR(__db_item_insert(dbc, dp, cpindx, sz, &hdr,
			    item.size == 0 ? NULL : &item));
			++cpindx;
		} else if (B_TYPE(bl->type) == B_OVFLREF)
			DB_ERR(__db_ovfl_delete(dbc, ((BOVFLREF *)bl)->pgno));
		if (cnt != 1) {
			/* The shared key goes with every pair but the last. */
			DB_ERR(__bam_adjust_index(dbc, h, indx, first, 0));
		} else
			++indx;
		DB_ERR(__db_item_delete(dbc, h, indx, sz));
	}
	DB_ERR(__bam_offpage_put(dbc, B_DUPREF, PGNO(dp), h, first + 1U,
	    NULL));
	/*
	 * The pairs after the set moved down from first + 2 * ocnt to
	 * first + 2; cursors on the set itself now stand at first, and no
	 * cursor is left between, so that an abort's inverse of the shift
	 * moves the cursors after the set alone.
	 */
	if (ocnt > 1)
		DB_ERR(__bam_cursors_shift_index(dbc, PGNO(h),
		    first + 2U * (uint32_t)ocnt, 2 - 2 * (int32_t)ocnt));

err:	if (dp != NULL)
		DB_TRET(__memp_fput(BT_MPF(dbc), dbc->thread_info, dp,
		    dbc->priority));
	DB_TRET(__db_pagelock_put(dbc, &lock));
	return (ret);
}

/* The page's leaf-item size of a data item of size bytes. */
static uint32_t
__bam_item_slot(uint32_t size, int big)
{
	return (big ? BOVFLREF_PSIZE_SLOT : BLEAF_PSIZE_SLOT(size));
}

static int __bam_item_put_int(DBC *dbc, DBT *key, DBT *data, uint32_t op,
    uint32_t flags, DB_LOCK *alockp, BAM_DUP_LEAF *nl);

/*
 * A put that allocates or frees pages (an overflow chain made, extended
 * or given back, a duplicate set moved) takes the file's allocation lock
 * before it changes anything, without waiting: the leaf is latched.
 * DB_ALLOC_WAIT tells the caller to give the leaf back, wait for the lock
 * and try again; the lock goes when the put ends.
 */
int
__bam_item_put(DBC *dbc, DBT *key, DBT *data, uint32_t op, uint32_t flags)
{
	BAM_DUP_LEAF nl;
	DB_LOCK alock;
	int ret;

	LOCK_INIT(alock);
	nl.page = NULL;
	LOCK_INIT(nl.lock);
	ret = __bam_item_put_int(dbc, key, data, op, flags, &alock, &nl);
	/* A leaf the put took and did not use goes back. */
	if (nl.page != NULL)
		DB_TRET(__db_page_free(dbc, nl.page));
	DB_TRET(__db_pagelock_put(dbc, &nl.lock));
	DB_TRET(__db_alloc_lock_release(dbc, &alock));
	return (ret);
}

static int
__bam_item_put_int(DBC *dbc, DBT *key, DBT *data, uint32_t op,
    uint32_t flags, DB_LOCK *alockp, BAM_DUP_LEAF *nl)
{
	BLEAF *bl;
	BOVFLREF *bo;
	BT_CURSOR *cp;
	BTREE *t;
	DB *dbp;
	DBT hdr, tdbt, tmp;
	ENV *env;
	MPOOLFILE *mfp;
	PAGE *h, *oldh;
	db_indx_t cnt;
	uint32_t data_size, have, indx, need, needed, npages, ovhd;
	uint32_t pgavail;
	int append, bigdata, bigkey, cmp, dupadjust, padrec, replace;
	int ret, t_ret, was_deleted, removed;
	uint16_t len16;
	uint8_t dbuf[BLEAF_HSIZE];

	dbp = dbc->dbp;
	env = dbc->env;
	t = (BTREE *)dbp->bt_internal;
	cp = BT_CURSOR_OF(dbc);
	h = cp->page;
	indx = cp->indx;
	append = dupadjust = padrec = replace = was_deleted = removed = 0;
	bigkey = 0;
	cnt = 0;
	ret = 0;

	/* Fixed-length records and the record's size. */
	if (F_ISSET(dbp, DB_AM_FIXEDLEN) && (data->flags & DB_DBT_PARTIAL) &&
	    data->size != data->dlen)
		return (__db_replace_length_error(env, data->size,
		    data->dlen));
	data_size = (data->flags & DB_DBT_PARTIAL) ?
	    __bam_partial_size(dbp, op, data, h, __bam_data_indx(h, indx)) :
	    data->size;
	if (F_ISSET(dbp, DB_AM_FIXEDLEN)) {
		if (data_size > t->re_len)
			return (__db_record_too_long_error(env, data_size,
			    t->re_len));
		if (data_size < t->re_len && !(flags & BI_DELETED)) {
			padrec = 1;
			data_size = t->re_len;
		}
	}

	/* An append to the end of a big current item. */
	if (op == DB_CURRENT && dbp->dup_compare == NULL &&
	    dbp->secondaries.lh_first == NULL &&
	    (data->flags & DB_DBT_PARTIAL) && !padrec &&
	    __bam_data_indx(h, indx) < NUM_ENT(h)) {
		bo = GET_BOVFLREF(dbp, h, __bam_data_indx(h, indx));
		if (B_TYPE(bo->type) == B_OVFLREF &&
		    data->doff == bo->tlen && bo->tlen != 0) {
			ovhd = dbp->page_size - P_OVERHEAD(dbp);
			if (cp->stream_start_pgno != bo->pgno ||
			    cp->stream_off > data->doff ||
			    data->doff > cp->stream_off + ovhd) {
				memset(&tmp, 0, sizeof(tmp));
				tmp.data = dbuf;
				tmp.ulen = 1;
				tmp.flags = DB_DBT_USERMEM | DB_DBT_PARTIAL;
				tmp.doff = data->doff - 1;
				tmp.dlen = 1;
				DB_RET(__db_ovfl_get(dbc, &tmp, bo->tlen,
				    bo->pgno, NULL, NULL));
			}
			append = 1;
			tdbt = *data;
			tdbt.size = data_size;
			tdbt.dlen = data->size;
			tdbt.flags |= DB_DBT_APPEND;
			data = &tdbt;
		}
	}
	if ((!append && (data->flags & DB_DBT_PARTIAL)) || padrec) {
		tdbt = *data;
		DB_RET(__bam_build_record(dbc, op, &tdbt, h,
		    __bam_data_indx(h, indx), data_size));
		data = &tdbt;
		data_size = data->size;
	}

	/* Sorted duplicates keep their order. */
	if (op == DB_CURRENT && dbp->dup_compare != NULL) {
		DB_RET(__bam_compare_item(dbc, data, h,
		    __bam_data_indx(h, indx), dbp->dup_compare, &cmp));
		if (cmp != 0) {
			__db_errx(env,
			    "Existing data sorts differently from put data");
			return (EINVAL);
		}
	}

	/* The room the put needs. */
	bigdata = data_size > cp->ovflsize;
	switch (op) {
	case DB_KEYFIRST:
		bigkey = key->size > cp->ovflsize;
		needed = __bam_item_slot(key->size, bigkey) +
		    __bam_item_slot(data_size, bigdata);
		break;
	case DB_AFTER:
	case DB_BEFORE:
	case DB_CURRENT:
		if (op == DB_CURRENT) {
			have = __bam_slot_size(dbp, h,
			    __bam_data_indx(h, indx));
			need = 0;
		} else {
			have = 0;
			need = 2;
		}
		need += __bam_item_slot(data_size, bigdata);
		needed = need > have ? need - have : 0;
		break;
	default:
		__db_errx(env, "%s: Unknown flag: %#x", "DB->put",
		    (unsigned)op);
		return (EINVAL);
	}
	if (P_FREESPACE(dbp, h) < (int32_t)needed)
		return (DB_PAGE_FULL);

	/* A duplicate set grown past a quarter page moves after the put. */
	if (F_ISSET(dbp, DB_AM_DUP) && TYPE(h) == P_LBTREE &&
	    op != DB_KEYFIRST &&
	    P_FREESPACE(dbp, h) - (int32_t)needed <=
	    (int32_t)(dbp->page_size / 2) &&
	    __bam_dup_set_check(dbc, op, h, indx, needed, &cnt))
		dupadjust = 1;

	/* A file limited in pages. */
	mfp = BT_MPF(dbc)->mfp;
	if (dbc->txn == NULL && mfp != NULL && mfp->maxpgno != 0) {
		pgavail = dbp->page_size - P_OVERHEAD(dbp);
		npages = dupadjust ? 1 : 0;
		if (bigdata)
			npages += (data_size + pgavail - 1) / pgavail;
		if (bigkey)
			npages += (key->size + pgavail - 1) / pgavail;
		if (npages > mfp->maxpgno - mfp->last_pgno)
			return (__db_file_limit_error(dbp));
	}

	/*
	 * In an off-page duplicate tree the parent cursor's leaf stays
	 * latched (DBC_ALLOC_DEFER): a refusal goes back to the put's
	 * owner, which waits with every page given back.
	 */
	if (bigkey || bigdata || dupadjust || append || (op == DB_CURRENT &&
	    __bam_data_indx(h, indx) < NUM_ENT(h) && B_TYPE(GET_BLEAF(dbp, h,
	    __bam_data_indx(h, indx))->type) != B_ONPAGE))
		DB_RET(__db_alloc_lock_try(dbc, alockp));
	if (dupadjust)
		DB_RET(__db_page_new(dbc, P_ALLOC_RESTART |
		    (dbp->dup_compare == NULL ? P_RECNO_LEAF : P_DUP_LEAF), &nl->lock,
		    &nl->page));

	oldh = h;
	ret = __memp_make_dirty(BT_MPF(dbc), &h, dbc->thread_info, dbc->txn,
	    dbc->priority, 0);
	cp->page = h;
	if (cp->csp->page == oldh)
		cp->csp->page = h;
	DB_RET(ret);

	switch (op) {
	case DB_KEYFIRST:
		if (bigkey)
			DB_RET(__bam_offpage_put(dbc, B_OVFLREF, PGNO_INVALID,
			    h, indx, key));
		else
			DB_RET(__db_item_insert(dbc, h, indx,
			    BLEAF_PSIZE(key->size), NULL, key));
		DB_RET(__bam_cursors_shift_index(dbc, PGNO(h), indx, 1));
		++indx;
		break;
	case DB_AFTER:
		if (TYPE(h) == P_LBTREE) {
			DB_RET(__bam_adjust_index(dbc, h, indx + 2, indx, 1));
			DB_RET(__bam_cursors_shift_index(dbc, PGNO(h),
			    indx + 2, 1));
			indx += 3;
			cp->indx = (db_indx_t)(cp->indx + 2);
		} else {
			++indx;
			cp->indx = (db_indx_t)(cp->indx + 1);
		}
		break;
	case DB_BEFORE:
		if (TYPE(h) == P_LBTREE) {
			DB_RET(__bam_adjust_index(dbc, h, indx, indx, 1));
			DB_RET(__bam_cursors_shift_index(dbc, PGNO(h), indx,
			    1));
			++indx;
		}
		break;
	case DB_CURRENT:
		DB_RET(__bam_cursors_mark_deleted(dbp, PGNO(h), cp->indx, 0,
		    NULL));
		if (TYPE(h) == P_LBTREE)
			++indx;
		if (TYPE(h) == P_LBTREE || TYPE(h) == P_DUP_LEAF)
			was_deleted =
			    (GET_BLEAF(dbp, h, indx)->type & B_DELETED) != 0;
		bl = GET_BLEAF(dbp, h, indx);
		if (bigdata || B_TYPE(bl->type) != B_ONPAGE) {
			if (append)
				DB_RET(__db_item_delete(dbc, h, indx,
				    BOVFLREF_SIZE));
			else
				DB_RET(__bam_item_delete(dbc, h, indx));
			removed = 1;
		} else
			replace = 1;
		break;
	}

	/* The data item. */
	if (bigdata) {
		DB_ASSERT(env, !(flags & BI_DELETED));
		ret = __bam_offpage_put(dbc, B_OVFLREF, PGNO_INVALID, h, indx,
		    data);
	} else if (flags & BI_DELETED) {
		len16 = (uint16_t)data->size;
		memcpy(dbuf, &len16, sizeof(len16));
		dbuf[2] = B_ONPAGE | B_DELETED;
		memset(&hdr, 0, sizeof(hdr));
		hdr.data = dbuf;
		hdr.size = BLEAF_HSIZE;
		ret = __db_item_insert(dbc, h, indx, BLEAF_PSIZE(data->size),
		    &hdr, data);
	} else if (replace)
		ret = __bam_item_replace(dbc, h, indx, data, 0);
	else
		ret = __db_item_insert(dbc, h, indx, BLEAF_PSIZE(data->size),
		    NULL, data);
	if (ret != 0) {
		if (removed &&
		    (t_ret = __bam_cursors_shift_index(dbc, PGNO(h), indx + 1,
		    -1)) != 0) {
			__db_err(env, t_ret,
			    "cursor adjustment after delete failed");
			return (__env_panic(env, t_ret));
		}
		return (ret);
	}

	if (op != DB_CURRENT) {
		DB_RET(__bam_cursors_shift_index(dbc, PGNO(h), indx, 1));
		cp->indx = (db_indx_t)(TYPE(h) == P_LBTREE ? indx - 1 : indx);
	}
	if ((cp->flags & C_RECNUM) && (op != DB_CURRENT || was_deleted))
		DB_RET(__bam_stack_adjust_counts(dbc, 1));
	if (dupadjust)
		DB_RET(__bam_dup_set_move(dbc, h, cp->indx, cnt, nl));
	if (dbc->dbtype == DB_RECNO)
		t->re_modified = 1;
	return (0);
}

/* -------------------------------------------------------------------------
 * Replace in place.
 */

int
__bam_item_replace(DBC *dbc, PAGE *h, uint32_t indx, DBT *data,
    uint32_t typeflag)
{
	BINTERNAL *bi;
	BLEAF *bl;
	DB *dbp;
	DBT orig, repl;
	uint16_t *inp;
	uint8_t *dp, *p, *t, type;
	uint32_t i, min, prefix, suffix;
	int32_t d, lo, ln;
	uint16_t off;

	dbp = dbc->dbp;
	inp = P_INP(dbp, h);
	memset(&orig, 0, sizeof(orig));
	if (TYPE(h) == P_IBTREE) {
		bi = GET_BINTERNAL(dbp, h, indx);
		orig.size = (B_TYPE(bi->type) == B_OVFLREF ?
		    BOVFLREF_SIZE : bi->len) + BINTERNAL_HSIZE - BLEAF_HSIZE;
		orig.data = &bi->unused;
		type = bi->type;
		if (typeflag)
			type = B_TYPE(bi->type) == B_ONPAGE ?
			    B_OVFLREF : B_ONPAGE;
		lo = (int32_t)BINTERNAL_PSIZE(B_TYPE(bi->type) == B_OVFLREF ?
		    BOVFLREF_SIZE : bi->len);
	} else {
		bl = GET_BLEAF(dbp, h, indx);
		orig.size = bl->len;
		orig.data = bl->data;
		type = bl->type;
		typeflag = (bl->type & B_DELETED) != 0;
		lo = (int32_t)BLEAF_PSIZE(bl->len);
	}

	if (DBC_LOGGING(dbc)) {
		min = data->size < orig.size ? data->size : orig.size;
		for (prefix = 0, p = (uint8_t *)orig.data,
		    t = (uint8_t *)data->data;
		    prefix < min && *p == *t; ++prefix, ++p, ++t)
			;
		min -= prefix;
		for (suffix = 0,
		    p = (uint8_t *)orig.data + orig.size - 1,
		    t = (uint8_t *)data->data + data->size - 1;
		    suffix < min && *p == *t; ++suffix, --p, --t)
			;
		memset(&repl, 0, sizeof(repl));
		orig.data = (uint8_t *)orig.data + prefix;
		orig.size -= prefix + suffix;
		repl.data = (uint8_t *)data->data + prefix;
		repl.size = data->size - prefix - suffix;
		DB_RET(__bam_repl_write(dbp, dbc->txn, &LSN(h), 0, PGNO(h),
		    &LSN(h), indx, typeflag, &orig, &repl, prefix, suffix));
	} else
		LSN_NOT_LOGGED(LSN(h));

	ln = (int32_t)BLEAF_PSIZE(data->size);
	p = (uint8_t *)h + inp[indx];
	if (lo != ln) {
		d = lo - ln;
		if (p == (uint8_t *)h + HOFFSET(h))
			inp[indx] = (uint16_t)(inp[indx] + d);
		else {
			/* Shift the items below this one by the difference. */
			t = (uint8_t *)h + HOFFSET(h);
			memmove(t + d, t, (size_t)(p - t));
			off = (uint16_t)(p - (uint8_t *)h);
			for (i = 0; i < NUM_ENT(h); ++i)
				if (inp[i] <= off)
					inp[i] = (uint16_t)(inp[i] + d);
		}
		HOFFSET(h) = (uint16_t)(HOFFSET(h) + d);
		p = (uint8_t *)h + inp[indx];
	}
	bl = (BLEAF *)p;
	bl->len = (uint16_t)data->size;
	bl->type = (uint8_t)B_TYPE(type);
	dp = bl->data;
	memcpy(dp, data->data, data->size);
	if (TYPE(h) == P_IBTREE)
		((BINTERNAL *)p)->len = (uint16_t)(data->size -
		    (BINTERNAL_HSIZE - BLEAF_HSIZE));
	return (0);
}

int
__bam_internal_replace(DBC *dbc, PAGE *h, uint32_t indx, DBT *hdr,
    DBT *data)
{
	BINTERNAL *bi;
	DBT item;
	uint32_t dlen, hlen;
	uint8_t *buf;
	int ret;

	bi = GET_BINTERNAL(dbc->dbp, h, indx);
	if (B_TYPE(bi->type) == B_OVFLREF)
		DB_RET(__db_ovfl_delete(dbc, ((BOVFLREF *)bi->data)->pgno));
	hlen = hdr->size - BLEAF_HSIZE;
	dlen = data == NULL ? 0 : data->size;
	DB_RET(__os_malloc(dbc->env, hlen + dlen, &buf));
	memcpy(buf, (uint8_t *)hdr->data + BLEAF_HSIZE, hlen);
	if (dlen != 0)
		memcpy(buf + hlen, data->data, dlen);
	memset(&item, 0, sizeof(item));
	item.data = buf;
	item.size = hlen + dlen;
	ret = __bam_item_replace(dbc, h, indx, &item,
	    B_TYPE(bi->type) != B_TYPE(((BINTERNAL *)hdr->data)->type));
	__os_free(dbc->env, buf);
	return (ret);
}
