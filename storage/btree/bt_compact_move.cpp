/*
 * btree/bt_compact_move.cpp --
 *	The page work of DB->compact.  A merge takes the items of the next
 *	leaf npg into the leaf pg before it, both children of one parent:
 *	all of them in one block under a merge record when pg keeps the fill
 *	target free after taking them (npg is then unlinked and freed, and a
 *	root left with one child collapses), else as many leading key/data
 *	groups as fit, item by item, a duplicate set never cut, after which
 *	the separator above npg is rewritten.  Across a parent boundary (npg
 *	the leftmost leaf under the common ancestor's next entry) the
 *	ancestor's separator is the one rewritten, and an emptied npg leaves
 *	with the pages of its path that keep no other child; a parent that
 *	keeps others stays in the stack, so that pg goes on taking its
 *	following children.  An internal page of any level takes the
 *	leading entries of the next page of its level the same way, entry by
 *	entry, the first taking the separator above as its key, whether the
 *	two share a parent or only an ancestor higher up; under a
 *	transaction the leaves below the entries that move are write-locked
 *	first, without waiting.  A move copies a page
 *	whole onto a lower free page (a merge record with the copy flag),
 *	relinks its neighbours, frees the old page and rewrites the
 *	reference to it (a pgno record), so that the free pages gather at
 *	the end of the file (overflow chains: bt_compact_ovfl.cpp).  Open
 *	cursors on moved items move with them; the logged steps let an abort
 *	and recovery undo every change.
 */
#include "kdb_int.h"
#include "btree/bt_compact.h"

#include <string.h>

/* -------------------------------------------------------------------------
 * Cursors.
 */
struct __ca_merge {
	db_pgno_t from, to;
	uint32_t base, cut;
};

/* Items [0, cut) of page from went to page to from slot base on. */
static int
__bam_ca_merge(DBC *dbc, BT_CURSOR *cp, void *arg)
{
	struct __ca_merge *a;

	a = (struct __ca_merge *)arg;
	if (dbc->dbtype == DB_RECNO || cp->pgno != a->from)
		return (0);
	if (cp->indx < a->cut) {
		cp->pgno = a->to;
		cp->indx = (db_indx_t)(cp->indx + a->base);
	} else
		cp->indx = (db_indx_t)(cp->indx - a->cut);
	return (1);
}

static int
__bam_ca_unmerge(DBC *dbc, BT_CURSOR *cp, void *arg)
{
	struct __ca_merge *a;

	a = (struct __ca_merge *)arg;
	if (dbc->dbtype == DB_RECNO)
		return (0);
	if (cp->pgno == a->from) {
		cp->indx = (db_indx_t)(cp->indx + a->cut);
		return (1);
	}
	if (cp->pgno == a->to && cp->indx >= a->base) {
		cp->pgno = a->from;
		cp->indx = (db_indx_t)(cp->indx - a->base);
		return (1);
	}
	return (0);
}

/*
 * Move the cursors on the items that went from npgno to pgno; a child
 * transaction that moved another transaction's cursor logs it, so that
 * its abort puts the cursor back.
 */
static int
__bam_compact_cursors_merge(DBC *dbc, db_pgno_t pgno, db_pgno_t npgno,
    uint32_t base, uint32_t cut)
{
	struct __ca_merge a;
	DB_LSN lsn;
	DB_TXN *my_txn;
	int found;

	a.from = npgno;
	a.to = pgno;
	a.base = base;
	a.cut = cut;
	found = 0;
	my_txn = dbc->txn != NULL && dbc->txn->parent != NULL ?
	    dbc->txn : NULL;
	DB_RET(__bam_curadj_walk(dbc->dbp, my_txn, __bam_ca_merge, &a,
	    &found));
	if (!found || my_txn == NULL || !DBC_LOGGING(dbc))
		return (0);
	return (__bam_curadj_write(dbc->dbp, my_txn, &lsn, 0, CA_MERGE,
	    npgno, pgno, PGNO_INVALID, base, cut, 0));
}

/* The abort of a merge's cursor moves (curadj recovery). */
void
__bam_compact_cursors_unmerge(DB *dbp, db_pgno_t pgno, db_pgno_t npgno,
    uint32_t base, uint32_t cut)
{
	struct __ca_merge a;

	a.from = npgno;
	a.to = pgno;
	a.base = base;
	a.cut = cut;
	(void)__bam_curadj_walk(dbp, NULL, __bam_ca_unmerge, &a, NULL);
}

/* -------------------------------------------------------------------------
 * Merging.
 */

/*
 * Whether the last key of pg and the first of npg are the same on-page
 * key: a duplicate set that a split cut in two.  Its halves keep a key
 * each, and one page must not hold two copies of a key, so the pages are
 * left as they are.
 */
static int
__bam_compact_key_spans(DB *dbp, PAGE *pg, PAGE *npg)
{
	BLEAF *a, *b;

	if (!F_ISSET(dbp, DB_AM_DUP) || TYPE(pg) != P_LBTREE ||
	    NUM_ENT(pg) < 2 || NUM_ENT(npg) < 2)
		return (0);
	a = GET_BLEAF(dbp, pg, NUM_ENT(pg) - 2U);
	b = GET_BLEAF(dbp, npg, 0);
	return (B_TYPE(a->type) == B_ONPAGE && B_TYPE(b->type) == B_ONPAGE &&
	    a->len == b->len && memcmp(a->data, b->data, a->len) == 0);
}

/*
 * The bytes the separator for the key at indx of leaf h takes in its
 * parent, slot included, once the items before indx moved to the page
 * before: as the split code builds it, an on-page key shortened by the
 * prefix function to what still tells it from the key before it (the
 * last key the page before then holds).
 */
static uint32_t
__bam_compact_sep_size(DBC *dbc, PAGE *h, uint32_t indx)
{
	BLEAF *a, *bl;
	DB *dbp;
	uint32_t n, prev;

	dbp = dbc->dbp;
	bl = GET_BLEAF(dbp, h, indx);
	if (B_TYPE(bl->type) != B_ONPAGE)
		return (BINTERNAL_PSIZE(BOVFLREF_SIZE) + 2U);
	n = bl->len;
	prev = TYPE(h) == P_DUP_LEAF ? 1U : 2U;
	if (indx >= prev &&
	    B_TYPE((a = GET_BLEAF(dbp, h, indx - prev))->type) == B_ONPAGE)
		n = __bam_sep_len(dbc, a, bl);
	return (BINTERNAL_PSIZE(n) + 2U);
}

/* The raw bytes of item indx of leaf h, for a copy. */
static int
__bam_compact_item(DB *dbp, PAGE *h, uint32_t indx, DBT *hdr,
    uint32_t *nbytesp)
{
	BLEAF *bl;

	DB_RET(__bam_item_size(dbp, h, indx, nbytesp));
	bl = GET_BLEAF(dbp, h, indx);
	memset(hdr, 0, sizeof(*hdr));
	hdr->data = bl;
	switch (B_TYPE(bl->type)) {
	case B_ONPAGE:
		hdr->size = BLEAF_HSIZE + bl->len;
		break;
	case B_DUPREF:
	case B_OVFLREF:
		hdr->size = BOVFLREF_SIZE;
		break;
	default:
		__db_errx(dbp->env, "Unknown record format, page %lu, indx 0",
		    (unsigned long)PGNO(h));
		return (EINVAL);
	}
	return (0);
}

