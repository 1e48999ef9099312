/*
 * hash/hash_dup.cpp --
 *	Duplicate sets: building a set on the page, the adjustment of the
 *	cursors inside it, the move of a set that outgrows the page into an
 *	off-page duplicate tree (the set's cursors follow it there), and the
 *	put and delete of one duplicate.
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

/* Append element e to a set being built at *bp. */
static void
__ham_dup_append(uint8_t **bp, const DBT *e)
{
	uint16_t len;

	len = (uint16_t)e->size;
	memcpy(*bp, &len, 2);
	if (len != 0)
		memcpy(*bp + 2, e->data, len);
	memcpy(*bp + 2 + len, &len, 2);
	*bp += (uint32_t)len + 4;
}

/*
 * __ham_dup_build --
 *	The data of a pair made of the n elements es, element skip left out
 *	(UINT32_MAX: none) and ins (when not NULL) put at position pos, in
 *	*out (allocated: the elements may point into the page that is about
 *	to change): an H_ONDUP set, or the one element left as an
 *	H_ONPAGE item.  A set larger than a big item is refused.
 */
static int
__ham_dup_build(DBC *dbc, const DBT *es, uint32_t n, uint32_t skip,
    const DBT *ins, uint32_t pos, DBT *out, int *dtypep)
{
	const DBT **order;
	uint64_t total;
	uint32_t i, k;
	uint8_t *b;
	int ret;

	memset(out, 0, sizeof(*out));
	DB_RET(__os_malloc(dbc->env, (n + 1) * sizeof(DBT *), &order));
	for (i = k = 0, total = 0; i <= n; ++i) {
		if (ins != NULL && i == pos)
			order[k++] = ins;
		if (i < n && i != skip)
			order[k++] = &es[i];
	}
	for (i = 0; i < k; ++i)
		total += (uint64_t)order[i]->size + 4;
	ret = 0;
	if (k == 1) {
		*dtypep = H_ONPAGE;
		total = order[0]->size;
	} else if (total + 1 > HAM_BIG_ITEM(dbc->dbp)) {
		__db_errx(dbc->env, "hash: a duplicate set of %lu bytes "
		    "does not fit on a page of %lu bytes",
		    (unsigned long)total, (unsigned long)dbc->dbp->page_size);
		ret = ENOSPC;
	} else
		*dtypep = H_ONDUP;
	if (ret == 0)
		ret = __os_malloc(dbc->env, (size_t)total + 1, &out->data);
	if (ret == 0) {
		out->size = (uint32_t)total;
		b = (uint8_t *)out->data;
		if (k == 1 && total != 0)
			memcpy(b, order[0]->data, total);
		for (i = 0; k > 1 && i < k; ++i)
			__ham_dup_append(&b, order[i]);
	}
	__os_free(dbc->env, order);
	return (ret);
}

/*
 * Other cursors in a set that changed (on dbc's pair): a duplicate added
 * at pos moves those at pos and after up by one; one removed at pos
 * marks those on it deleted and moves those after it down.  In a sorted
 * set val is the duplicate added or removed: a cursor on a deleted
 * duplicate keeps its bytes, and a duplicate added at its place goes
 * after the cursor when it sorts after the deleted one, before it when
 * it sorts before, and when equal takes its place (the cursor stands on
 * it again).  An unsorted set has no such order: the cursor goes after
 * the new one.  A removal gives dbc its delete order.
 */
static int
__ham_dupadj(DBC *dbc, uint32_t pos, int added, const DBT *val)
{
	HAM_CURSOR *cp;
	uint32_t order;

	cp = HASH_CURSOR_OF(dbc);
	DB_RET(__ham_adjust_at(dbc, dbc, cp->pgno, cp->indx, pos, 0, 0, 1,
	    added ? HAM_ADJ_INSERT : HAM_ADJ_REMOVE, 1,
	    F_ISSET(dbc->dbp, DB_AM_DUPSORT) ? val : NULL, &order));
	if (!added)
		cp->delete_order = order;
	return (0);
}

/*
 * The other cursors on a duplicate of a set that moves into a tree: they
 * are collected by a walk before the move and given their off-page
 * cursors after it.
 */
