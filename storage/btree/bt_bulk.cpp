/*
 * btree/bt_bulk.cpp --
 *	Bulk get of B-tree and recno cursors: DB_MULTIPLE and DB_MULTIPLE_KEY
 *	fill the caller's buffer with item bytes growing upward from its
 *	start and a table of 32-bit entries growing downward from its end.
 *	A leaf page's whole item area is copied once, the first time one of
 *	its items is stored, and every item of the page is described by an
 *	offset into that block; overflow items are copied one by one.
 *
 *	Phases of the bulk get (__bamc_bulk_get):
 *	  start		the call's flags taken apart, the buffer empty
 *	  first page	the cursor's page read if need be, and warmed
 *	  page		one page's records stored: the per-record loop
 *	  next page	across keys, the walk goes on with the next page
 *	  key small	a key that did not fit: step back, or ask for more
 *	  back up	a record that did not fit: step back over it
 *	  check result	nothing stored, or DB->get's all or nothing
 *	  finish	the cursor placed for the next get, the table ended
 */
#include "kdb_int.h"
#include "db/cursor/db_bulk.h"

int
__bam_bulk_ovfl_copy(DBC *dbc, uint32_t len, db_pgno_t pgno, uint8_t *dest)
{
	DBT dbt;
	void *bp;
	uint32_t bpsz;

	memset(&dbt, 0, sizeof(dbt));
	dbt.flags = DB_DBT_USERMEM;
	dbt.ulen = len;
	dbt.data = dest;
	bp = dest;
	bpsz = len;
	return (__db_ovfl_get(dbc, &dbt, len, pgno, &bp, &bpsz));
}

/*
 * Copy the item area of pg into the buffer unless done already; 0, or
 * DB_BUFFER_SMALL with *needp the block's size.
 */
static int
__bulk_page_block(DBC *dbc, PAGE *pg, DB_BULK_FILL *bf, uint32_t *blkp,
    int *copiedp, uint32_t *needp)
{
	uint32_t hoff, len;

	if (*copiedp)
		return (0);
	hoff = (uint32_t)P_HOFFSET_END(pg);
	len = dbc->dbp->page_size - hoff;
	if (len > bf->space) {
		*needp = len;
		return (DB_BUFFER_SMALL);
	}
	memcpy(bf->np, (uint8_t *)pg + hoff, len);
	/* Offsets into the block are page offsets less hoff. */
	*blkp = (uint32_t)(bf->np - bf->dbuf) - hoff;
	bf->np += len;
	bf->space -= len;
	*copiedp = 1;
	return (0);
}

/* __bulk_item for an overflow item bk: copied on its own. */
static int __attribute__((noinline))
__bulk_ovfl_item(DBC *dbc, BLEAF *bk, DB_BULK_FILL *bf, uint32_t *offp,
    uint32_t *lenp, uint32_t *needp)
{
	BOVFLREF *bo;

	bo = (BOVFLREF *)bk;
	if (bo->tlen > bf->space) {
		*needp = bo->tlen;
		return (DB_BUFFER_SMALL);
	}
	DB_RET(__bam_bulk_ovfl_copy(dbc, bo->tlen, bo->pgno, bf->np));
	*offp = (uint32_t)(bf->np - bf->dbuf);
	*lenp = bo->tlen;
	bf->np += bo->tlen;
	bf->space -= bo->tlen;
	return (0);
}

/*
 * Store the item at indx of pg, inp its index array (on the page or an
 * overflow reference): its offset and length out; 0, DB_BUFFER_SMALL with
 * *needp, or an error.  *blkp is where the page's block lies, less the
 * page offset of its start.  Inline: a bulk get stores every key and
 * data item through it.
 */
static inline __attribute__((always_inline)) int
__bulk_item(DBC *dbc, PAGE *pg, const db_indx_t *inp, uint32_t indx,
    DB_BULK_FILL *bf, uint32_t *blkp, int *copiedp, uint32_t *offp,
    uint32_t *lenp, uint32_t *needp)
{
	BLEAF *bk;

	bk = (BLEAF *)((uint8_t *)pg + inp[indx]);
	if (B_TYPE(bk->type) == B_OVFLREF)
		return (__bulk_ovfl_item(dbc, bk, bf, offp, lenp, needp));
	if (!*copiedp)
		DB_RET(__bulk_page_block(dbc, pg, bf, blkp, copiedp, needp));
	*offp = inp[indx] + *blkp + BLEAF_HSIZE;
	*lenp = bk->len;
	return (0);
}

