/*
 * db/page/db_item.cpp --
 *	Items on pages: insert and delete, logged (an addrem record first,
 *	so that recovery can redo and undo the change) and unlogged.  The
 *	page is dirty in the buffer pool and the caller has sized the item.
 *
 *	The counts come from callers, and through recovery from records: an
 *	item that does not fit, an index past the entries, or an item whose
 *	bytes do not lie inside the page's data area is the page-format
 *	error, and the page is left as it was.
 */
#include "kdb_int.h"

/* Log the change when the cursor logs, else mark the page not-logged. */
static int
__db_item_log(DBC *dbc, PAGE *pagep, uint32_t op, uint32_t indx,
    uint32_t nbytes, const DBT *hdr, const DBT *data)
{
	if (!DBC_LOGGING(dbc)) {
		LSN_NOT_LOGGED(LSN(pagep));
		return (0);
	}
	return (__db_addrem_write(dbc->dbp, dbc->txn, &LSN(pagep), 0, op,
	    PGNO(pagep), indx, nbytes, hdr, data, &LSN(pagep)));
}

/*
 * __db_item_place --
 *	Place nbytes at the bottom of the data area: the header (a B_ONPAGE
 *	leaf header when none is given) and the data after it, and an index
 *	entry at indx.  The caller has checked the room (__db_item_room).
 */
static inline void
__db_item_place(DB *dbp, PAGE *pagep, uint32_t indx, uint32_t nbytes,
    const DBT *hdr, const DBT *data)
{
	uint8_t bl[BLEAF_HSIZE];
	uint16_t *inp, len;
	uint32_t hsize, dsize;
	const void *hbytes;

	hsize = hdr == NULL ? BLEAF_HSIZE : hdr->size;
	dsize = data == NULL ? 0 : data->size;
	if (hdr == NULL) {
		len = (uint16_t)dsize;
		memcpy(bl, &len, 2);
		bl[2] = B_ONPAGE;
		hbytes = bl;
	} else
		hbytes = hdr->data;

	inp = P_INP(dbp, pagep);
	if (indx < NUM_ENT(pagep))
		memmove(&inp[indx + 1], &inp[indx],
		    (NUM_ENT(pagep) - indx) * sizeof(uint16_t));
	HOFFSET(pagep) = (uint16_t)(HOFFSET(pagep) - nbytes);
	inp[indx] = HOFFSET(pagep);
	++NUM_ENT(pagep);
	if (hsize != 0)
		memcpy((uint8_t *)pagep + HOFFSET(pagep), hbytes, hsize);
	if (dsize != 0)
		memcpy((uint8_t *)pagep + HOFFSET(pagep) + hsize, data->data,
		    dsize);
}

/*
 * An item of nbytes (holding hdr, or a leaf header, and data) fits at
 * indx, with its 2-byte index entry.
 */
static int
__db_item_room(DB *dbp, PAGE *pagep, uint32_t indx, uint32_t nbytes,
    const DBT *hdr, const DBT *data)
{
	uint64_t need;

	need = (uint64_t)(hdr == NULL ? BLEAF_HSIZE : hdr->size) +
	    (data == NULL ? 0 : data->size);
	if ((int64_t)nbytes + 2 > (int64_t)P_FREESPACE(dbp, pagep) ||
	    indx > NUM_ENT(pagep) || need > nbytes ||
	    P_HOFFSET_END(pagep) > (int32_t)dbp->page_size) {
		__db_errx(dbp->env, "assert failure: %s/%d: \"%s\"",
		    __FILE__, __LINE__, "nbytes <= P_FREESPACE(dbp, pagep)");
		return (__db_page_format_error(dbp->env, PGNO(pagep)));
	}
	return (0);
}

