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
 *
 *	Phases of the put (__bam_item_put_int), each of which may end it:
 *	  record size	a partial or fixed-length record's stored size
 *	  ovfl append	a partial put at the end of a big item
 *	  build record	any other partial or padded record built whole
 *	  dup order	a sorted duplicate replaced keeps its place
 *	  room		DB_PAGE_FULL, a set to move, the page limit
 *	  take pages	the allocation lock and a moved set's new leaf
 *	  dirty leaf	the leaf made dirty, the cursor on its copy
 *	  make slot	a new key, index slots, or the old item removed
 *	  data item	the data item stored, a removal undone on failure
 *	  settle	cursors moved, record counts, the duplicate set moved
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
			/*
			 * The shared key goes with every pair but the last;
			 * once its slot is gone the pair's data is at first
			 * and the key's next slot at first + 1.
			 */
			DB_ERR(__bam_adjust_index(dbc, h, indx, first + 1U,
			    0));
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

/*
 * What one put decides and holds, handed from phase to phase: the call,
 * the leaf and the index the put works at (indx, the cursor's own index
 * until the slot is made), the record as it will be stored (data, which
 * may point at rec, the record built for a partial or padded put, and
 * data_size its size), the room it needs, and what the slot phase did
 * to the item it replaces.  dbuf holds one byte of an overflow item read
 * back, or the header of an item stored deleted.
 */
typedef struct __bam_put {
	DBC *dbc;
	DB *dbp;
	BT_CURSOR *cp;
	DBT *key, *data;
	DBT rec;
	PAGE *h;
	uint32_t op, flags, indx, data_size, needed;
	db_indx_t cnt;
	int append, bigdata, bigkey, dupadjust, padrec, removed, replace;
	int was_deleted;
	uint8_t dbuf[BLEAF_HSIZE];
} BAM_PUT;

/*
 * The stored record's size: a partial put's, or a fixed-length record's,
 * padded to the record length unless it is stored deleted.
 */
static inline int
__bam_put_record_size(BAM_PUT *p)
{
	BTREE *t;
	DB *dbp;
	DBT *data;
	PAGE *h;

	dbp = p->dbp;
	data = p->data;
	h = p->h;
	t = (BTREE *)dbp->bt_internal;
	if (F_ISSET(dbp, DB_AM_FIXEDLEN) && (data->flags & DB_DBT_PARTIAL) &&
	    data->size != data->dlen)
		return (__db_replace_length_error(p->dbc->env, data->size,
		    data->dlen));
	p->data_size = (data->flags & DB_DBT_PARTIAL) ?
	    __bam_partial_size(dbp, p->op, data, h,
	    __bam_data_indx(h, p->indx)) : data->size;
	if (F_ISSET(dbp, DB_AM_FIXEDLEN)) {
		if (p->data_size > t->re_len)
			return (__db_record_too_long_error(p->dbc->env,
			    p->data_size, t->re_len));
		if (p->data_size < t->re_len && !(p->flags & BI_DELETED)) {
			p->padrec = 1;
			p->data_size = t->re_len;
		}
	}
	return (0);
}

/*
 * A partial put at the end of a big current item appends to its
 * overflow chain.  Unless the cursor's stream position is on the chain's
 * last page, the byte before the append is read, which brings that page
 * in and checks the chain reaches it.
 */