/* Round n up to a multiple of 1024. */
static uint32_t
__bulk_round(uint32_t n)
{
	return ((n + 1023U) & ~1023U);
}

/*
 * __bam_bulk_fill --
 *	Stores the items of the off-page duplicate tree below the cursor's
 *	current item, through the cursor's stacked duplicate cursor (made
 *	and put on the first item when there is none).  With keyoff every
 *	record but the first repeats the key entries the caller wrote.
 */
int
__bam_bulk_fill(DBC *dbc, db_pgno_t pgno, uint8_t *dbuf, uint32_t *keyoff,
    uint32_t **offpp, uint8_t **dpp, uint32_t *spacep, int no_dup)
{
	BT_CURSOR *cp, *ocp;
	DB_BULK_FILL bf;
	DBC *opd;
	DBT k, d;
	PAGE *pg;
	uint32_t blk, blen, dlen, doff, indx, need, space_in;
	int copied, stop, stored, ret, t_ret;

	cp = BT_CURSOR_OF(dbc);
	ret = 0;
	indx = 0;
	if ((opd = cp->opd) == NULL) {
		DB_RET(__dbc_open_offpage_dup(dbc, pgno, NULL, &opd));
		cp->opd = opd;
		memset(&k, 0, sizeof(k));
		memset(&d, 0, sizeof(d));
		if ((ret = opd->am_get(opd, &k, &d, DB_FIRST, NULL)) != 0)
			goto close;
	}
	ocp = BT_CURSOR_OF(opd);
	bf.dbuf = dbuf;
	bf.np = *dpp;
	bf.tp = (uint8_t *)*offpp;
	bf.space = space_in = *spacep;
	stored = stop = 0;

	while (!stop && (ret = __bamc_step_next(opd, 0, 0)) == 0) {
		pg = ocp->page;
		copied = 0;
		blk = 0;
		for (indx = ocp->indx; indx < NUM_ENT(pg); ++indx) {
			if (__bamc_is_deleted(opd, pg, indx))
				continue;
			need = keyoff != NULL && stored ? 16U : 8U;
			if (bf.space < need) {
				ret = DB_BUFFER_SMALL;
				if (!stored) {
					blen = copied ? 0 : opd->dbp->page_size -
					    (uint32_t)P_HOFFSET_END(pg);
					bf.space = space_in +
					    (need - bf.space) + blen;
				}
				stop = 1;
				break;
			}
			bf.space -= need;
			ret = __bulk_item(opd, pg, P_INP(opd->dbp, pg), indx,
			    &bf, &blk, &copied, &doff, &dlen, &need);
			if (ret == DB_BUFFER_SMALL) {
				bf.space += need;
				stop = 1;
				break;
			}
			if (ret != 0)
				return (ret);
			if (keyoff != NULL && stored) {
				__db_bulk_entry(&bf, keyoff[0]);
				__db_bulk_entry(&bf, keyoff[-1]);
			}
			__db_bulk_entry(&bf, doff);
			__db_bulk_entry(&bf, dlen);
			stored = 1;
			if (no_dup) {
				stop = 1;
				break;
			}
		}
		if (!no_dup)
			ocp->indx = (db_indx_t)indx;
	}
	*offpp = (uint32_t *)bf.tp;
	*dpp = bf.np;
	*spacep = bf.space;

	if (ret == DB_BUFFER_SMALL) {
		/* Rest on the last item stored. */
		if (ocp->indx > 0)
			--ocp->indx;
		else if ((t_ret = __bamc_step_prev(opd)) == DB_NOTFOUND)
			goto close;
		else if (t_ret != 0)
			ret = t_ret;
		return (ret);
	}
	if (ret == DB_NOTFOUND && keyoff == NULL && ocp->indx > 0)
		--ocp->indx;
	/* A first-of-each-key walk is done with the tree as well. */
	if (ret != DB_NOTFOUND && !no_dup && indx != 0)
		return (ret);

close:	if (ret == DB_NOTFOUND)
		ret = 0;
	cp->opd = NULL;
	DB_TRET(__dbc_release(opd));
	return (ret);
}