int
__db_item_insert(DBC *dbc, PAGE *pagep, uint32_t indx, uint32_t nbytes,
    const DBT *hdr, const DBT *data)
{
	/* Refuse before logging what could not be applied. */
	DB_RET(__db_item_room(dbc->dbp, pagep, indx, nbytes, hdr, data));
	DB_RET(__db_item_log(dbc, pagep, DB_ITEM_ADD, indx, nbytes,
	    hdr, data));
	/* Logging leaves the page as it was: the room is still there. */
	__db_item_place(dbc->dbp, pagep, indx, nbytes, hdr, data);
	return (0);
}

/*
 * __db_item_insert_unlogged --
 *	Place nbytes at the bottom of the data area: the header (a B_ONPAGE
 *	leaf header when none is given) and the data after it, and an index
 *	entry at indx.
 */
int
__db_item_insert_unlogged(DBC *dbc, PAGE *pagep, uint32_t indx,
    uint32_t nbytes, const DBT *hdr, const DBT *data)
{
	DB_RET(__db_item_room(dbc->dbp, pagep, indx, nbytes, hdr, data));
	__db_item_place(dbc->dbp, pagep, indx, nbytes, hdr, data);
	return (0);
}

/* The item at indx: nbytes of it must lie inside the data area. */
static int
__db_item_check(DB *dbp, PAGE *pagep, uint32_t indx, uint32_t nbytes)
{
	uint16_t off;

	if (indx >= NUM_ENT(pagep) ||
	    P_HOFFSET_END(pagep) > (int32_t)dbp->page_size ||
	    P_FREESPACE(dbp, pagep) < 0)
		return (__db_page_format_error(dbp->env, PGNO(pagep)));
	off = P_INP(dbp, pagep)[indx];
	if (off < HOFFSET(pagep) || (uint64_t)off + nbytes > dbp->page_size)
		return (__db_page_format_error(dbp->env, PGNO(pagep)));
	return (0);
}

int
__db_item_delete(DBC *dbc, PAGE *pagep, uint32_t indx, uint32_t nbytes)
{
	DB *dbp;
	DBT hdr;

	dbp = dbc->dbp;
	DB_RET(__db_item_check(dbp, pagep, indx, nbytes));
	memset(&hdr, 0, sizeof(hdr));
	hdr.data = (uint8_t *)pagep + P_INP(dbp, pagep)[indx];
	hdr.size = nbytes;
	DB_RET(__db_item_log(dbc, pagep, DB_ITEM_REMOVE, indx, nbytes,
	    &hdr, NULL));
	return (__db_item_delete_unlogged(dbc, pagep, indx, nbytes));
}

/*
 * __db_item_delete_unlogged --
 *	Remove the item at indx, closing the gap in the data area: the bytes
 *	below it move up by nbytes and the offsets that pointed below it grow
 *	by as much.
 */
int
__db_item_delete_unlogged(DBC *dbc, PAGE *pagep, uint32_t indx,
    uint32_t nbytes)
{
	DB *dbp;
	uint16_t *inp, off;
	uint8_t *from;
	uint32_t cnt, i;

	dbp = dbc->dbp;
	if (NUM_ENT(pagep) == 1 && indx == 0) {
		NUM_ENT(pagep) = 0;
		HOFFSET(pagep) = (uint16_t)dbp->page_size;
		return (0);
	}
	DB_RET(__db_item_check(dbp, pagep, indx, nbytes));
	inp = P_INP(dbp, pagep);
	off = inp[indx];
	from = (uint8_t *)pagep + HOFFSET(pagep);
	memmove(from + nbytes, from, off - HOFFSET(pagep));
	HOFFSET(pagep) = (uint16_t)(HOFFSET(pagep) + nbytes);
	cnt = NUM_ENT(pagep);
	for (i = 0; i < cnt; ++i)
		if (inp[i] < off)
			inp[i] = (uint16_t)(inp[i] + nbytes);
	--NUM_ENT(pagep);
	if (indx != NUM_ENT(pagep))
		memmove(&inp[indx], &inp[indx + 1],
		    (NUM_ENT(pagep) - indx) * sizeof(uint16_t));
	return (0);
}