typedef struct {
	DBC	 *me;
	db_pgno_t pgno;			/* The set's pair. */
	uint32_t indx;
	DBC	**list;
	uint32_t n, cap;
	int	  ret;
} HAM_TOTREE;

static int
__ham_totree_one(DBC *dbc, BT_CURSOR *unused, void *arg)
{
	HAM_TOTREE *a;
	HAM_CURSOR *cp;

	(void)unused;
	a = (HAM_TOTREE *)arg;
	if (dbc == a->me || dbc->dbtype != DB_HASH || a->ret != 0)
		return (0);
	cp = HASH_CURSOR_OF(dbc);
	if (!(cp->flags & H_OK) || cp->opd != NULL || cp->pgno != a->pgno ||
	    cp->indx != a->indx)
		return (0);
	if (a->n == a->cap) {
		a->cap = a->cap == 0 ? 8 : 2 * a->cap;
		if ((a->ret = __os_realloc(dbc->env,
		    a->cap * sizeof(DBC *), &a->list)) != 0)
			return (0);
	}
	a->list[a->n++] = dbc;
	return (1);
}

static int
__ham_totree_collect(DBC *dbc, db_pgno_t pgno, uint32_t indx, HAM_TOTREE *a)
{
	memset(a, 0, sizeof(*a));
	a->me = dbc;
	a->pgno = pgno;
	a->indx = indx;
	DB_RET(__bam_curadj_walk(dbc->dbp, NULL, __ham_totree_one, a, NULL));
	return (a->ret);
}

/*
 * A deleted duplicate of a sorted set that a cursor stands on: its place
 * (the ordinal of the duplicate after it) and its bytes (the cursor's).
 */
typedef struct {
	uint32_t place;
	const DBT *val;
} HAM_DELPLACE;

/* The order of two deleted duplicates: by place, then duplicate order. */
static int
__ham_delplace_cmp(DB *dbp, const HAM_DELPLACE *a, const HAM_DELPLACE *b)
{
	if (a->place != b->place)
		return (a->place < b->place ? -1 : 1);
	return (__ham_dup_cmp(dbp, a->val, b->val));
}

/*
 * The deleted duplicates of a sorted set that cursors stand on, in order
 * and each once: the tree keeps each as a deleted item, so that a cursor
 * there keeps its place and a duplicate added later sorts against it.
 * *dels is allocated (free it).
 */
static int
__ham_totree_dels(DBC *dbc, const HAM_TOTREE *a, HAM_DELPLACE **dels,
    uint32_t *ndel)
{
	HAM_DELPLACE d;
	HAM_CURSOR *cp;
	uint32_t i, j, n;
	int c;

	*dels = NULL;
	*ndel = n = 0;
	if (a->n == 0)
		return (0);
	DB_RET(__os_malloc(dbc->env, a->n * sizeof(HAM_DELPLACE), dels));
	for (i = 0; i < a->n; ++i) {
		cp = HASH_CURSOR_OF(a->list[i]);
		if (!(cp->flags & H_DUPDEL))
			continue;
		d.place = cp->dup_indx;
		d.val = &cp->cdel;
		c = 1;
		for (j = n; j > 0 && (c = __ham_delplace_cmp(dbc->dbp,
		    &(*dels)[j - 1], &d)) > 0; --j)
			;
		if (j > 0 && c == 0)
			continue;
		memmove(*dels + j + 1, *dels + j,
		    (n - j) * sizeof(HAM_DELPLACE));
		(*dels)[j] = d;
		++n;
	}
	*ndel = n;
	return (0);
}

/* Put cursor dbc on slot indx of the tree at root. */
static int
__ham_cursor_to_offdup(DBC *dbc, db_pgno_t root, uint32_t indx)
{
	BT_CURSOR *bcp;
	HAM_CURSOR *cp;

	cp = HASH_CURSOR_OF(dbc);
	DB_RET(__dbc_open_offpage_dup(dbc, root, cp->opd, &cp->opd));
	bcp = BT_CURSOR_OF(cp->opd);
	bcp->pgno = root;
	bcp->indx = (db_indx_t)indx;
	if (dbc->dbp->dup_compare == NULL)
		bcp->recno = indx + 1;
	return (0);
}