/*
 * What one bulk get decides and holds, handed from phase to phase: the
 * parts of the call's flags, the buffer being filled (tstart its first
 * table entry), the page and index the walk stands at, the key the walk
 * is in (key_cur, its item's page offset) and where the current key was
 * stored (koff, klen), and the size to ask for when the buffer is too
 * small (dup_small when a duplicate tree filled it).
 */
typedef struct __bam_bulk_get {
	DBC *dbc;
	BT_CURSOR *cp;
	DBT *data;
	DB_BULK_FILL bf;
	PAGE *pg;
	uint8_t *tstart;
	uint32_t indx, key_cur, klen, koff, size, step;
	bool across, is_key, is_recno, no_dup, recno_key;
	int dup_small;
} BAM_BULK_GET;

/* How the walk of a page ended: at its end, or with the buffer full. */
enum {
	BULK_PAGE_END,		/* Every item of the page walked. */
	BULK_KEY_SMALL,		/* A new key did not fit. */
	BULK_BACK_UP,		/* A record did not fit: step back. */
	BULK_DUPS_PART		/* A duplicate tree stored part. */
};

/* The call's flags taken apart; the buffer empty. */
static inline void
__bamc_bulk_start(BAM_BULK_GET *g, DBC *dbc, DBT *data, uint32_t flags)
{
	uint32_t op;

	g->dbc = dbc;
	g->cp = BT_CURSOR_OF(dbc);
	g->data = data;
	op = flags & DB_OPFLAGS_MASK;
	g->is_recno = dbc->dbtype == DB_RECNO;
	g->is_key = !g->is_recno && (flags & DB_MULTIPLE_KEY) != 0;
	g->recno_key = g->is_recno && (flags & DB_MULTIPLE_KEY) != 0;
	g->across = (g->is_key || g->is_recno) && op != DB_NEXT_DUP;
	g->no_dup = op == DB_NEXT_NODUP;
	g->step = g->is_recno ? 1U : 2U;
	__db_bulk_init(&g->bf, data);
	g->tstart = g->bf.tp;
	g->pg = NULL;
	g->indx = 0;
	g->key_cur = UINT32_MAX;
	g->size = 0;
	g->koff = g->klen = 0;
	g->dup_small = 0;
}

/*
 * The cursor's page, read if it holds none.  The first page is warmed
 * here; each next one was warmed while the page before it was read
 * (__bam_scan_prefetch).
 */
static inline int
__bamc_bulk_first_page(BAM_BULK_GET *g)
{
	DBC *dbc;

	dbc = g->dbc;
	if (g->cp->page == NULL)
		DB_RET(__bamc_acquire(dbc, g->cp->pgno,
		    (dbc->flags & DBC_RMW) ? DB_LOCK_WRITE : DB_LOCK_READ));
	if (g->across)
		__bam_page_prefetch(dbc->dbp, g->cp->page);
	return (0);
}

/*
 * Store the records of the cursor's page from the cursor's index on: to
 * the page's end, or within one key's duplicates, until the buffer is
 * full; *endp says which.  The flags are read into locals once (bool,
 * so that the per-record loop tests each with one instruction).
 */
