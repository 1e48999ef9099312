/*
 * btree/bt_item.h --
 *	The bounds of a B-tree item on its page, shared by the comparisons
 *	(bt_compare.cpp) and the cursor's unlatched copies (bt_cursor.cpp).
 *	Callers read each field of the item once and check it with these
 *	before use, so a page that changes meanwhile (no latch covers it)
 *	can give wrong bytes but never bytes outside it.  The location of an
 *	item and the default comparison of a key with it live here too,
 *	inline: the unlatched searches (bt_search_opt.cpp) make one per step of
 *	each page's binary search.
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

/* Prefixes this long or longer are compared by memcmp. */
#define	BAM_BYTES_INLINE	32

/* The eight (or four) bytes at p as a big-endian number. */
static inline uint64_t
__bam_bytes_be64(const uint8_t *p)
{
	uint64_t x;

	memcpy(&x, p, sizeof(x));
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
	x = __builtin_bswap64(x);
#endif
	return (x);
}

static inline uint64_t
__bam_bytes_be32(const uint8_t *p)
{
	uint32_t x;

	memcpy(&x, p, sizeof(x));
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
	x = __builtin_bswap32(x);
#endif
	return (x);
}

/*
 * The byte order of two strings, the shorter of equal prefixes first;
 * callers use the sign only (the bytes compare unsigned, as memcmp's).
 * A search compares its key once per step of each page: a short common
 * prefix is compared here, without a call and without a loop over its
 * last bytes.  Eight bytes at a time are read as big-endian words; the
 * last word is the eight bytes that end the prefix, overlapping bytes
 * already found equal, so the order is that of the first byte that
 * differs.  A prefix under eight bytes compares its first and last four
 * bytes (4 to 7) or its first, middle and last byte (1 to 3) as one
 * number, the same way.  No byte past either prefix is read.
 */
static inline int
__bam_bytes_compare(const void *a, uint32_t alen, const void *b,
    uint32_t blen)
{
	const uint8_t *p, *q;
	uint64_t x, y;
	uint32_t len;
	int cmp;

	len = alen > blen ? blen : alen;
	if (len >= BAM_BYTES_INLINE) {
		if ((cmp = memcmp(a, b, len)) != 0)
			return (cmp);
		return ((int)alen - (int)blen);
	}
	p = (const uint8_t *)a;
	q = (const uint8_t *)b;
	if (len >= 8) {
		for (; len > 8; len -= 8, p += 8, q += 8) {
			memcpy(&x, p, sizeof(x));
			memcpy(&y, q, sizeof(y));
			if (x != y) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
				x = __builtin_bswap64(x);
				y = __builtin_bswap64(y);
#endif
				return (x < y ? -1 : 1);
			}
		}
		x = __bam_bytes_be64(p + len - 8);
		y = __bam_bytes_be64(q + len - 8);
	} else if (len >= 4) {
		x = __bam_bytes_be32(p) << 32 | __bam_bytes_be32(p + len - 4);
		y = __bam_bytes_be32(q) << 32 | __bam_bytes_be32(q + len - 4);
	} else if (len > 0) {
		x = (uint64_t)p[0] << 16 | (uint64_t)p[len >> 1] << 8 | p[len - 1];
		y = (uint64_t)q[0] << 16 | (uint64_t)q[len >> 1] << 8 | q[len - 1];
	} else
		x = y = 0;
	if (x != y)
		return (x < y ? -1 : 1);
	return ((int)alen - (int)blen);
}

/*
 * A key that a search compares with the items of its pages, with its
 * first eight bytes (when it has eight) read once as a big-endian number
 * instead of at every compare.
 */
typedef struct {
	const uint8_t *data;
	uint32_t size;
	uint64_t head;		/* Its first eight bytes, size >= 8. */
} BAM_SEARCH_KEY;

static inline void
__bam_search_key_init(BAM_SEARCH_KEY *sk, const DBT *key)
{
	sk->data = (const uint8_t *)key->data;
	sk->size = key->size;
	sk->head = key->size >= 8 ? __bam_bytes_be64(sk->data) : 0;
}

/*
 * The order of the key sk against the blen bytes at b, with the sign of
 * __bam_bytes_compare: a key and an item of eight bytes or more compare
 * their first words before any other byte.
 */