/* Give the cursor's stack room for n entries, its current entry kept. */
static int
__bam_compact_stack_room(DBC *dbc, uint32_t n)
{
	BT_CURSOR *cp;
	ptrdiff_t at;

	cp = BT_CURSOR_OF(dbc);
	at = cp->csp - cp->sp;
	while (cp->esp - cp->sp < (ptrdiff_t)n)
		DB_RET(__bam_stack_grow(dbc->env, cp));
	cp->csp = cp->sp + at;
	return (0);
}

/*
 * Count nrecs in the entries of path (n of them, from the stack's top
 * page down, the top at the entry leading there): the stack holds them
 * meanwhile, and takes the pages the adjustment made writable back.
 */
static int
__bam_compact_path_counts(DBC *dbc, BT_STACK_ENTRY *path, uint32_t n,
    int32_t nrecs)
{
	BT_CURSOR *cp;
	BT_STACK_ENTRY *csp, save;
	uint32_t i;
	int ret;

	cp = BT_CURSOR_OF(dbc);
	csp = cp->csp;
	save = cp->sp[1];
	for (i = 0; i < n; ++i)
		cp->sp[1 + i] = path[i];
	cp->csp = cp->sp + n;
	ret = __bam_stack_adjust_counts(dbc, nrecs);
	for (i = 0; i < n; ++i)
		path[i].page = cp->sp[1 + i].page;
	cp->sp[1] = save;
	cp->csp = csp;
	return (ret);
}

/*
 * Across a parent boundary nrecs records moved from the leaf under the
 * ancestor's next entry to the leaf under its entry: so do their counts,
 * along both paths below the ancestor and in its two entries.
 */
static int
__bam_compact_span_counts(COMPACT_STATE *st, DBC *dbc, uint32_t nrecs)
{
	BT_CURSOR *cp;
	int ret;

	cp = BT_CURSOR_OF(dbc);
	DB_RET(__bam_compact_path_counts(dbc, st->span_lpath, st->span_ln,
	    (int32_t)nrecs));
	++cp->sp->indx;
	ret = __bam_compact_path_counts(dbc, st->span_path, st->span_n,
	    -(int32_t)nrecs);
	--cp->sp->indx;
	return (ret);
}

/*
 * Records moved from the parent's child at indx + 1 to its child at
 * indx: so do their counts (only the parent's entries change; the page
 * below may be internal, so the stack ends at the parent meanwhile).
 */
static int
__bam_compact_counts(COMPACT_STATE *st, DBC *dbc, uint32_t indx,
    uint32_t nrecs)
{
	BT_CURSOR *cp;
	BT_STACK_ENTRY *csp;
	db_indx_t save;
	int ret;

	cp = BT_CURSOR_OF(dbc);
	if (!(cp->flags & C_RECNUM) || nrecs == 0)
		return (0);
	if (st->span != 0)
		return (__bam_compact_span_counts(st, dbc, nrecs));
	save = cp->sp->indx;
	csp = cp->csp;
	cp->csp = cp->sp;
	cp->sp->indx = (db_indx_t)indx;
	ret = __bam_stack_adjust_counts(dbc, (int32_t)nrecs);
	cp->sp->indx = (db_indx_t)(indx + 1U);
	if (ret == 0)
		ret = __bam_stack_adjust_counts(dbc, -(int32_t)nrecs);
	cp->csp = csp;
	cp->sp->indx = save;
	return (ret);
}

/* Entry indx of internal page h counts nrecs records (logged). */
static int
__bam_compact_set_nrecs(DBC *dbc, PAGE *h, uint32_t indx, uint32_t nrecs)
{
	BINTERNAL *bi;
	DB_LSN lsn;
	int32_t adjust;

	bi = GET_BINTERNAL(dbc->dbp, h, indx);
	adjust = (int32_t)(nrecs - bi->nrecs);
	if (adjust == 0)
		return (0);
	if (DBC_LOGGING(dbc)) {
		lsn = LSN(h);
		DB_RET(__bam_cadjust_write(dbc->dbp, dbc->txn, &LSN(h), 0,
		    PGNO(h), &lsn, indx, adjust, 0));
	} else
		LSN_NOT_LOGGED(LSN(h));
	bi->nrecs += (uint32_t)adjust;
	return (0);
}

/*
 * The first key of npg, the parent's next child after the stack's page,
 * changed: rewrite its separator in the parent.
 */
static int
__bam_compact_new_separator(DBC *dbc, PAGE *npg)
{
	BT_CURSOR *cp;
	PAGE *pg;
	int ret;

	cp = BT_CURSOR_OF(dbc);
	pg = cp->csp->page;
	++cp->sp->indx;
	cp->csp->page = npg;
	ret = __bam_parent_update(dbc, pg);
	cp->csp->page = pg;
	--cp->sp->indx;
	return (ret);
}

/*
 * How many leading items of npg go to pg: whole key/data groups (a
 * duplicate set is one group) while pg has room, the last one that would
 * overshoot the fill target taken when it overshoots by less than the
 * room left above the target; then as many fewer as the new separator of
 * npg needs to fit its parent.
 */
static uint32_t
__bam_compact_cut(COMPACT_STATE *st, DBC *dbc, PAGE *pg, PAGE *npg)
{
	BT_CURSOR *cp;
	DB *dbp;
	PAGE *pp;
	uint16_t *inp;
	uint32_t avail, cut, j, n, room, s, size, starts_n;
	uint32_t starts[256];

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	inp = P_INP(dbp, npg);
	n = NUM_ENT(npg);
	room = COMPACT_FREE(dbp, pg);
	cut = 0;
	starts_n = 0;
	while (cut < n) {
		size = 0;
		j = cut;
		/* Duplicate and recno leaves hold one item per record. */
		if (TYPE(npg) != P_LBTREE) {
			if (__bam_item_size(dbp, npg, j, &s) != 0)
				return (0);
			size = s + 2U;
			++j;
		} else do {
			if (__bam_item_size(dbp, npg, j + 1, &s) != 0)
				return (0);
			size += s + 2U;
			/* A pair that shares the key adds its slot only. */
			if (j == cut) {
				if (__bam_item_size(dbp, npg, j, &s) != 0)
					return (0);
				size += s;
			}
			size += 2U;
			j += 2;
		} while (j < n && inp[j] == inp[cut]);
		if (room < size)
			break;
		if (room - size < st->factor) {
			if (st->factor - (room - size) < room - st->factor) {
				if (starts_n < 256)
					starts[starts_n++] = cut;
				cut = j;
			}
			break;
		}
		room -= size;
		if (starts_n < 256)
			starts[starts_n++] = cut;
		cut = j;
	}
	/*
	 * Across a parent boundary where npg may not leave the tree it
	 * keeps its last group.
	 */
	if (st->span == 1 && cut >= n)
		cut = starts_n == 0 ? 0 : starts[--starts_n];
	if (cut == 0 || cut >= n || TYPE(cp->sp->page) != P_IBTREE)
		return (cut);

	/* The parent keeps room for the separator that replaces the old. */
	pp = cp->sp->page;
	if (__bam_item_size(dbp, pp, cp->sp->indx + 1U, &s) != 0)
		return (0);
	avail = COMPACT_FREE(dbp, pp) + s + 2U;
	while (cut != 0 && __bam_compact_sep_size(dbc, npg, cut) > avail) {
		if (starts_n == 0)
			return (0);
		cut = starts[--starts_n];
	}
	return (cut);
}