/*
 * The collected cursors follow the set into the tree at root, whose leaf
 * holds the set with each of dels as a deleted item before the duplicate
 * of its place.  A cursor on a deleted duplicate stands deleted in the
 * tree: on its deleted item in a sorted tree, in a record-number tree on
 * the number of the duplicate after it (deleted in place).  Without a
 * place for it (a sorted tree that had no room for the deleted items) it
 * stays on the pair and moves on by key.
 */
static int
__ham_cursors_to_offdup(HAM_TOTREE *a, db_pgno_t root,
    const HAM_DELPLACE *dels, uint32_t ndel, int sorted)
{
	BT_CURSOR *bcp;
	HAM_DELPLACE d;
	HAM_CURSOR *cp;
	uint32_t i, indx, j;
	int deleted, ret;

	for (ret = 0, i = 0; ret == 0 && i < a->n; ++i) {
		cp = HASH_CURSOR_OF(a->list[i]);
		deleted = (cp->flags & H_DUPDEL) != 0;
		if (deleted && sorted && ndel == 0)
			continue;
		/*
		 * Duplicate i is slot i + the deleted items up to its place;
		 * deleted item j is slot place + j.
		 */
		d.place = cp->dup_indx;
		d.val = &cp->cdel;
		for (j = 0; j < ndel && (deleted ? __ham_delplace_cmp(
		    a->me->dbp, &dels[j], &d) < 0 : dels[j].place <= d.place);
		    ++j)
			;
		indx = cp->dup_indx + j;
		if ((ret = __ham_cursor_to_offdup(a->list[i], root,
		    indx)) != 0 || (ret = __ham_tooffdup_log(a->me,
		    a->list[i], root, indx)) != 0 || !deleted)
			continue;
		bcp = BT_CURSOR_OF(cp->opd);
		bcp->flags |= C_DELETED;
		if (!sorted)
			bcp->order = 1;
		cp->flags &= ~(uint32_t)H_DUPDEL;
	}
	return (ret);
}

/*
 * __ham_set_offdup_ref --
 *	Give the pair at key slot indx of the pinned dirty page p an H_OFFDUP
 *	reference to the duplicate tree at root as its data, logged.  p is
 *	released; *pgnop and *indxp say where the pair now is.
 */
static int
__ham_set_offdup_ref(DBC *dbc, const HAM_TABLE *t, uint32_t bucket,
    const DBT *key, PAGE *p, uint32_t indx, db_pgno_t root, HAM_BUF *buf,
    db_pgno_t *pgnop, uint32_t *indxp)
{
	DBT ref;
	HASH_OFFDUP_ITEM hod;

	memset(&hod, 0, sizeof(hod));
	hod.type = H_OFFDUP;
	memcpy(hod.pgno, &root, sizeof(hod.pgno));
	/* The bytes after the type byte, as every data item is given. */
	memset(&ref, 0, sizeof(ref));
	ref.data = (uint8_t *)&hod + 1;
	ref.size = sizeof(hod) - 1;
	return (__ham_pair_replace(dbc, t, bucket, key, p, indx, &ref,
	    H_OFFDUP, buf, pgnop, indxp));
}

/*
 * __ham_dups_to_offpage --
 *	Move the n duplicates es of the pair at key slot indx of the pinned
 *	dirty page p into a new leaf of an off-page duplicate tree (sorted:
 *	a duplicate leaf; unsorted: a record-number leaf), and rewrite the
 *	pair with an H_OFFDUP reference to it.  A single big item keeps its
 *	overflow chain, which the leaf then references.  p is released; the
 *	cursor stands on the pair, *rootp is the tree's root.
 */
