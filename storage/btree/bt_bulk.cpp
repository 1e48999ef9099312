/*
 * btree/bt_bulk.cpp --
 *	Bulk get of B-tree and recno cursors: DB_MULTIPLE and DB_MULTIPLE_KEY
 *	fill the caller's buffer with item bytes growing upward from its
 *	start and a table of 32-bit entries growing downward from its end.
 *	A leaf page's whole item area is copied once, the first time one of
 *	its items is stored, and every item of the page is described by an
 *	offset into that block; overflow items are copied one by one.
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

int
__bamc_bulk_get(DBC *dbc, DBT *data, uint32_t flags)
{
	BT_CURSOR *cp;
	DB_BULK_FILL bf;
	PAGE *pg;
	db_indx_t *inp;
	uint8_t *tstart;
	uint32_t blk, dlen, doff, indx, key_cur, klen, koff, need, nent, op;
	uint32_t size, step, third, *keyp, *tdup, *tp32;
	int dup_small, across, copied, is_key, is_recno, no_dup, recno_key, ret;

	cp = BT_CURSOR_OF(dbc);
	op = flags & DB_OPFLAGS_MASK;
	is_recno = dbc->dbtype == DB_RECNO;
	is_key = !is_recno && (flags & DB_MULTIPLE_KEY) != 0;
	recno_key = is_recno && (flags & DB_MULTIPLE_KEY) != 0;
	across = (is_key || is_recno) && op != DB_NEXT_DUP;
	no_dup = op == DB_NEXT_NODUP;
	step = is_recno ? 1U : 2U;

	bf.dbuf = (uint8_t *)data->data;
	bf.np = bf.dbuf;
	bf.tp = bf.dbuf + data->ulen - sizeof(uint32_t);
	bf.space = data->ulen - (uint32_t)sizeof(uint32_t);
	tstart = bf.tp;
	size = 0;
	koff = klen = 0;
	dup_small = ret = 0;

	if (cp->page == NULL)
		DB_RET(__bamc_acquire(dbc, cp->pgno,
		    (dbc->flags & DBC_RMW) ? DB_LOCK_WRITE : DB_LOCK_READ));

	/*
	 * The first page is warmed here; each next one was warmed while the
	 * page before it was read (__bam_scan_prefetch).
	 */
	if (across)
		__bam_page_prefetch(dbc->dbp, cp->page);
next_page:
	pg = cp->page;
	indx = cp->indx;
	nent = NUM_ENT(pg);
	inp = P_INP(dbc->dbp, pg);
	/* The positions at which the next page is warmed, step by step. */
	third = across ? (nent / 3) & ~1U : UINT32_MAX;
	copied = 0;
	blk = 0;
	key_cur = is_key || indx >= nent ? UINT32_MAX : inp[indx];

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
			if (bf.space < 8) {
				size = 8;
				goto back_up;
			}
			bf.space -= 8;
			__db_bulk_entry(&bf, 0);
			__db_bulk_entry(&bf, 0);
			continue;
		}
		if (is_key && inp[indx] != key_cur) {
			ret = __bulk_item(dbc, pg, inp, indx, &bf, &blk,
			    &copied, &koff, &klen, &need);
			if (ret == DB_BUFFER_SMALL) {
				size = need;
				goto key_small;
			}
			if (ret != 0)
				return (ret);
			key_cur = inp[indx];
		}
		need = is_key ? 16U : recno_key ? 12U : 8U;
		if (bf.space < need) {
			size = need;
			goto back_up;
		}
		bf.space -= need;
		if (B_TYPE(((BLEAF *)((uint8_t *)pg +
		    inp[indx + step - 1]))->type) == B_DUPREF) {
			keyp = NULL;
			if (is_key) {
				keyp = (uint32_t *)bf.tp;
				__db_bulk_entry(&bf, koff);
				__db_bulk_entry(&bf, klen);
			}
			tdup = (uint32_t *)bf.tp;
			tp32 = tdup;
			ret = __bam_bulk_fill(dbc,
			    ((BOVFLREF *)GET_BLEAF(dbc->dbp, pg,
			    indx + 1))->pgno, bf.dbuf, keyp, &tp32, &bf.np,
			    &bf.space, no_dup);
			bf.tp = (uint8_t *)tp32;
			if (ret == DB_BUFFER_SMALL) {
				size = bf.space;
				bf.space = 0;
				dup_small = 1;
				if (tp32 == tdup) {
					if (is_key)
						bf.tp += 8;
					goto back_up;
				}
				goto check_result;
			}
			if (ret != 0)
				return (ret);
			goto next_slot;
		}
		ret = __bulk_item(dbc, pg, inp, indx + step - 1, &bf, &blk,
		    &copied, &doff, &dlen, &need);
		if (ret == DB_BUFFER_SMALL) {
			size = need;
			goto back_up;
		}
		if (ret != 0)
			return (ret);
		if (is_key) {
			__db_bulk_entry(&bf, koff);
			__db_bulk_entry(&bf, klen);
		} else if (recno_key)
			__db_bulk_entry(&bf, cp->recno);
		__db_bulk_entry(&bf, doff);
		__db_bulk_entry(&bf, dlen);