/* Copy item indx of npg to the end of pg. */
static int
__bam_compact_copy_item(DBC *dbc, PAGE *pg, PAGE *npg, uint32_t indx)
{
	DBT hdr;
	uint32_t nbytes;

	DB_RET(__bam_compact_item(dbc->dbp, npg, indx, &hdr, &nbytes));
	return (__db_item_insert(dbc, pg, NUM_ENT(pg), nbytes, &hdr, NULL));
}

/* Take the first cut items of npg to the end of pg, one by one. */
static int
__bam_compact_move_items(DBC *dbc, PAGE *pg, PAGE *npg, uint32_t cut)
{
	DB *dbp;
	uint16_t *inp;
	uint32_t moved, nbytes;
	int prev_shared, shares_next;

	dbp = dbc->dbp;
	prev_shared = 0;
	/* Duplicate and recno leaves: item by item. */
	if (TYPE(npg) != P_LBTREE) {
		for (moved = 0; moved < cut; ++moved) {
			DB_RET(__bam_compact_copy_item(dbc, pg, npg, 0));
			DB_RET(__bam_item_size(dbp, npg, 0, &nbytes));
			DB_RET(__db_item_delete(dbc, npg, 0, nbytes));
		}
		return (0);
	}
	for (moved = 0; moved < cut; moved += 2) {
		inp = P_INP(dbp, npg);
		shares_next = NUM_ENT(npg) > 2 && inp[0] == inp[2];
		if (prev_shared)
			DB_RET(__bam_adjust_index(dbc, pg, NUM_ENT(pg),
			    NUM_ENT(pg) - 2U, 1));
		else
			DB_RET(__bam_compact_copy_item(dbc, pg, npg, 0));
		DB_RET(__bam_compact_copy_item(dbc, pg, npg, 1));
		/*
		 * The key stays for the next pair of its set: once the
		 * slot is gone, at 1.
		 */
		if (shares_next)
			DB_RET(__bam_adjust_index(dbc, npg, 0, 1, 0));
		else {
			DB_RET(__bam_item_size(dbp, npg, 0, &nbytes));
			DB_RET(__db_item_delete(dbc, npg, 0, nbytes));
		}
		DB_RET(__bam_item_size(dbp, npg, 0, &nbytes));
		DB_RET(__db_item_delete(dbc, npg, 0, nbytes));
		prev_shared = shares_next;
	}
	return (0);
}

/* Append every item of npg behind pg's in one block. */
static int
__bam_compact_append(DBC *dbc, PAGE *pg, PAGE *npg)
{
	DB *dbp;
	DBT data, hdr;
	DB_LSN lsn, nlsn;
	uint16_t *inp, *ninp;
	uint32_t i, len, n, psize, shift;

	dbp = dbc->dbp;
	psize = dbp->page_size;
	n = NUM_ENT(npg);
	len = psize - (uint32_t)P_HOFFSET_END(npg);
	if (COMPACT_FREE(dbp, pg) < len + 2U * n)
		return (__db_page_format_error(dbc->env, PGNO(pg)));
	if (DBC_LOGGING(dbc)) {
		memset(&hdr, 0, sizeof(hdr));
		hdr.data = npg;
		hdr.size = P_OVERHEAD(dbp) + 2U * n;
		memset(&data, 0, sizeof(data));
		data.data = (uint8_t *)npg + P_HOFFSET_END(npg);
		data.size = len;
		lsn = LSN(pg);
		nlsn = LSN(npg);
		DB_RET(__bam_merge_write(dbp, dbc->txn, &LSN(pg), 0, PGNO(pg),
		    &lsn, PGNO(npg), &nlsn, &hdr, &data, 0));
	} else
		LSN_NOT_LOGGED(LSN(pg));
	LSN(npg) = LSN(pg);
	memcpy((uint8_t *)pg + P_HOFFSET_END(pg) - len,
	    (uint8_t *)npg + P_HOFFSET_END(npg), len);
	shift = psize - (uint32_t)P_HOFFSET_END(pg);
	inp = P_INP(dbp, pg);
	ninp = P_INP(dbp, npg);
	for (i = 0; i < n; ++i)
		inp[NUM_ENT(pg) + i] = (uint16_t)(ninp[i] - shift);
	HOFFSET(pg) = (uint16_t)(P_HOFFSET_END(pg) - len);
	NUM_ENT(pg) = (uint16_t)(NUM_ENT(pg) + n);
	NUM_ENT(npg) = 0;
	HOFFSET(npg) = (uint16_t)psize;
	return (0);
}

/* The level of the tree's root. */
static int
__bam_compact_root_level(DBC *dbc, uint32_t *levelp)
{
	PAGE *h;
	db_pgno_t pgno;

	pgno = BT_CURSOR_OF(dbc)->root;
	DB_RET(__memp_page_get(MPF(dbc), &pgno, dbc->thread_info, dbc->txn,
	    0, &h));
	*levelp = h->level;
	return (__memp_fput(MPF(dbc), dbc->thread_info, h, dbc->priority));
}

static int __bam_compact_remove_next(COMPACT_STATE *, DBC *, PAGE *,
    DB_LOCK *, BT_STACK_ENTRY *, uint32_t, BT_STACK_ENTRY *, uint32_t);
static int __bam_compact_free_next(COMPACT_STATE *, DBC *, PAGE *,
    DB_LOCK *, int *);
static int __bam_compact_new_separator(DBC *, PAGE *);

/*
 * __bam_compact_merge --
 *	The cursor's stack holds the parent (at the leaf's slot) and the
 *	leaf pg, write-locked and pinned; npg, the next child of the same
 *	parent, is pinned writable under *nlockp (and its next page is
 *	write-locked).  Move what fits of npg into pg.  With st->span the
 *	stack's top is the lowest common ancestor of pg and npg instead,
 *	npg the leftmost leaf under its next entry: items move, never all
 *	of them.  *mergedp tells that
 *	something moved; *emptiedp that npg was freed and *nlockp handed to
 *	the transaction: 1 when the stack is released with it, 2 when the
 *	parent and pg stay in the stack (a parent that is not a root about
 *	to collapse, outside a merge across a parent boundary).
 */