static inline int
__bam_search_key_compare(const BAM_SEARCH_KEY *sk, const uint8_t *b,
    uint32_t blen)
{
	uint64_t y;

	if (sk->size >= 8 && blen >= 8) {
		y = __bam_bytes_be64(b);
		if (sk->head != y)
			return (sk->head < y ? -1 : 1);
		return (__bam_bytes_compare(sk->data + 8, sk->size - 8, b + 8,
		    blen - 8));
	}
	return (__bam_bytes_compare(sk->data, sk->size, b, blen));
}

/* The first n bytes of a big-endian word, n below 8. */
static const uint64_t __bam_prefix_mask[8] = {
	0, 0xff00000000000000ULL, 0xffff000000000000ULL,
	0xffffff0000000000ULL, 0xffffffff00000000ULL, 0xffffffffff000000ULL,
	0xffffffffffff0000ULL, 0xffffffffffffff00ULL
};

/*
 * The same for a key of eight bytes or more and an item shorter than
 * eight (blen below 8) whose page holds eight bytes from b: the eight
 * bytes are read as one word and its bytes past the item cleared.  The
 * key's first word sorts below that word only where its first blen bytes
 * sort below the item; where they are equal the key, the longer, sorts
 * after it.  Never 0.
 */
static inline int
__bam_search_key_short(const BAM_SEARCH_KEY *sk, const uint8_t *b,
    uint32_t blen)
{
	return (sk->head < (__bam_bytes_be64(b) & __bam_prefix_mask[blen]) ?
	    -1 : 1);
}

/*
 * __bam_item_locate --
 *	The bytes of the item at indx of a B-tree page: *typep its type
 *	byte, *datap and *lenp the key or data bytes of an on-page item, or
 *	the reference of an overflow or duplicate item.  Each field is read
 *	once and checked against the page size before use, so a page that
 *	changes meanwhile can give wrong bytes but never bytes outside it.
 *	0 when the item does not lie inside the page or is misaligned.
 */
static inline int
__bam_item_locate(DB *dbp, PAGE *pg, uint32_t indx, uint32_t *typep,
    const uint8_t **datap, uint32_t *lenp)
{
	const uint8_t *head;
	db_indx_t ilen;
	uint32_t hsize, len, nent, off, psize;

	psize = dbp->page_size;
	nent = NUM_ENT(pg);
	if (indx >= nent || P_OVERHEAD(dbp) +
	    (uint64_t)(indx + 1) * sizeof(db_indx_t) > psize)
		return (0);
	off = P_INP(dbp, pg)[indx];
	if ((head = __bam_item_head(pg, off, P_OVERHEAD(dbp), psize)) == NULL)
		return (0);
	/*
	 * The head is read by bytes: a damaged offset may be even but not
	 * aligned as the head's wider fields are.
	 */
	if (TYPE(pg) == P_IBTREE) {
		hsize = BINTERNAL_HSIZE;
		*typep = head[offsetof(BINTERNAL, type)];
		if (B_TYPE(*typep) == B_OVFLREF)
			len = BOVFLREF_SIZE;
		else {
			memcpy(&ilen, head + offsetof(BINTERNAL, len),
			    sizeof(ilen));
			len = ilen;
		}
		*datap = head + offsetof(BINTERNAL, data);
	} else {
		*typep = head[offsetof(BLEAF, type)];
		if (B_TYPE(*typep) == B_ONPAGE) {
			hsize = BLEAF_HSIZE;
			memcpy(&ilen, head + offsetof(BLEAF, len),
			    sizeof(ilen));
			len = ilen;
			*datap = head + offsetof(BLEAF, data);
		} else {
			hsize = 0;
			len = BOVFLREF_SIZE;
			*datap = head;
		}
	}
	if (!__bam_item_fits(off, hsize, len, psize))
		return (0);
	*lenp = len;
	return (1);
}

/*
 * __bam_item_unlatched --
 *	The on-page item at indx of a page no latch covers, when it lies
 *	inside the page: 1 with its bytes, else 0.
 */
static inline int
__bam_item_unlatched(DB *dbp, PAGE *pg, uint32_t indx, uint32_t *typep,
    const uint8_t **datap, uint32_t *lenp)
{
	return (__bam_item_locate(dbp, pg, indx, typep, datap, lenp));
}

#endif
