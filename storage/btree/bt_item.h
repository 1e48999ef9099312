/*
 * btree/bt_item.h --
 *	The bounds of a B-tree item on its page, shared by the comparisons
 *	(bt_compare.cpp) and the cursor's unlatched copies (bt_cursor.cpp).
 *	Callers read each field of the item once and check it with these
 *	before use, so a page that changes meanwhile (no latch covers it)
 *	can give wrong bytes but never bytes outside it.
 */
#ifndef KDB_BTREE_BT_ITEM_H
#define KDB_BTREE_BT_ITEM_H

/*
 * The head of the item at offset off of a page of psize bytes (overhead
 * the start of its index array), or NULL when it does not lie inside the
 * page.  An odd offset is never an item (item heads hold 16-bit lengths).
 */
static inline const uint8_t *
__bam_item_head(const PAGE *pg, uint32_t off, uint32_t overhead,
    uint32_t psize)
{
	if (off < overhead || off % 2 != 0 || off + BLEAF_HSIZE > psize)
		return (NULL);
	return ((const uint8_t *)pg + off);
}

/*
 * Whether hsize bytes of head and len of bytes at off fit the page: off
 * below a page size of at most 64 KB and 16-bit lengths cannot overflow
 * the sum.
 */
static inline int
__bam_item_fits(uint32_t off, uint32_t hsize, uint32_t len, uint32_t psize)
{
	return (off + hsize + len <= psize);
}

#endif