int
__bam_compact_merge(COMPACT_STATE *st, DBC *dbc, PAGE *npg, DB_LOCK *nlockp,
    int *mergedp, int *emptiedp)
{
	BINTERNAL *bi;
	BT_CURSOR *cp;
	BT_STACK_ENTRY *csp;
	DB *dbp;
	PAGE *pg;
	db_pgno_t child, npgno, pgno;
	uint32_t base, crecs, cut, indx, nrecs, rn;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	csp = cp->csp;
	pg = csp->page;
	pgno = PGNO(pg);
	npgno = PGNO(npg);
	indx = cp->sp->indx;
	*mergedp = *emptiedp = 0;
	if (__bam_compact_key_spans(dbp, pg, npg))
		return (0);

	base = NUM_ENT(pg);
	nrecs = NUM_ENT(npg) / P_INDX_STEP(npg);
	if (NUM_ENT(npg) != 0 && (st->span == 1 || (int64_t)COMPACT_FREE(dbp,
	    pg) - (int64_t)COMPACT_USED(dbp, npg) < (int64_t)st->factor)) {
		/* Some of it. */
		cut = __bam_compact_cut(st, dbc, pg, npg);
		if (cut == 0)
			return (0);
		if (cut < NUM_ENT(npg)) {
			DB_RET(__bam_compact_move_items(dbc, pg, npg, cut));
			DB_RET(__bam_compact_cursors_merge(dbc, pgno, npgno,
			    base, cut));
			DB_RET(__bam_compact_counts(st, dbc, indx,
			    cut / P_INDX_STEP(npg)));
			*mergedp = 1;
			/* Recno parents have no separators. */
			if (TYPE(cp->sp->page) != P_IBTREE)
				return (0);
			bi = GET_BINTERNAL(dbp, cp->sp->page, indx + 1U);
			child = bi->pgno;
			crecs = bi->nrecs;
			DB_RET(__bam_compact_new_separator(dbc, npg));
			/*
			 * The new separator names npg as its child (and
			 * counts npg's records); across a parent boundary the
			 * entry leads to npg's ancestor.
			 */
			bi = GET_BINTERNAL(dbp, cp->sp->page, indx + 1U);
			if (bi->pgno == child)
				return (0);
			if (cp->flags & C_RECNUM)
				DB_RET(__bam_compact_set_nrecs(dbc,
				    cp->sp->page, indx + 1U, crecs));
			bi = GET_BINTERNAL(dbp, cp->sp->page, indx + 1U);
			return (__bam_compact_set_ref(dbc, cp->sp->page,
			    indx + 1U, (uint8_t *)&bi->pgno, bi->pgno, child));
		}
		/* Everything fits after all. */
	}

	/* All of it: npg is left empty and leaves the tree. */
	if (NUM_ENT(npg) != 0) {
		cut = NUM_ENT(npg);
		DB_RET(__bam_compact_append(dbc, pg, npg));
		DB_RET(__bam_compact_cursors_merge(dbc, pgno, npgno, base,
		    cut));
		DB_RET(__bam_compact_counts(st, dbc, indx, nrecs));
	}
	DB_RET(__bam_relink_siblings(dbc, npg, pg, PGNO_INVALID));
	*mergedp = 1;
	/* A parent that keeps two entries or more keeps its stack too. */
	if (st->span == 0 && (PGNO(cp->sp->page) != cp->root ||
	    NUM_ENT(cp->sp->page) > 2))
		return (__bam_compact_free_next(st, dbc, npg, nlockp,
		    emptiedp));
	*emptiedp = 1;
	if (st->span != 2)
		return (__bam_compact_remove_next(st, dbc, npg, nlockp, NULL, 0,
		    NULL, 0));
	rn = st->span_n;
	st->span_n = 0;
	return (__bam_compact_remove_next(st, dbc, npg, nlockp, st->span_path,
	    rn, st->span_lpath, st->span_ln));
}

/*
 * The pages freed by a removal: count them, spend the budget on a leaf,
 * and note a root that lost levels (it was at level, 0 when the top of
 * the removal was not the root; pgno the page that took its place).
 */
static int
__bam_compact_removed(COMPACT_STATE *st, DBC *dbc, const db_pgno_t *freed,
    uint32_t nfreed, int leaf, uint32_t level, db_pgno_t pgno)
{
	DB_COMPACT *c;
	uint32_t i, nlevel;

	c = st->c_data;
	for (i = 0; i < nfreed; ++i) {
		++c->pages_freed;
		if (freed[i] <= c->truncate_pgno && c->truncate_pgno != 0)
			--c->truncate_pgno;
	}
	if (leaf && c->max_pages != 0)
		--c->max_pages;
	if (level != 0)
		DB_RET(__bam_compact_root_level(dbc, &nlevel));
	if (level != 0 && nlevel < level) {
		c->levels_removed += level - nlevel;
		c->pages_freed += level - nlevel;
		if (c->max_pages != 0)
			--c->max_pages;
		if (pgno <= c->truncate_pgno && c->truncate_pgno != 0)
			--c->truncate_pgno;
	}
	return (0);
}

/*
 * Let go of the leaf pg on the stack's current entry, its lock kept in
 * *pglockp: the removal that follows may copy the page before over the
 * root.
 */
static int
__bam_compact_put_leaf(DBC *dbc, DB_LOCK *pglockp)
{
	BT_CURSOR *cp;
	PAGE *pg;
	int ret;

	cp = BT_CURSOR_OF(dbc);
	pg = cp->csp->page;
	*pglockp = cp->csp->lock;
	LOCK_INIT(cp->csp->lock);
	ret = __memp_fput(MPF(dbc), dbc->thread_info, pg, dbc->priority);
	if (cp->page == pg)
		cp->page = NULL;
	cp->csp->page = NULL;
	return (ret);
}

/*
 * The stack's top is the common ancestor of a merge across a parent
 * boundary, at the entry that leads to src_page, or to a page of the
 * path to it, whose key at sindx is to separate that subtree: src_page,
 * an internal page, is about to
 * lose its first entry (sindx 1), or its first entry's key is new
 * (sindx 0).  The ancestor's separator becomes that key as it stands (an
 * internal split moves such a key up unchanged), a big key copied to a
 * chain of its own so that no two entries share one.
 */
static int
__bam_compact_span_separator(DBC *dbc, PAGE *src_page, uint32_t sindx)
{
	BINTERNAL bi, *old, *src;
	BOVFLREF bo;
	BT_CURSOR *cp;
	DB *dbp;
	DBT big, data, hdr;
	int ret;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	src = GET_BINTERNAL(dbp, src_page, sindx);
	old = GET_BINTERNAL(dbp, cp->sp->page, cp->sp->indx);
	memset(&bi, 0, sizeof(bi));
	bi.type = B_TYPE(src->type);
	bi.pgno = old->pgno;
	bi.nrecs = old->nrecs;
	memset(&data, 0, sizeof(data));
	if (bi.type == B_OVFLREF) {
		memset(&big, 0, sizeof(big));
		big.flags = DB_DBT_MALLOC;
		DB_RET(__db_ovfl_get(dbc, &big, ((BOVFLREF *)src->data)->tlen,
		    ((BOVFLREF *)src->data)->pgno, NULL, NULL));
		memset(&bo, 0, sizeof(bo));
		bo.type = B_OVFLREF;
		bo.tlen = big.size;
		ret = __db_ovfl_put(dbc, &big, &bo.pgno);
		__os_ufree(dbc->env, big.data);
		DB_RET(ret);
		bi.len = BOVFLREF_SIZE;
		data.data = &bo;
		data.size = BOVFLREF_SIZE;
	} else {
		bi.len = src->len;
		data.data = src->data;
		data.size = src->len;
	}
	memset(&hdr, 0, sizeof(hdr));
	hdr.data = &bi;
	hdr.size = BINTERNAL_HSIZE;
	DB_RET(__memp_make_dirty(MPF(dbc), &cp->sp->page, dbc->thread_info,
	    dbc->txn, dbc->priority, 0));
	return (__bam_internal_replace(dbc, cp->sp->page, cp->sp->indx, &hdr,
	    &data));
}