static int
__ham_dups_to_offpage(DBC *dbc, const HAM_TABLE *t, uint32_t bucket,
    const DBT *key, PAGE *p, uint32_t indx, const DBT *es, uint32_t n,
    HAM_BUF *buf, db_pgno_t *rootp)
{
	BLEAF bl;
	BOVFLREF bo;
	DB *dbp;
	DBT hdr;
	DB_LOCK lock;
	HAM_TOTREE others;
	HAM_CURSOR *cp;
	PAGE *dp;
	db_pgno_t npg, root;
	uint64_t room;
	HAM_DELPLACE *dels;
	const DBT *e;
	uint32_t i, ilen, j, l, ndel, nindx;
	uint8_t *item;
	int ret, sorted;

	dbp = dbc->dbp;
	cp = HASH_CURSOR_OF(dbc);
	dp = NULL;
	dels = NULL;
	ndel = 0;
	sorted = dbp->dup_compare != NULL;
	LOCK_INIT(lock);
	memset(&others, 0, sizeof(others));
	DB_ERR(__ham_item(dbp, p, indx + 1, &item, &ilen));
	/* The other cursors on the set, and in a sorted set their places. */
	DB_ERR(__ham_totree_collect(dbc, PGNO(p), indx, &others));
	if (sorted && *item != H_OFFPAGE) {
		DB_ERR(__ham_totree_dels(dbc, &others, &dels, &ndel));
		room = 0;
		for (i = 0; i < n; ++i)
			room += BLEAF_PSIZE(es[i].size) + sizeof(db_indx_t);
		for (j = 0; j < ndel; ++j)
			room += BLEAF_PSIZE(dels[j].val->size) +
			    sizeof(db_indx_t);
		if (room > dbp->page_size - P_OVERHEAD(dbp))
			ndel = 0;
	}
	/*
	 * Nothing has changed yet: a new leaf whose lock is held elsewhere
	 * comes back as DB_ALLOC_WAIT, p released, for the put to wait for
	 * it with no page latched and look again.
	 */
	DB_ERR(__db_page_new(dbc, P_ALLOC_RESTART |
	    (dbp->dup_compare != NULL ? P_DUP_LEAF : P_RECNO_LEAF), &lock, &dp));
	P_INIT(dp, dbp->page_size, PGNO(dp), PGNO_INVALID, PGNO_INVALID,
	    LEAF_LEVEL, TYPE(dp));
	root = PGNO(dp);
	memset(&hdr, 0, sizeof(hdr));
	if (*item == H_OFFPAGE) {
		memset(&bo, 0, sizeof(bo));
		bo.type = B_OVFLREF;
		memcpy(&bo.pgno, item + 4, 4);
		memcpy(&bo.tlen, item + 8, 4);
		hdr.data = &bo;
		hdr.size = BOVFLREF_SIZE;
		DB_ERR(__db_item_insert(dbc, dp, 0, BOVFLREF_SIZE, &hdr, NULL));
	} else
		/* Slot l: element i, the deleted items of its place first. */
		for (i = 0, j = 0, l = 0; i < n || j < ndel; ++l) {
			memset(&bl, 0, sizeof(bl));
			bl.type = B_ONPAGE;
			if (j < ndel && dels[j].place <= i) {
				e = dels[j++].val;
				bl.type |= B_DELETED;
			} else
				e = &es[i++];
			bl.len = (db_indx_t)e->size;
			hdr.data = &bl;
			hdr.size = BLEAF_HSIZE;
			DB_ERR(__db_item_insert(dbc, dp, l,
			    BLEAF_PSIZE(e->size), &hdr,
			    e->size == 0 ? NULL : e));
		}
	ret = __memp_fput(dbp->cache_file, dbc->thread_info, dp,
	    dbc->priority);
	dp = NULL;
	DB_ERR(ret);
	/* es points into p: nothing of it is read after the rewrite. */
	ret = __ham_set_offdup_ref(dbc, t, bucket, key, p, indx, root, buf,
	    &npg, &nindx);
	p = NULL;
	DB_ERR(ret);
	DB_ERR(__ham_save_key(dbc, key));
	cp->pgno = npg;
	cp->indx = (db_indx_t)nindx;
	cp->bucket = bucket;
	cp->flags = H_OK;
	cp->dup_indx = 0;
	DB_DEBUG_ASSERT(dbc->env, __ham_cursor_sound(cp));
	*rootp = root;
	ret = __ham_cursors_to_offdup(&others, root, dels, ndel, sorted);
err:	__os_free(dbc->env, others.list);
	__os_free(dbc->env, dels);
	if (dp != NULL)
		DB_TRET(__memp_fput(dbp->cache_file, dbc->thread_info, dp,
		    dbc->priority));
	DB_TRET(__db_pagelock_put(dbc, &lock));
	DB_TRET(__ham_page_unpin(dbc, &p));
	return (ret);
}