static inline int
__bamc_bulk_page(BAM_BULK_GET *g, int *endp)
{
	BT_CURSOR *cp;
	DBC *dbc;
	DB_BULK_FILL *bf;
	PAGE *pg;
	db_indx_t *inp;
	uint32_t blk, dlen, doff, indx, key_cur, need, nent, step, third;
	uint32_t *keyp, *tdup, *tp32;
	bool across, is_key, is_recno, no_dup, recno_key;
	int copied, ret;

	dbc = g->dbc;
	cp = g->cp;
	bf = &g->bf;
	across = g->across;
	is_key = g->is_key;
	is_recno = g->is_recno;
	no_dup = g->no_dup;
	recno_key = g->recno_key;
	step = g->step;

	pg = g->pg = cp->page;
	indx = cp->indx;
	nent = NUM_ENT(pg);
	inp = P_INP(dbc->dbp, pg);
	/* The positions at which the next page is warmed, step by step. */
	third = across ? (nent / 3) & ~1U : UINT32_MAX;
	copied = 0;
	blk = 0;
	key_cur = is_key || indx >= nent ? UINT32_MAX : inp[indx];
	*endp = BULK_PAGE_END;

	for (; indx < nent; indx += step) {
		if (!across && inp[indx] != key_cur)
			break;
		if (across && (indx == 0 || indx == third ||
		    indx == 2 * third))
			__bam_scan_prefetch(dbc, NEXT_PGNO(pg), indx, nent);
		if (__bamc_is_deleted(dbc, pg, indx)) {
			if (!is_recno)
				continue;
			++cp->recno;
			if (recno_key)
				continue;
			if (bf->space < 8) {
				g->size = 8;
				*endp = BULK_BACK_UP;
				break;
			}
			bf->space -= 8;
			__db_bulk_entry(bf, 0);
			__db_bulk_entry(bf, 0);
			continue;
		}
		if (is_key && inp[indx] != key_cur) {
			ret = __bulk_item(dbc, pg, inp, indx, bf, &blk,
			    &copied, &g->koff, &g->klen, &need);
			if (ret == DB_BUFFER_SMALL) {
				g->size = need;
				*endp = BULK_KEY_SMALL;
				break;
			}
			if (ret != 0)
				return (ret);
			key_cur = inp[indx];
		}
		need = is_key ? 16U : recno_key ? 12U : 8U;
		if (bf->space < need) {
			g->size = need;
			*endp = BULK_BACK_UP;
			break;
		}
		bf->space -= need;
		if (B_TYPE(((BLEAF *)((uint8_t *)pg +
		    inp[indx + step - 1]))->type) == B_DUPREF) {
			keyp = NULL;
			if (is_key) {
				keyp = (uint32_t *)bf->tp;
				__db_bulk_entry(bf, g->koff);
				__db_bulk_entry(bf, g->klen);
			}
			tdup = (uint32_t *)bf->tp;
			tp32 = tdup;
			ret = __bam_bulk_fill(dbc,
			    ((BOVFLREF *)GET_BLEAF(dbc->dbp, pg,
			    indx + 1))->pgno, bf->dbuf, keyp, &tp32, &bf->np,
			    &bf->space, no_dup);
			bf->tp = (uint8_t *)tp32;
			if (ret == DB_BUFFER_SMALL) {
				g->size = bf->space;
				bf->space = 0;
				g->dup_small = 1;
				if (tp32 == tdup) {
					if (is_key)
						bf->tp += 8;
					*endp = BULK_BACK_UP;
				} else
					*endp = BULK_DUPS_PART;
				break;
			}
			if (ret != 0)
				return (ret);
			goto next_slot;
		}
		ret = __bulk_item(dbc, pg, inp, indx + step - 1, bf, &blk,
		    &copied, &doff, &dlen, &need);
		if (ret == DB_BUFFER_SMALL) {
			g->size = need;
			*endp = BULK_BACK_UP;
			break;
		}
		if (ret != 0)
			return (ret);
		if (is_key) {
			__db_bulk_entry(bf, g->koff);
			__db_bulk_entry(bf, g->klen);
		} else if (recno_key)
			__db_bulk_entry(bf, cp->recno);
		__db_bulk_entry(bf, doff);
		__db_bulk_entry(bf, dlen);
next_slot:	if (is_recno)
			++cp->recno;
		else if (no_dup)
			while (indx + step < NUM_ENT(pg) &&
			    inp[indx + step] == inp[indx])
				indx += step;
	}
	g->indx = indx;
	g->key_cur = key_cur;
	return (0);
}

/*
 * A page walked to its end while walking across keys: the walk goes on
 * with the next page (*morep set); at the end of the tree the cursor
 * stays where the step left it.
 */
static inline int
__bamc_bulk_next_page(BAM_BULK_GET *g, int *morep)
{
	int ret;

	*morep = 0;
	if (!g->across || g->indx < NUM_ENT(g->pg))
		return (0);
	g->cp->indx = (db_indx_t)g->indx;
	if ((ret = __bamc_step_next(g->dbc, 0, 1)) == 0) {
		*morep = 1;
		return (0);
	}
	if (ret != DB_NOTFOUND)
		return (ret);
	g->pg = g->cp->page;
	g->indx = g->cp->indx;
	return (0);
}