/*
 * __bam_compact_remove_next --
 *	npg, the emptied next child of the stack's parent, leaves the tree:
 *	the stack becomes the parent at npg's slot and npg, the page removal
 *	deletes the slot, frees npg and collapses a root left with one child
 *	(copying the page before over it, so that page goes back first).
 *	Across a boundary of the parent the stack's top is the common
 *	ancestor, rpath[0, rn) the path below its next entry down to npg's
 *	parent and lpath[0, ln) the path kept to the page before npg: the
 *	stack becomes the ancestor at the next entry, rpath and npg, and the
 *	removal starts at the lowest page of the path that keeps entries,
 *	rewriting the ancestor's separator when that page loses its first.
 *	The pages of lpath are put back first, their locks left there.  The
 *	stack is released, the page it kept below its top (if any) put back
 *	and its lock handed to the transaction after the removal.
 */
static int
__bam_compact_remove_next(COMPACT_STATE *st, DBC *dbc, PAGE *npg,
    DB_LOCK *nlockp, BT_STACK_ENTRY *rpath, uint32_t rn,
    BT_STACK_ENTRY *lpath, uint32_t ln)
{
	BT_CURSOR *cp;
	BT_STACK_ENTRY *e, *top;
	DB_LOCK pglock;
	db_pgno_t freed[BT_NO_LEVEL + 1], pgno;
	uint32_t i, level, nfreed;
	int leaf, ret;

	cp = BT_CURSOR_OF(dbc);
	LOCK_INIT(pglock);
	/* The page that takes the root's place when it collapses. */
	pgno = ln != 0 ? PGNO(lpath[0].page) : PGNO(cp->csp->page);
	/* Only a root parent can collapse. */
	level = PGNO(cp->sp->page) == cp->root ? cp->sp->page->level : 0;
	/* The budget counts leaves merged away. */
	leaf = npg->level == LEAF_LEVEL;
	ret = cp->csp == cp->sp ? 0 : __bam_compact_put_leaf(dbc, &pglock);
	/*
	 * The path to pg keeps its locks only: a root collapse may copy its
	 * first page over the root.
	 */
	for (i = 0; i < ln; ++i) {
		if (cp->page == lpath[i].page)
			cp->page = NULL;
		DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, lpath[i].page,
		    dbc->priority));
		lpath[i].page = NULL;
	}
	if (ret == 0)
		ret = __bam_compact_stack_room(dbc, rn + 2U);
	++cp->sp->indx;
	e = cp->sp + 1;
	for (i = 0; ret == 0 && i < rn; ++i) {
		*e++ = rpath[i];
		rpath[i].page = NULL;
		LOCK_INIT(rpath[i].lock);
	}
	e->page = npg;
	e->indx = 0;
	e->lock = *nlockp;
	e->lock_mode = DB_LOCK_WRITE;
	LOCK_INIT(*nlockp);
	cp->csp = e;
	/*
	 * The removal's top is the lowest page above npg that keeps
	 * entries (the ancestor at most); the pages below it are freed.
	 */
	for (e = cp->csp; e > cp->sp + 1 && NUM_ENT(e[-1].page) == 1; --e)
		;
	top = e - 1;
	if (top != cp->sp)
		level = 0;
	for (nfreed = 0; e <= cp->csp; ++e)
		freed[nfreed++] = PGNO(e->page);
	/*
	 * The top loses its first entry: only the ancestor's separator
	 * leads to it by key (the first keys of internal pages are not
	 * compared), so that one alone is rewritten.  Recno pages have no
	 * keys.
	 */
	if (ret == 0 && top != cp->sp && TYPE(top->page) == P_IBTREE)
		ret = __bam_compact_span_separator(dbc, top->page, 1);
	if (ret == 0)
		ret = __bam_delete_pages(dbc, 0, 0);
	else
		DB_TRET(__bam_stack_release(dbc, STK_CLRDBC));
	DB_TRET(__db_pagelock_put(dbc, &pglock));
	DB_RET(ret);
	return (__bam_compact_removed(st, dbc, freed, nfreed, leaf, level,
	    pgno));
}

/*
 * __bam_compact_free_next --
 *	npg, the emptied next child of the stack's parent, leaves the tree
 *	while the parent and the leaf stay pinned and locked in the stack,
 *	so that the leaf can go on taking the parent's following children:
 *	the parent's entry for npg goes (it is not the first, so no
 *	separator above changes, and a parent other than a root left with
 *	one child keeps its place), npg is freed and its lock handed to the
 *	transaction.  *emptiedp is set to 2 once npg is let go.
 */
static int
__bam_compact_free_next(COMPACT_STATE *st, DBC *dbc, PAGE *npg,
    DB_LOCK *nlockp, int *emptiedp)
{
	BT_CURSOR *cp;
	db_pgno_t pgno;
	uint32_t indx;
	int leaf, ret;

	cp = BT_CURSOR_OF(dbc);
	pgno = PGNO(npg);
	leaf = npg->level == LEAF_LEVEL;
	indx = cp->sp->indx + 1U;
	DB_RET(__memp_make_dirty(MPF(dbc), &cp->sp->page, dbc->thread_info,
	    dbc->txn, dbc->priority, 0));
	DB_RET(__bam_item_delete(dbc, cp->sp->page, indx));
	DB_RET(__bam_cursors_shift_index(dbc, PGNO(cp->sp->page), indx, -1));
	if (cp->sp->entries != 0)
		--cp->sp->entries;
	ret = __db_page_free(dbc, npg);
	*emptiedp = 2;
	DB_TRET(__db_pagelock_put(dbc, nlockp));
	LOCK_INIT(*nlockp);
	DB_RET(ret);
	return (__bam_compact_removed(st, dbc, &pgno, 1, leaf, 0,
	    PGNO_INVALID));
}

/* -------------------------------------------------------------------------
 * Merging internal pages.
 */

/*
 * Leaf locks a merge of internal pages takes, once one entry may move,
 * before it stops taking more entries: the entries of a high level lead
 * to many leaves each, and every one of them is locked.
 */
#define	COMPACT_SUBTREE_LOCKS	1024

/*
 * __bam_compact_lock_leaves --
 *	Write-lock, without waiting, every leaf below entries [start, stop)
 *	of internal page h, counting them in *countp.  Internal pages below
 *	h are read under a read lock tried the same way, which keeps a split
 *	from changing them while they are read; it goes once they are read
 *	(their entries do not change when the subtree changes parents).  A
 *	refusal is DB_LOCK_NOTGRANTED with the page number in *refusedp.
 *	The leaf locks stay with the transaction.
 */
int
__bam_compact_lock_leaves(DBC *dbc, PAGE *h, uint32_t start, uint32_t stop,
    uint32_t *countp, db_pgno_t *refusedp)
{
	DB_LOCK lock;
	PAGE *child;
	db_pgno_t pgno;
	uint32_t i;
	int ret;

	for (i = start; i < stop; ++i) {
		pgno = __bam_compact_child(dbc->dbp, h, i);
		if ((ret = __db_pagelock_try(dbc, pgno,
		    h->level == LEAF_LEVEL + 1 ? DB_LOCK_WRITE : DB_LOCK_READ,
		    &lock)) == DB_LOCK_NOTGRANTED)
			*refusedp = pgno;
		DB_RET(ret);
		if (h->level == LEAF_LEVEL + 1) {
			++*countp;
			continue;
		}
		if ((ret = __memp_page_get(MPF(dbc), &pgno, dbc->thread_info,
		    dbc->txn, 0, &child)) == 0) {
			ret = TYPE(child) == TYPE(h) &&
			    child->level + 1U == h->level ?
			    __bam_compact_lock_leaves(dbc, child, 0,
			    NUM_ENT(child), countp, refusedp) :
			    __db_page_format_error(dbc->env, pgno);
			DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, child,
			    dbc->priority));
		}
		if (LOCK_ISSET(lock))
			DB_TRET(__lock_release(dbc->env, &lock));
		DB_RET(ret);
	}
	return (0);
}