next_slot:	if (is_recno)
			++cp->recno;
		else if (no_dup)
			while (indx + step < NUM_ENT(pg) &&
			    inp[indx + step] == inp[indx])
				indx += step;
	}

	/* The page is done: walking across keys goes on with the next. */
	if (across && indx >= NUM_ENT(pg)) {
		cp->indx = (db_indx_t)indx;
		if ((ret = __bamc_step_next(dbc, 0, 1)) == 0)
			goto next_page;
		if (ret != DB_NOTFOUND)
			return (ret);
		ret = 0;
		pg = cp->page;
		indx = cp->indx;
	}
	goto finish;

key_small:
	if (bf.tp == tstart) {
		data->size = __bulk_round(size + dbc->dbp->page_size);
		return (DB_BUFFER_SMALL);
	}
	if (indx < 2) {
		cp->indx = (db_indx_t)indx;
		DB_RET(__bamc_prev_into_dups(dbc));
		pg = cp->page;
		indx = cp->indx;
	} else
		indx -= 2;
	goto finish;

back_up:
	if (indx < step) {
		cp->indx = (db_indx_t)indx;
		if ((ret = __bamc_prev_into_dups(dbc)) != 0 &&
		    ret != DB_NOTFOUND)
			return (ret);
		ret = 0;
		pg = cp->page;
		indx = cp->indx;
	} else
		indx -= step;
	if (is_recno)
		--cp->recno;
check_result:
	/* Nothing stored, or DB->get, which wants all or nothing. */
	if (bf.tp == tstart || (is_key && bf.tp == tstart - 4) ||
	    (dbc->flags & DBC_FOR_DB_GET)) {
		/*
		 * A duplicate tree that filled the buffer after part of it
		 * was stored tells nothing of the rest: ask for twice the
		 * buffer, so that retries grow it geometrically.
		 */
		need = size + data->ulen - bf.space;
		if (dup_small && bf.tp != tstart)
			need += data->ulen;
		data->size = __bulk_round(need);
		return (DB_BUFFER_SMALL);
	}

finish:
	inp = P_INP(dbc->dbp, pg);
	if (indx < NUM_ENT(pg) && (dbc->flags & DBC_TRANSIENT) &&
	    inp[indx] == key_cur && !across) {
		/* The key's duplicate set did not all fit. */
		data->size = data->ulen - bf.space + size;
		return (DB_BUFFER_SMALL);
	}
	if (dup_small || across ||
	    (indx < NUM_ENT(pg) && inp[indx] == key_cur))
		cp->indx = (db_indx_t)indx;
	else
		cp->indx = (db_indx_t)(indx - step);
	__db_bulk_entry(&bf, recno_key ? 0U : UINT32_MAX);
	return (0);
}
