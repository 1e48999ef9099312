/*
 * btree/bt_item.h --
 *	The bounded locator of a B-tree item, shared by the comparisons
 *	(bt_compare.cpp) and the cursor's unlatched copies (bt_cursor.cpp).
 */
#ifndef KDB_BTREE_BT_ITEM_H
#define KDB_BTREE_BT_ITEM_H

/*
 * The item whose head lies at offset off of a page of psize bytes
 * (overhead the start of its index array), an internal page's item when
 * internal is set, else a leaf's: *typep its type byte, *datap and *lenp
 * the key or data bytes of an on-page item, or the reference of an
 * overflow or duplicate item.  Each field is read once and checked
 * against the page size before use, so a page that changes meanwhile
 * (no latch covers it) can give wrong bytes but never bytes outside it.
 * 0 when the item does not lie inside the page; an odd offset is never
 * an item (item heads hold 16-bit lengths).
 */
static inline int
__bam_item_at(const PAGE *pg, uint32_t off, int internal, uint32_t overhead,
    uint32_t psize, uint32_t *typep, const uint8_t **datap, uint32_t *lenp)
{
	const BINTERNAL *bi;
	const BLEAF *bl;
	uint32_t hsize, len, type;

	if (off < overhead || off % 2 != 0 || off + BLEAF_HSIZE > psize)
		return (0);
	if (internal) {
		bi = (const BINTERNAL *)((const uint8_t *)pg + off);
		hsize = BINTERNAL_HSIZE;
		type = bi->type;
		len = B_TYPE(type) == B_OVERFLOW ? BOVFLREF_SIZE : bi->len;
		*datap = bi->data;
	} else {
		bl = (const BLEAF *)((const uint8_t *)pg + off);
		type = bl->type;
		if (B_TYPE(type) == B_ONPAGE) {
			hsize = BLEAF_HSIZE;
			len = bl->len;
			*datap = bl->data;
		} else {
			hsize = 0;
			len = BOVFLREF_SIZE;
			*datap = (const uint8_t *)bl;
		}
	}
	if ((uint64_t)off + hsize + len > psize)
		return (0);
	*typep = type;
	*lenp = len;
	return (1);
}

#endif