/*
 * A key that did not fit: with nothing stored the caller is asked for a
 * buffer of its size and a page; otherwise the walk steps back to the
 * last record stored.
 */
static inline int
__bamc_bulk_key_small(BAM_BULK_GET *g)
{
	if (g->bf.tp == g->tstart) {
		g->data->size = __bulk_round(g->size + g->dbc->dbp->page_size);
		return (DB_BUFFER_SMALL);
	}
	if (g->indx < 2) {
		g->cp->indx = (db_indx_t)g->indx;
		DB_RET(__bamc_prev_into_dups(g->dbc));
		g->pg = g->cp->page;
		g->indx = g->cp->indx;
	} else
		g->indx -= 2;
	return (0);
}

/* A record that did not fit: the walk steps back to the one before it. */
static inline int
__bamc_bulk_back_up(BAM_BULK_GET *g)
{
	int ret;

	if (g->indx < g->step) {
		g->cp->indx = (db_indx_t)g->indx;
		if ((ret = __bamc_prev_into_dups(g->dbc)) != 0 &&
		    ret != DB_NOTFOUND)
			return (ret);
		g->pg = g->cp->page;
		g->indx = g->cp->indx;
	} else
		g->indx -= g->step;
	if (g->is_recno)
		--g->cp->recno;
	return (0);
}

/*
 * A full buffer with nothing stored, or under DB->get, which wants all
 * or nothing, is DB_BUFFER_SMALL with the size to ask for.
 */
static inline int
__bamc_bulk_check_result(BAM_BULK_GET *g)
{
	uint32_t need;

	if (g->bf.tp == g->tstart ||
	    (g->is_key && g->bf.tp == g->tstart - 4) ||
	    (g->dbc->flags & DBC_FOR_DB_GET)) {
		/*
		 * A duplicate tree that filled the buffer after part of it
		 * was stored tells nothing of the rest: ask for twice the
		 * buffer, so that retries grow it geometrically.
		 */
		need = g->size + g->data->ulen - g->bf.space;
		if (g->dup_small && g->bf.tp != g->tstart)
			need += g->data->ulen;
		g->data->size = __bulk_round(need);
		return (DB_BUFFER_SMALL);
	}
	return (0);
}

/*
 * The cursor left on the last record stored, or on the next one where
 * the next get starts; the table ended.  A transient cursor's key whose
 * duplicate set did not all fit is DB_BUFFER_SMALL.
 */
static inline int
__bamc_bulk_finish(BAM_BULK_GET *g)
{
	DBC *dbc;
	PAGE *pg;
	db_indx_t *inp;
	uint32_t indx;

	dbc = g->dbc;
	pg = g->pg;
	indx = g->indx;
	inp = P_INP(dbc->dbp, pg);
	if (indx < NUM_ENT(pg) && (dbc->flags & DBC_TRANSIENT) &&
	    inp[indx] == g->key_cur && !g->across) {
		g->data->size = g->data->ulen - g->bf.space + g->size;
		return (DB_BUFFER_SMALL);
	}
	if (g->dup_small || g->across ||
	    (indx < NUM_ENT(pg) && inp[indx] == g->key_cur))
		g->cp->indx = (db_indx_t)indx;
	else
		g->cp->indx = (db_indx_t)(indx - g->step);
	__db_bulk_entry(&g->bf, g->recno_key ? 0U : UINT32_MAX);
	return (0);
}

int
__bamc_bulk_get(DBC *dbc, DBT *data, uint32_t flags)
{
	BAM_BULK_GET g;
	int end, more;

	__bamc_bulk_start(&g, dbc, data, flags);
	DB_RET(__bamc_bulk_first_page(&g));
	do {
		DB_RET(__bamc_bulk_page(&g, &end));
		more = 0;
		if (end == BULK_PAGE_END)
			DB_RET(__bamc_bulk_next_page(&g, &more));
	} while (more);
	if (end == BULK_KEY_SMALL)
		DB_RET(__bamc_bulk_key_small(&g));
	if (end == BULK_BACK_UP)
		DB_RET(__bamc_bulk_back_up(&g));
	if (end == BULK_BACK_UP || end == BULK_DUPS_PART)
		DB_RET(__bamc_bulk_check_result(&g));
	return (__bamc_bulk_finish(&g));
}