static inline int
__bam_put_ovfl_append(BAM_PUT *p)
{
	BOVFLREF *bo;
	BT_CURSOR *cp;
	DB *dbp;
	DBT *data, tmp;
	PAGE *h;
	uint32_t ovhd;

	dbp = p->dbp;
	cp = p->cp;
	data = p->data;
	h = p->h;
	if (!(p->op == DB_CURRENT && dbp->dup_compare == NULL &&
	    dbp->secondaries.lh_first == NULL &&
	    (data->flags & DB_DBT_PARTIAL) && !p->padrec &&
	    __bam_data_indx(h, p->indx) < NUM_ENT(h)))
		return (0);
	bo = GET_BOVFLREF(dbp, h, __bam_data_indx(h, p->indx));
	if (B_TYPE(bo->type) != B_OVFLREF ||
	    data->doff != bo->tlen || bo->tlen == 0)
		return (0);
	ovhd = dbp->page_size - P_OVERHEAD(dbp);
	if (cp->stream_start_pgno != bo->pgno ||
	    cp->stream_off > data->doff ||
	    data->doff > cp->stream_off + ovhd) {
		memset(&tmp, 0, sizeof(tmp));
		tmp.data = p->dbuf;
		tmp.ulen = 1;
		tmp.flags = DB_DBT_USERMEM | DB_DBT_PARTIAL;
		tmp.doff = data->doff - 1;
		tmp.dlen = 1;
		DB_RET(__db_ovfl_get(p->dbc, &tmp, bo->tlen, bo->pgno, NULL,
		    NULL));
	}
	p->append = 1;
	p->rec = *data;
	p->rec.size = p->data_size;
	p->rec.dlen = data->size;
	p->rec.flags |= DB_DBT_APPEND;
	p->data = &p->rec;
	return (0);
}

/* Any other partial put, and a padded record, is built whole. */
static inline int
__bam_put_build_record(BAM_PUT *p)
{
	if ((p->append || !(p->data->flags & DB_DBT_PARTIAL)) && !p->padrec)
		return (0);
	p->rec = *p->data;
	DB_RET(__bam_build_record(p->dbc, p->op, &p->rec, p->h,
	    __bam_data_indx(p->h, p->indx), p->data_size));
	p->data = &p->rec;
	p->data_size = p->data->size;
	return (0);
}

/* A sorted duplicate replaced in place must keep its place in the order. */
static inline int
__bam_put_dup_order(BAM_PUT *p)
{
	DB *dbp;
	int cmp;

	dbp = p->dbp;
	if (p->op != DB_CURRENT || dbp->dup_compare == NULL)
		return (0);
	DB_RET(__bam_compare_item(p->dbc, p->data, p->h,
	    __bam_data_indx(p->h, p->indx), dbp->dup_compare, &cmp));
	if (cmp != 0) {
		__db_errx(p->dbc->env,
		    "Existing data sorts differently from put data");
		return (EINVAL);
	}
	return (0);
}

/*
 * The room the put needs on the leaf (DB_PAGE_FULL before any change),
 * whether a duplicate set grown past a quarter page moves after the
 * put, and the pages the put may add to a file limited in pages.
 */
static inline int
__bam_put_room(BAM_PUT *p)
{
	DB *dbp;
	MPOOLFILE *mfp;
	PAGE *h;
	uint32_t have, need, npages, pgavail;

	dbp = p->dbp;
	h = p->h;
	p->bigdata = p->data_size > p->cp->ovflsize;
	switch (p->op) {
	case DB_KEYFIRST:
		p->bigkey = p->key->size > p->cp->ovflsize;
		p->needed = __bam_item_slot(p->key->size, p->bigkey) +
		    __bam_item_slot(p->data_size, p->bigdata);
		break;
	case DB_AFTER:
	case DB_BEFORE:
	case DB_CURRENT:
		if (p->op == DB_CURRENT) {
			have = __bam_slot_size(dbp, h,
			    __bam_data_indx(h, p->indx));
			need = 0;
		} else {
			have = 0;
			need = 2;
		}
		need += __bam_item_slot(p->data_size, p->bigdata);
		p->needed = need > have ? need - have : 0;
		break;
	default:
		__db_errx(p->dbc->env, "%s: Unknown flag: %#x", "DB->put",
		    (unsigned)p->op);
		return (EINVAL);
	}
	if (P_FREESPACE(dbp, h) < (int32_t)p->needed)
		return (DB_PAGE_FULL);

	if (F_ISSET(dbp, DB_AM_DUP) && TYPE(h) == P_LBTREE &&
	    p->op != DB_KEYFIRST &&
	    P_FREESPACE(dbp, h) - (int32_t)p->needed <=
	    (int32_t)(dbp->page_size / 2) &&
	    __bam_dup_set_check(p->dbc, p->op, h, p->indx, p->needed,
	    &p->cnt))
		p->dupadjust = 1;

	mfp = BT_MPF(p->dbc)->mfp;
	if (p->dbc->txn == NULL && mfp != NULL && mfp->maxpgno != 0) {
		pgavail = dbp->page_size - P_OVERHEAD(dbp);
		npages = p->dupadjust ? 1 : 0;
		if (p->bigdata)
			npages += (p->data_size + pgavail - 1) / pgavail;
		if (p->bigkey)
			npages += (p->key->size + pgavail - 1) / pgavail;
		if (npages > mfp->maxpgno - mfp->last_pgno)
			return (__db_file_limit_error(dbp));
	}
	return (0);
}