/*
 * __bam_compact_lock_tree --
 *	Write-lock the leaves below entries [start, stop) of the page of
 *	stack entry epg, whose path goes on down to entry lowest (epg when
 *	it ends there).  A child that is the next page of the path is locked
 *	already, and so are the pages of the path below it: only the other
 *	leaves of its subtree are locked.
 */
int
__bam_compact_lock_tree(DBC *dbc, BT_STACK_ENTRY *epg,
    BT_STACK_ENTRY *lowest, uint32_t start, uint32_t stop, uint32_t *countp,
    db_pgno_t *refusedp)
{
	PAGE *h;

	h = epg->page;
	if (start == 0 && start < stop && epg < lowest &&
	    __bam_compact_child(dbc->dbp, h, 0) == PGNO(epg[1].page)) {
		if (BT_IS_INTERNAL(epg[1].page))
			DB_RET(__bam_compact_lock_tree(dbc, epg + 1, lowest, 0,
			    NUM_ENT(epg[1].page), countp, refusedp));
		start = 1;
	}
	return (start >= stop ? 0 :
	    __bam_compact_lock_leaves(dbc, h, start, stop, countp, refusedp));
}

/*
 * How many leading entries of npg, the next page at pg's level, go to the
 * end of pg, at most max: recno entries while they fit; B-tree entries
 * while they fit, the first with the ancestor's separator top[tindx] as
 * its key, as many fewer as the ancestor needs to take the separator
 * left afterwards.  That is npg's new first key when npg keeps entries;
 * when npg leaves the tree and the lowest page of the path above it
 * that keeps entries (rpath[0, n - 1)) lies below the ancestor, it is
 * that page's second key.
 */
static int
__bam_compact_level_cut(DBC *dbc, PAGE *top, uint32_t tindx, PAGE *pg,
    PAGE *npg, BT_STACK_ENTRY *rpath, uint32_t n, uint32_t max,
    uint32_t *cutp)
{
	BINTERNAL *bi;
	DB *dbp;
	uint32_t avail, cut, k, need, nent, room, s;

	dbp = dbc->dbp;
	nent = NUM_ENT(npg);
	room = COMPACT_FREE(dbp, pg);
	if (max > nent)
		max = nent;
	*cutp = 0;
	if (TYPE(pg) == P_RECNO_INTERNAL) {
		cut = room / (RINTERNAL_SIZE + 2U);
		*cutp = cut < max ? cut : max;
		return (0);
	}
	bi = GET_BINTERNAL(dbp, top, tindx);
	if (B_TYPE(bi->type) != B_ONPAGE && B_TYPE(bi->type) != B_OVFLREF)
		return (__db_page_format_error(dbc->env, PGNO(top)));
	for (cut = 0; cut < max; ++cut) {
		if (cut == 0)
			need = BINTERNAL_PSIZE(bi->len);
		else
			DB_RET(__bam_item_size(dbp, npg, cut, &need));
		if (room < need + 2U)
			break;
		room -= need + 2U;
	}
	DB_RET(__bam_item_size(dbp, top, tindx, &s));
	avail = COMPACT_FREE(dbp, top) + s + 2U;
	if (cut == nent) {
		for (k = n - 1; k > 0 && NUM_ENT(rpath[k - 1].page) == 1; --k)
			;
		if (k == 0)
			return (*cutp = cut, 0);
		DB_RET(__bam_item_size(dbp, rpath[k - 1].page, 1, &need));
		if (need + 2U <= avail)
			return (*cutp = cut, 0);
		--cut;
	}
	for (; cut != 0; --cut) {
		DB_RET(__bam_item_size(dbp, npg, cut, &need));
		if (need + 2U <= avail)
			break;
	}
	*cutp = cut;
	return (0);
}

/*
 * Move npg's first entry to the end of pg, adding its records to
 * *nrecsp: the first entry moved takes the key of the ancestor's
 * separator sep, a big key's chain gaining a reference (npg's own first
 * key, never compared, goes with its chain).
 */
static int
__bam_compact_move_entry(DBC *dbc, BINTERNAL *sep, PAGE *pg, PAGE *npg,
    uint32_t *nrecsp)
{
	BINTERNAL bi, *b;
	DB *dbp;
	DBT data, hdr;
	RINTERNAL *r;
	uint32_t s;

	dbp = dbc->dbp;
	memset(&hdr, 0, sizeof(hdr));
	memset(&data, 0, sizeof(data));
	if (TYPE(npg) == P_RECNO_INTERNAL) {
		r = GET_RINTERNAL(dbp, npg, 0);
		*nrecsp += r->nrecs;
		hdr.data = r;
		hdr.size = RINTERNAL_SIZE;
		DB_RET(__db_item_insert(dbc, pg, NUM_ENT(pg), RINTERNAL_SIZE,
		    &hdr, NULL));
		return (__db_item_delete(dbc, npg, 0, RINTERNAL_SIZE));
	}
	b = GET_BINTERNAL(dbp, npg, 0);
	*nrecsp += b->nrecs;
	if (sep == NULL) {
		DB_RET(__bam_item_size(dbp, npg, 0, &s));
		hdr.data = b;
		hdr.size = BINTERNAL_HSIZE + (B_TYPE(b->type) == B_OVFLREF ?
		    BOVFLREF_SIZE : b->len);
		DB_RET(__db_item_insert(dbc, pg, NUM_ENT(pg), s, &hdr, NULL));
		return (__db_item_delete(dbc, npg, 0, s));
	}
	if (B_TYPE(sep->type) == B_OVFLREF)
		DB_RET(__db_ovfl_ref_adjust(dbc,
		    ((BOVFLREF *)sep->data)->pgno, 1));
	memset(&bi, 0, sizeof(bi));
	bi.len = sep->len;
	bi.type = B_TYPE(sep->type);
	bi.pgno = b->pgno;
	bi.nrecs = b->nrecs;
	hdr.data = &bi;
	hdr.size = BINTERNAL_HSIZE;
	data.data = sep->data;
	data.size = sep->len;
	DB_RET(__db_item_insert(dbc, pg, NUM_ENT(pg),
	    BINTERNAL_PSIZE(sep->len), &hdr, &data));
	return (__bam_item_delete(dbc, npg, 0));
}

/*
 * After a merge of internal pages that left npg entries, npg and then pg
 * go below the truncation point when they lie above it, each with the
 * other held, while both are still write-locked: a later walk need not
 * find them again.  Their parents are the pages above them in the paths,
 * or the ancestor at the stack's top, which names pg at its entry and npg
 * at the next; the paths name the pages at their new places.
 */