/*
 * The bytes a set of the n elements es would take with ins added and the
 * element skip left out.
 */
static uint64_t
__ham_dup_set_bytes(const DBT *es, uint32_t n, uint32_t skip, const DBT *ins)
{
	uint64_t total;
	uint32_t i;

	total = ins == NULL ? 0 : (uint64_t)ins->size + 4;
	for (i = 0; i < n; ++i)
		if (i != skip)
			total += (uint64_t)es[i].size + 4;
	return (total);
}

/*
 * __ham_put_dup_offpage --
 *	A put that would grow the set past a big item moves the set into a
 *	tree first.  The key codes hand the tree's root back, and the caller
 *	completes the put in the tree; a put at the cursor's duplicate
 *	(DB_CURRENT, DB_BEFORE, DB_AFTER) is made here through the cursor's
 *	own off-page cursor, placed on that duplicate.
 */
static int
__ham_put_dup_offpage(DBC *dbc, const HAM_TABLE *t, uint32_t bucket,
    DBT *key, DBT *data, uint32_t flags, PAGE *p, uint32_t indx,
    const DBT *es, uint32_t n, HAM_BUF *buf, db_pgno_t *pgnop)
{
	HAM_CURSOR *cp;
	db_pgno_t root;
	uint32_t dup;

	cp = HASH_CURSOR_OF(dbc);
	dup = cp->dup_indx;
	root = PGNO_INVALID;
	DB_RET(__ham_dups_to_offpage(dbc, t, bucket, key, p, indx, es, n, buf,
	    &root));
	if (flags != DB_CURRENT && flags != DB_BEFORE && flags != DB_AFTER) {
		*pgnop = root;
		return (0);
	}
	DB_RET(__ham_cursor_to_offdup(dbc, root, dup));
	return (cp->opd->am_put(cp->opd, key, data, flags, NULL));
}

/*
 * __ham_add_dup --
 *	Add data to the duplicates of the present pair at key slot indx of
 *	the pinned dirty page p, or with DB_CURRENT replace the cursor's
 *	duplicate: sorted sets keep the duplicate order (an equal element is
 *	refused, or replaced under DB_OVERWRITE_DUP), unsorted sets take
 *	DB_KEYFIRST first, DB_BEFORE and DB_AFTER next to the cursor's
 *	duplicate and the other codes last.  p is released; the cursor
 *	stands on the new duplicate.
 */
