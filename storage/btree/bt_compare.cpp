/*
 * btree/bt_compare.cpp --
 *	The two comparison primitives every search rests on: the default key
 *	comparison and shortest-separator length, and the comparison of a
 *	search key with the item at a page slot (on the page, or through
 *	its overflow chain).  Items are read from pages that came from the
 *	file: an item that does not lie inside its page is the page-format
 *	error.
 */
#include "kdb_int.h"
#include "btree/bt_item.h"

int
__bam_compare_default(DB *dbp, const DBT *a, const DBT *b)
{
	(void)dbp;
	return (__bam_bytes_compare(a->data, a->size, b->data, b->size));
}

size_t
__bam_prefix_default(DB *dbp, const DBT *a, const DBT *b)
{
	const uint8_t *p1, *p2;
	size_t cnt, len;

	(void)dbp;
	cnt = 1;
	len = a->size > b->size ? b->size : a->size;
	for (p1 = (const uint8_t *)a->data, p2 = (const uint8_t *)b->data;
	    len-- > 0; ++p1, ++p2, ++cnt)
		if (*p1 != *p2)
			return (cnt);
	/* a is a prefix of b, b is shorter, or they are equal. */
	if (a->size < b->size)
		return (a->size + 1);
	if (b->size < a->size)
		return (b->size + 1);
	return (b->size);
}

/* The same, an item outside its page being the page-format error. */
static int
__bam_item_bytes(DB *dbp, PAGE *pg, uint32_t indx, uint32_t *typep,
    const uint8_t **datap, uint32_t *lenp)
{
	if (!__bam_item_locate(dbp, pg, indx, typep, datap, lenp))
		return (__db_page_format_error(dbp->env, PGNO(pg)));
	return (0);
}

int
__bam_compare_item(DBC *dbc, const DBT *key, PAGE *pg, uint32_t indx,
    int (*func)(DB *, const DBT *, const DBT *), int *cmpp)
{
	BOVFLREF bo;
	DB *dbp;
	DBT item;
	const uint8_t *data;
	uint32_t len, type;

	dbp = dbc->dbp;
	data = NULL;
	len = type = 0;
	switch (TYPE(pg)) {
	case P_IBTREE:
		/* Slot 0 of an internal page sorts lowest: never read. */
		if (indx == 0) {
			*cmpp = 1;
			return (0);
		}
		break;
	case P_LBTREE:
	case P_RECNO_LEAF:
	case P_DUP_LEAF:
		break;
	default:
		return (__db_page_format_error(dbc->env, PGNO(pg)));
	}
	DB_RET(__bam_item_bytes(dbp, pg, indx, &type, &data, &len));
	if (B_TYPE(type) == B_OVFLREF) {
		memcpy(&bo, data, sizeof(bo));
		return (__db_ovfl_compare(dbc, key, bo.pgno, bo.tlen,
		    func == __bam_compare_default ? NULL : func, cmpp));
	}
	if (B_TYPE(type) != B_ONPAGE)
		return (__db_page_format_error(dbc->env, PGNO(pg)));
	if (func == __bam_compare_default) {
		/* The default order, without a DBT or an indirect call. */
		*cmpp = __bam_bytes_compare(key->data, key->size, data, len);
		return (0);
	}
	memset(&item, 0, sizeof(item));
	item.data = (void *)data;
	item.size = len;
	*cmpp = func(dbp, key, &item);
	return (0);
}