/*
 * A put that allocates or frees pages takes the allocation lock, and a
 * duplicate set that moves takes its new leaf now.  In an off-page
 * duplicate tree the parent cursor's leaf stays latched
 * (DBC_ALLOC_DEFER): a refusal goes back to the put's owner, which waits
 * with every page given back.
 */
static inline int
__bam_put_take_pages(BAM_PUT *p, DB_LOCK *alockp, BAM_DUP_LEAF *nl)
{
	DB *dbp;
	PAGE *h;

	dbp = p->dbp;
	h = p->h;
	if (p->bigkey || p->bigdata || p->dupadjust || p->append ||
	    (p->op == DB_CURRENT &&
	    __bam_data_indx(h, p->indx) < NUM_ENT(h) &&
	    B_TYPE(GET_BLEAF(dbp, h,
	    __bam_data_indx(h, p->indx))->type) != B_ONPAGE))
		DB_RET(__db_alloc_lock_try(p->dbc, alockp));
	if (p->dupadjust)
		DB_RET(__db_page_new(p->dbc, P_ALLOC_RESTART |
		    (dbp->dup_compare == NULL ? P_RECNO_LEAF : P_DUP_LEAF),
		    &nl->lock, &nl->page));
	return (0);
}

/* The leaf made dirty; the cursor and its stack entry follow its copy. */
static inline int
__bam_put_dirty_leaf(BAM_PUT *p)
{
	BT_CURSOR *cp;
	DBC *dbc;
	PAGE *oldh;
	int ret;

	dbc = p->dbc;
	cp = p->cp;
	oldh = p->h;
	ret = __memp_make_dirty(BT_MPF(dbc), &p->h, dbc->thread_info,
	    dbc->txn, dbc->priority, 0);
	cp->page = p->h;
	if (cp->csp->page == oldh)
		cp->csp->page = p->h;
	return (ret);
}

/*
 * The slot the data item goes into: a new key before it, index slots
 * shared with the key for a duplicate after or before the cursor's, or
 * the current data item removed or marked for a replace in place.
 */
static inline int
__bam_put_make_slot(BAM_PUT *p)
{
	BLEAF *bl;
	BT_CURSOR *cp;
	DB *dbp;
	DBC *dbc;
	PAGE *h;
	uint32_t indx;

	dbc = p->dbc;
	dbp = p->dbp;
	cp = p->cp;
	h = p->h;
	indx = p->indx;
	switch (p->op) {
	case DB_KEYFIRST:
		if (p->bigkey)
			DB_RET(__bam_offpage_put(dbc, B_OVFLREF, PGNO_INVALID,
			    h, indx, p->key));
		else
			DB_RET(__db_item_insert(dbc, h, indx,
			    BLEAF_PSIZE(p->key->size), NULL, p->key));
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
			p->was_deleted =
			    (GET_BLEAF(dbp, h, indx)->type & B_DELETED) != 0;
		bl = GET_BLEAF(dbp, h, indx);
		if (p->bigdata || B_TYPE(bl->type) != B_ONPAGE) {
			if (p->append)
				DB_RET(__db_item_delete(dbc, h, indx,
				    BOVFLREF_SIZE));
			else
				DB_RET(__bam_item_delete(dbc, h, indx));
			p->removed = 1;
		} else
			p->replace = 1;
		break;
	}
	p->indx = indx;
	return (0);
}

/*
 * The data item: an overflow chain, an item stored deleted, a replace in
 * place or a new item.  If it fails after the slot phase removed the
 * item it replaces, the cursors moved for that delete are moved back; a
 * failure of that leaves them wrong, and the environment panics.
 */