int
__ham_add_dup(DBC *dbc, const HAM_TABLE *t, uint32_t bucket, DBT *key,
    DBT *data, uint32_t flags, PAGE *p, uint32_t indx, HAM_BUF *buf,
    db_pgno_t *pgnop)
{
	DBT *odata;
	DB *dbp;
	DBT *es, merged, set;
	HAM_CURSOR *cp;
	db_pgno_t npg;
	uint32_t i, n, nindx, pos, skip;
	int c, dtype, ret;

	dtype = 0;
	c = 1;
	dbp = dbc->dbp;
	cp = HASH_CURSOR_OF(dbc);
	es = NULL;
	odata = data;
	memset(&merged, 0, sizeof(merged));
	memset(&set, 0, sizeof(set));
	DB_ERR(__ham_dup_elems(dbc, p, indx, buf, &es, &n));
	skip = UINT32_MAX;
	if (flags == DB_CURRENT || flags == DB_BEFORE || flags == DB_AFTER) {
		if (cp->dup_indx >= n) {
			ret = DB_NOTFOUND;
			goto err;
		}
	}
	if (F_ISSET(data, DB_DBT_PARTIAL)) {
		DBT none;

		memset(&none, 0, sizeof(none));
		DB_ERR(__dbc_merge_partial(dbp, flags == DB_CURRENT ?
		    &es[cp->dup_indx] : &none, data, &merged));
		data = &merged;
	}
	if (flags == DB_CURRENT) {
		pos = skip = cp->dup_indx;
		if (F_ISSET(dbp, DB_AM_DUPSORT) &&
		    __ham_dup_cmp(dbp, data, &es[pos]) != 0) {
			__db_errx(dbc->env,
			    "Existing data sorts differently from put data");
			ret = EINVAL;
			goto err;
		}
	} else if (F_ISSET(dbp, DB_AM_DUPSORT)) {
		for (pos = 0; pos < n; ++pos)
			if ((c = __ham_dup_cmp(dbp, data, &es[pos])) <= 0)
				break;
		if (pos < n && c == 0) {
			if (flags != DB_OVERWRITE_DUP) {
				ret = __db_dup_sorted_error(dbp, flags);
				goto err;
			}
			skip = pos;
		}
	} else {
		if (flags == DB_NODUPDATA)
			for (i = 0; i < n; ++i)
				if (__ham_dup_cmp(dbp, data, &es[i]) == 0) {
					ret = DB_KEYEXIST;
					goto err;
				}
		pos = flags == DB_KEYFIRST ? 0 : flags == DB_BEFORE ?
		    cp->dup_indx : flags == DB_AFTER ? cp->dup_indx + 1 : n;
	}
	if ((n > 1 || skip == UINT32_MAX) && (__ham_dup_set_bytes(es, n, skip,
	    data) + 1 > HAM_BIG_ITEM(dbp) || es[0].size > HAM_BIG_ITEM(dbp))) {
		ret = __ham_put_dup_offpage(dbc, t, bucket, key, odata, flags,
		    p, indx, es, n, buf, pgnop);
		p = NULL;
		goto err;
	}
	/* The elements point into p: the new data is built before removal. */
	DB_ERR(__ham_dup_build(dbc, es, n, skip, data, pos, &set, &dtype));
	ret = __ham_pair_replace(dbc, t, bucket, key, p, indx, &set, dtype,
	    buf, &npg, &nindx);
	p = NULL;
	DB_ERR(ret);
	DB_ERR(__ham_save_key(dbc, key));
	cp->pgno = npg;
	cp->indx = (db_indx_t)nindx;
	cp->bucket = bucket;
	cp->flags = H_OK;
	cp->dup_indx = pos;
	DB_DEBUG_ASSERT(dbc->env, __ham_cursor_sound(cp));
	/* A replacement leaves the ordinals of the set as they were. */
	if (skip == UINT32_MAX)
		DB_ERR(__ham_dupadj(dbc, pos, 1, data));
err:	DB_TRET(__ham_page_unpin(dbc, &p));
	__os_free(dbc->env, set.data);
	__os_free(dbc->env, es);
	__os_free(dbc->env, merged.data);
	return (ret);
}

/*
 * __ham_del_dup --
 *	Take the cursor's duplicate out of the set of the pair at key slot
 *	indx of the pinned dirty page p; the cursor stays at its ordinal
 *	(H_DUPDEL), so that DB_NEXT returns the duplicate after it.  p is
 *	released.
 */
int
__ham_del_dup(DBC *dbc, const HAM_TABLE *t, PAGE *p, uint32_t indx,
    DBT *es, uint32_t n, HAM_BUF *buf)
{
	DBT set;
	HAM_CURSOR *cp;
	db_pgno_t npg;
	uint32_t nindx;
	int dtype, ret;

	cp = HASH_CURSOR_OF(dbc);
	/* es points into p: the deleted bytes are kept before it changes. */
	if ((F_ISSET(dbc->dbp, DB_AM_DUPSORT) && (ret = __ham_keep_bytes(
	    dbc->env, &cp->cdel, &cp->cdel_cap, &es[cp->dup_indx])) != 0) ||
	    (ret = __ham_dup_build(dbc, es, n, cp->dup_indx, NULL, 0, &set,
	    &dtype)) != 0) {
		(void)__ham_page_unpin(dbc, &p);
		return (ret);
	}
	ret = __ham_pair_replace(dbc, t, cp->bucket, &cp->ckey, p, indx,
	    &set, dtype, buf, &npg, &nindx);
	__os_free(dbc->env, set.data);
	if (ret == 0) {
		cp->pgno = npg;
		cp->indx = (db_indx_t)nindx;
		cp->flags = H_OK | H_DUPDEL;
		DB_DEBUG_ASSERT(dbc->env, __ham_cursor_sound(cp));
		ret = __ham_dupadj(dbc, cp->dup_indx, 0, &cp->cdel);
	}
	return (ret);
}