static int
__bam_compact_level_move(COMPACT_STATE *st, DBC *dbc, BT_STACK_ENTRY *lpath,
    BT_STACK_ENTRY *rpath, uint32_t n)
{
	BT_STACK_ENTRY *top;
	db_pgno_t limit;
	int changed, ret;

	top = BT_CURSOR_OF(dbc)->sp;
	limit = st->c_data->truncate_pgno;
	ret = changed = 0;
	if (!st->shrink || limit == PGNO_INVALID)
		return (0);
	if (!st->no_lower && PGNO(rpath[n - 1].page) > limit) {
		if (n == 1)
			++top->indx;
		ret = __bam_compact_move_page(st, dbc, n == 1 ? top :
		    &rpath[n - 2], &rpath[n - 1].page, &rpath[n - 1].lock,
		    lpath[n - 1].page, &changed);
		if (n == 1)
			--top->indx;
		DB_RET(ret);
	}
	if (!st->no_lower && PGNO(lpath[n - 1].page) > limit)
		ret = __bam_compact_move_page(st, dbc, n == 1 ? top :
		    &lpath[n - 2], &lpath[n - 1].page, &lpath[n - 1].lock,
		    rpath[n - 1].page, &changed);
	return (ret);
}

/*
 * __bam_compact_merge_level --
 *	Merge two neighbouring internal pages of one level, pg and npg after
 *	it, whose lowest common ancestor is the top of the cursor's stack,
 *	at the entry that leads to pg.  lpath[0, n) holds the pages below
 *	the ancestor down to pg (lpath[n - 1]), each at the entry that leads
 *	down, and rpath[0, n) those below the ancestor's next entry down to
 *	npg (rpath[n - 1]), each at its first entry; rpath may go on below
 *	npg down to rpath[rn - 1] (the path the caller holds in npg's
 *	subtree).  Every page is pinned writable and write-locked, and both
 *	paths are held outside the cursor's stack, which ends at its top or
 *	at one page below it that the caller keeps.  The single parent of
 *	two siblings is the case n = 1.
 *
 *	npg's leading entries move to the end of pg while they fit, the
 *	first taking the ancestor's separator for npg as its key; record
 *	counts move along both paths.  Under a transaction the leaves below
 *	the entries that move, and below the entry after them, are first
 *	write-locked without waiting: a refusal before any entry could move
 *	returns DB_LOCK_NOTGRANTED with nothing changed and the refused page
 *	in st->refused_pgno.  When npg keeps entries its first key becomes
 *	the ancestor's separator, and npg and pg move below the truncation
 *	point when they lie above it; when it is
 *	emptied it leaves the tree with the pages above it that keep no other
 *	entry, a root left with one child collapses, and *emptiedp is set:
 *	the cursor's stack is released then, rpath[0, n) with it, and the
 *	pages of lpath are put back, their locks left in lpath for the
 *	caller to release.  Otherwise every page stays pinned in its path,
 *	which names a moved page at its new place.
 */
int
__bam_compact_merge_level(COMPACT_STATE *st, DBC *dbc, BT_STACK_ENTRY *lpath,
    BT_STACK_ENTRY *rpath, uint32_t n, uint32_t rn, int *mergedp,
    int *emptiedp)
{
	BINTERNAL *sep;
	BT_CURSOR *cp;
	BT_STACK_ENTRY *top;
	DB *dbp;
	PAGE *npg, *pg;
	uint32_t cut, i, nent, nlocks, nrecs;
	int ret;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	top = cp->sp;
	*mergedp = *emptiedp = 0;
	if (n == 0 || rn < n)
		return (EINVAL);
	pg = lpath[n - 1].page;
	npg = rpath[n - 1].page;
	if (pg == npg)
		return (0);
	if (TYPE(pg) != TYPE(npg) || !BT_IS_INTERNAL(pg) ||
	    pg->level != npg->level ||
	    top->indx + 1U >= NUM_ENT(top->page))
		return (__db_page_format_error(dbc->env, PGNO(npg)));
	nent = NUM_ENT(npg);
	DB_RET(__bam_compact_level_cut(dbc, top->page, top->indx + 1U, pg,
	    npg, rpath, n, nent, &cut));
	if (cut == 0)
		return (0);

	/*
	 * The leaves below the entries that move and below the one after
	 * them, under a transaction: as many entries move as were locked.
	 */
	if (dbc->txn != NULL) {
		nlocks = 0;
		for (i = 0, ret = 0; i <= cut && i < nent; ++i) {
			if (i > 1 && nlocks >= COMPACT_SUBTREE_LOCKS)
				break;
			if ((ret = __bam_compact_lock_tree(dbc, &rpath[n - 1],
			    &rpath[rn - 1], i, i + 1U, &nlocks,
			    &st->refused_pgno)) != 0)
				break;
		}
		if (ret != 0 && ret != DB_LOCK_NOTGRANTED)
			return (ret);
		if (i < nent && i <= cut) {
			/* Entry i's subtree is not held. */
			if (i <= 1)
				return (ret == 0 ? 0 : DB_LOCK_NOTGRANTED);
			DB_RET(__bam_compact_level_cut(dbc, top->page,
			    top->indx + 1U, pg, npg, rpath, n, i - 1U, &cut));
			if (cut == 0)
				return (0);
		}
	}

	sep = TYPE(npg) == P_IBTREE ?
	    GET_BINTERNAL(dbp, top->page, top->indx + 1U) : NULL;
	for (i = 0, nrecs = 0; i < cut; ++i)
		DB_RET(__bam_compact_move_entry(dbc, i == 0 ? sep : NULL, pg,
		    npg, &nrecs));
	*mergedp = 1;
	if ((cp->flags & C_RECNUM) && nrecs != 0) {
		DB_RET(__bam_compact_stack_room(dbc, n + 1U));
		DB_RET(__bam_compact_path_counts(dbc, lpath, n - 1,
		    (int32_t)nrecs));
		++top->indx;
		ret = __bam_compact_path_counts(dbc, rpath, n - 1,
		    -(int32_t)nrecs);
		--top->indx;
		DB_RET(ret);
	}
	if (cut == nent) {
		*emptiedp = 1;
		ret = __bam_compact_remove_next(st, dbc, npg,
		    &rpath[n - 1].lock, rpath, n - 1, lpath, n);
		rpath[n - 1].page = NULL;
		return (ret);
	}
	if (sep != NULL) {
		++top->indx;
		ret = __bam_compact_span_separator(dbc, npg, 0);
		--top->indx;
		DB_RET(ret);
	}
	return (__bam_compact_level_move(st, dbc, lpath, rpath, n));
}

/*
 * __bam_compact_merge_parents --
 *	The stack holds the grandparent (at the slot of page pg) and the
 *	internal page pg, write-locked and pinned; npg, the next child of
 *	the grandparent, is pinned writable under *nlockp.  Merge npg into
 *	pg as __bam_compact_merge_level does: *emptiedp tells that npg left
 *	the tree, the stack released and *nlockp handed on.
 */