static inline int
__bam_put_data_item(BAM_PUT *p)
{
	DBC *dbc;
	DBT *data, hdr;
	PAGE *h;
	uint32_t indx;
	uint16_t len16;
	int ret, t_ret;

	dbc = p->dbc;
	data = p->data;
	h = p->h;
	indx = p->indx;
	if (p->bigdata) {
		DB_ASSERT(dbc->env, !(p->flags & BI_DELETED));
		ret = __bam_offpage_put(dbc, B_OVFLREF, PGNO_INVALID, h, indx,
		    data);
	} else if (p->flags & BI_DELETED) {
		len16 = (uint16_t)data->size;
		memcpy(p->dbuf, &len16, sizeof(len16));
		p->dbuf[2] = B_ONPAGE | B_DELETED;
		memset(&hdr, 0, sizeof(hdr));
		hdr.data = p->dbuf;
		hdr.size = BLEAF_HSIZE;
		ret = __db_item_insert(dbc, h, indx, BLEAF_PSIZE(data->size),
		    &hdr, data);
	} else if (p->replace)
		ret = __bam_item_replace(dbc, h, indx, data, 0);
	else
		ret = __db_item_insert(dbc, h, indx, BLEAF_PSIZE(data->size),
		    NULL, data);
	if (ret != 0 && p->removed &&
	    (t_ret = __bam_cursors_shift_index(dbc, PGNO(h), indx + 1,
	    -1)) != 0) {
		__db_err(dbc->env, t_ret,
		    "cursor adjustment after delete failed");
		return (__env_panic(dbc->env, t_ret));
	}
	return (ret);
}

/*
 * The cursors after a new item move up and the cursor goes to the pair
 * put; the record counts up the stack grow for a new record; the
 * duplicate set moves to its own leaf.
 */
static inline int
__bam_put_settle(BAM_PUT *p, BAM_DUP_LEAF *nl)
{
	BT_CURSOR *cp;
	DBC *dbc;
	PAGE *h;

	dbc = p->dbc;
	cp = p->cp;
	h = p->h;
	if (p->op != DB_CURRENT) {
		DB_RET(__bam_cursors_shift_index(dbc, PGNO(h), p->indx, 1));
		cp->indx = (db_indx_t)(TYPE(h) == P_LBTREE ?
		    p->indx - 1 : p->indx);
	}
	if ((cp->flags & C_RECNUM) && (p->op != DB_CURRENT || p->was_deleted))
		DB_RET(__bam_stack_adjust_counts(dbc, 1));
	if (p->dupadjust)
		DB_RET(__bam_dup_set_move(dbc, h, cp->indx, p->cnt, nl));
	if (dbc->dbtype == DB_RECNO)
		((BTREE *)p->dbp->bt_internal)->re_modified = 1;
	return (0);
}

static int
__bam_item_put_int(DBC *dbc, DBT *key, DBT *data, uint32_t op,
    uint32_t flags, DB_LOCK *alockp, BAM_DUP_LEAF *nl)
{
	BAM_PUT p;

	p.dbc = dbc;
	p.dbp = dbc->dbp;
	p.cp = BT_CURSOR_OF(dbc);
	p.key = key;
	p.data = data;
	p.h = p.cp->page;
	p.op = op;
	p.flags = flags;
	p.indx = p.cp->indx;
	p.data_size = p.needed = 0;
	p.cnt = 0;
	p.append = p.bigdata = p.bigkey = p.dupadjust = p.padrec = 0;
	p.removed = p.replace = p.was_deleted = 0;

	DB_RET(__bam_put_record_size(&p));
	DB_RET(__bam_put_ovfl_append(&p));
	DB_RET(__bam_put_build_record(&p));
	DB_RET(__bam_put_dup_order(&p));
	DB_RET(__bam_put_room(&p));
	DB_RET(__bam_put_take_pages(&p, alockp, nl));
	DB_RET(__bam_put_dirty_leaf(&p));
	DB_RET(__bam_put_make_slot(&p));
	DB_RET(__bam_put_data_item(&p));
	return (__bam_put_settle(&p, nl));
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