int
__bam_compact_merge_parents(COMPACT_STATE *st, DBC *dbc, PAGE **npgp,
    DB_LOCK *nlockp, int *mergedp, int *emptiedp)
{
	BT_CURSOR *cp;
	BT_STACK_ENTRY lp, rp;
	int ret;

	cp = BT_CURSOR_OF(dbc);
	lp = *cp->csp;
	memset(&rp, 0, sizeof(rp));
	rp.page = *npgp;
	rp.lock = *nlockp;
	rp.lock_mode = DB_LOCK_WRITE;
	rp.entries = NUM_ENT(*npgp);
	cp->csp = cp->sp;
	ret = __bam_compact_merge_level(st, dbc, &lp, &rp, 1, 1, mergedp,
	    emptiedp);
	if (*emptiedp) {
		LOCK_INIT(*nlockp);
		DB_TRET(__db_pagelock_put(dbc, &lp.lock));
		return (ret);
	}
	/* Either page may have moved below the truncation point. */
	*npgp = rp.page;
	*nlockp = rp.lock;
	cp->csp = cp->sp + 1;
	*cp->csp = lp;
	return (ret);
}

/* -------------------------------------------------------------------------
 * Moving pages.
 */

/*
 * Item indx of page h refers to page opgno through the 4 bytes at field:
 * make it name npgno.
 */
int
__bam_compact_set_ref(DBC *dbc, PAGE *h, uint32_t indx, uint8_t *field,
    db_pgno_t opgno, db_pgno_t npgno)
{
	DB_LSN lsn;
	uint32_t v;

	memcpy(&v, field, 4);
	DB_ASSERT(dbc->env, v == opgno);
	if (v != opgno)
		return (__db_page_format_error(dbc->env, PGNO(h)));
	if (DBC_LOGGING(dbc)) {
		lsn = LSN(h);
		DB_RET(__bam_pgno_write(dbc->dbp, dbc->txn, &LSN(h), 0,
		    PGNO(h), &lsn, indx, opgno, npgno));
	} else
		LSN_NOT_LOGGED(LSN(h));
	v = npgno;
	memcpy(field, &v, 4);
	return (0);
}

/*
 * __bam_compact_move_page --
 *	Copy the writable page *pgp onto the lowest free page when that one
 *	lies below it.  Its neighbours (held: one the caller has pinned) are
 *	relinked, cursors on it follow it, the old page is freed and, with
 *	parent given, the parent's slot names the new page.  On return *pgp
 *	and *lockp are the page's new place and lock (unchanged when nothing
 *	moved: then st->no_lower is set).  *changedp is set once the free
 *	list changed, the page moved or not.
 */
int
__bam_compact_move_page(COMPACT_STATE *st, DBC *dbc, BT_STACK_ENTRY *parent,
    PAGE **pgp, DB_LOCK *lockp, PAGE *held, int *changedp)
{
	DB *dbp;
	DBT data, hdr;
	DB_LOCK newlock;
	DB_LSN lsn, nlsn;
	PAGE *newp, *pg;
	db_pgno_t newpgno, oldpgno;
	uint32_t psize;
	int locked, ret;

	dbp = dbc->dbp;
	pg = *pgp;
	oldpgno = PGNO(pg);
	psize = dbp->page_size;
	newp = NULL;
	/*
	 * A leaf or internal page of the main tree moves onto a page that
	 * is write-locked at once, or not at all: one another user still
	 * holds a lock on (a reader that followed an old link) would be
	 * waited for by the next search through it.
	 */
	locked = TYPE(pg) == P_LBTREE || TYPE(pg) == P_IBTREE ||
	    TYPE(pg) == P_RECNO_INTERNAL;
	DB_RET(__db_page_new(dbc, (uint32_t)TYPE(pg) | P_NO_EXTEND,
	    locked ? &newlock : NULL, &newp));
	if (!locked)
		LOCK_INIT(newlock);
	if (newp == NULL) {
		st->no_lower = 1;
		return (0);
	}
	/* Even a page given back again changed the free list. */
	*changedp = 1;
	newpgno = PGNO(newp);
	if (newpgno > oldpgno) {
		st->no_lower = 1;
		if (TYPE(newp) == P_OVERFLOW)
			OV_LEN(newp) = 0;
		if (LOCK_ISSET(newlock))
			ret = __lock_release(dbc->env, &newlock);
		else
			ret = 0;
		DB_TRET(__db_page_free(dbc, newp));
		return (ret);
	}

	if (DBC_LOGGING(dbc)) {
		memset(&hdr, 0, sizeof(hdr));
		memset(&data, 0, sizeof(data));
		hdr.data = pg;
		if (TYPE(pg) == P_OVERFLOW) {
			hdr.size = P_OVERHEAD(dbp);
			data.data = (uint8_t *)pg + P_OVERHEAD(dbp);
			data.size = OV_LEN(pg);
		} else {
			hdr.size = P_OVERHEAD(dbp) + 2U * NUM_ENT(pg);
			data.data = (uint8_t *)pg + P_HOFFSET_END(pg);
			data.size = psize - (uint32_t)P_HOFFSET_END(pg);
		}
		lsn = LSN(newp);
		nlsn = LSN(pg);
		if ((ret = __bam_merge_write(dbp, dbc->txn, &LSN(newp), 0,
		    newpgno, &lsn, oldpgno, &nlsn, &hdr, &data, 1)) != 0)
			goto err;
	} else
		LSN_NOT_LOGGED(LSN(newp));
	lsn = LSN(newp);
	memcpy(newp, pg, psize);
	PGNO(newp) = newpgno;
	LSN(newp) = lsn;

	if (TYPE(pg) == P_OVERFLOW)
		OV_LEN(pg) = 0;
	else {
		HOFFSET(pg) = (uint16_t)psize;
		NUM_ENT(pg) = 0;
	}
	LSN(pg) = lsn;
	switch (TYPE(newp)) {
	case P_LBTREE:
	case P_RECNO_LEAF:
	case P_OVERFLOW:
	case P_DUP_LEAF:
		if ((NEXT_PGNO(newp) != PGNO_INVALID ||
		    PREV_PGNO(newp) != PGNO_INVALID) &&
		    (ret = __bam_relink_siblings(dbc, pg, held, newpgno)) != 0)
			goto err;
		break;
	default:
		break;
	}
	if ((TYPE(newp) == P_LBTREE || TYPE(newp) == P_DUP_LEAF) &&
	    (ret = __bam_cursors_reverse_split(dbc, oldpgno, newpgno)) != 0)
		goto err;
	if (BT_CURSOR_OF(dbc)->page == pg)
		BT_CURSOR_OF(dbc)->page = NULL;
	ret = __db_page_free(dbc, pg);
	*pgp = newp;
	if (ret != 0)
		goto out;
	if (parent != NULL) {
		if ((ret = __memp_make_dirty(MPF(dbc), &parent->page,
		    dbc->thread_info, dbc->txn, dbc->priority, 0)) != 0)
			goto out;
		if ((ret = __bam_compact_set_ref(dbc, parent->page,
		    parent->indx, __bam_compact_child_ref(dbp, parent->page,
		    parent->indx), oldpgno, newpgno)) != 0)
			goto out;
	}
	/* The page's lock is the new page's now. */
	if (lockp != NULL) {
		DB_TRET(__db_pagelock_put(dbc, lockp));
		*lockp = newlock;
		LOCK_INIT(newlock);
	}
out:	if (LOCK_ISSET(newlock))
		DB_TRET(__db_pagelock_put(dbc, &newlock));
	return (ret);

err:	(void)__db_page_free(dbc, newp);
	if (LOCK_ISSET(newlock))
		(void)__lock_release(dbc->env, &newlock);
	return (ret);
}
