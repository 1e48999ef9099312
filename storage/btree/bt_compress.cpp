/*
 * btree/bt_compress.cpp --
 *	The run format of a prefix-compressed B-tree and its default pair
 *	encoding.  A run is one leaf item of the raw tree: its key is the
 *	run's first key, its data the first data item length-prefixed (a
 *	compressed integer, then the bytes) followed by the other pairs,
 *	each encoded relative to the pair before it by the compress
 *	function.
 *
 *	Default encoding of one pair:
 *	  new key:	P S L (compressed integers), the S key bytes after the
 *			P bytes shared with the previous key, the L data bytes
 *	  same key:	0xFC, Q T (compressed integers), the T data bytes
 *			after the Q bytes shared with the previous data
 *	No compressed integer starts with 0xFC, so the first byte tells the
 *	two forms apart.
 */
#include "kdb_int.h"

#define	CMP_REPEAT_MARKER	0xFC

/* The number of leading bytes a and b share. */
static uint32_t
__bam_common_prefix(const DBT *a, const DBT *b)
{
	const uint8_t *p, *q;
	uint32_t i, n;

	n = a->size < b->size ? a->size : b->size;
	p = (const uint8_t *)a->data;
	q = (const uint8_t *)b->data;
	for (i = 0; i < n && p[i] == q[i]; ++i)
		;
	return (i);
}

int
__bam_prefix_compress(DB *dbp, const DBT *prevkey, const DBT *prevdata,
    const DBT *key, const DBT *data, DBT *dest)
{
	uint8_t *p;
	uint32_t pfx, q, s, size, t;

	(void)dbp;
	pfx = __bam_common_prefix(prevkey, key);
	s = key->size - pfx;
	if (pfx == prevkey->size && s == 0) {
		q = __bam_common_prefix(prevdata, data);
		t = data->size - q;
		size = 1 + (uint32_t)__db_compress_count_int(q) +
		    (uint32_t)__db_compress_count_int(t) + t;
		dest->size = size;
		if (size > dest->ulen)
			return (DB_BUFFER_SMALL);
		p = (uint8_t *)dest->data;
		*p++ = CMP_REPEAT_MARKER;
		p += __db_compress_int(p, q);
		p += __db_compress_int(p, t);
		if (t != 0)
			memcpy(p, (const uint8_t *)data->data + q, t);
		return (0);
	}
	size = (uint32_t)__db_compress_count_int(pfx) +
	    (uint32_t)__db_compress_count_int(s) +
	    (uint32_t)__db_compress_count_int(data->size) + s + data->size;
	dest->size = size;
	if (size > dest->ulen)
		return (DB_BUFFER_SMALL);
	p = (uint8_t *)dest->data;
	p += __db_compress_int(p, pfx);
	p += __db_compress_int(p, s);
	p += __db_compress_int(p, data->size);
	if (s != 0)
		memcpy(p, (const uint8_t *)key->data + pfx, s);
	p += s;
	if (data->size != 0)
		memcpy(p, data->data, data->size);
	return (0);
}

/*
 * Read one compressed integer of the len bytes at p + *usedp into *vp;
 * EINVAL when it does not start one or does not lie within them.
 */
static int
__bam_cint_read(const uint8_t *p, uint32_t len, uint32_t *usedp,
    uint32_t *vp)
{
	uint32_t n;

	if (*usedp >= len)
		return (EINVAL);
	n = (uint32_t)__db_decompress_count_int(p + *usedp);
	if (n > 5 || n > len - *usedp)
		return (EINVAL);
	(void)__db_decompress_int32(p + *usedp, vp);
	*usedp += n;
	return (0);
}

int
__bam_prefix_decompress(DB *dbp, const DBT *prevkey, const DBT *prevdata,
    DBT *compressed, DBT *destkey, DBT *destdata)
{
	const uint8_t *p;
	uint32_t len, pfx, q, s, t, used;

	(void)dbp;
	p = (const uint8_t *)compressed->data;
	len = compressed->size;
	used = 0;
	if (len == 0)
		return (EINVAL);
	if (p[0] == CMP_REPEAT_MARKER) {
		used = 1;
		DB_RET(__bam_cint_read(p, len, &used, &q));
		DB_RET(__bam_cint_read(p, len, &used, &t));
		if (q > prevdata->size || t > len - used ||
		    (uint64_t)q + t > UINT32_MAX)
			return (EINVAL);
		destkey->size = prevkey->size;
		destdata->size = q + t;
		if (destkey->size > destkey->ulen ||
		    destdata->size > destdata->ulen)
			return (DB_BUFFER_SMALL);
		if (prevkey->size != 0)
			memcpy(destkey->data, prevkey->data, prevkey->size);
		if (q != 0)
			memcpy(destdata->data, prevdata->data, q);
		if (t != 0)
			memcpy((uint8_t *)destdata->data + q, p + used, t);
		used += t;
	} else {
		DB_RET(__bam_cint_read(p, len, &used, &pfx));
		DB_RET(__bam_cint_read(p, len, &used, &s));
		DB_RET(__bam_cint_read(p, len, &used, &t));
		if (pfx > prevkey->size || s > len - used ||
		    t > len - used - s || (uint64_t)pfx + s > UINT32_MAX)
			return (EINVAL);
		destkey->size = pfx + s;
		destdata->size = t;
		if (destkey->size > destkey->ulen ||
		    destdata->size > destdata->ulen)
			return (DB_BUFFER_SMALL);
		if (pfx != 0)
			memcpy(destkey->data, prevkey->data, pfx);
		if (s != 0)
			memcpy((uint8_t *)destkey->data + pfx, p + used, s);
		used += s;
		if (t != 0)
			memcpy(destdata->data, p + used, t);
		used += t;
	}
	compressed->size = used;
	return (0);
}

/*
 * __bam_compressed_item --
 *	The data item at the head of length-prefixed bytes: EINVAL when the
 *	leading length is no valid integer or announces more bytes than
 *	there are.  *headp receives the length of the integer.
 */
int
__bam_compressed_item(const DBT *buf, DBT *item, uint32_t *headp)
{
	uint32_t head, len;

	if (buf->size == 0)
		return (EINVAL);
	head = (uint32_t)__db_decompress_count_int((const uint8_t *)buf->data);
	if (head > 5 || head > buf->size)
		return (EINVAL);
	(void)__db_decompress_int32((const uint8_t *)buf->data, &len);
	if (len > buf->size - head)
		return (EINVAL);
	memset(item, 0, sizeof(*item));
	item->data = (uint8_t *)buf->data + head;
	item->size = len;
	if (headp != NULL)
		*headp = head;
	return (0);
}

/*
 * __bam_compressed_dup_compare --
 *	The raw tree's order of two runs of one key: the application's
 *	duplicate comparison of their first data items.  Bytes that do not
 *	form a length-prefixed item sort by their raw bytes, so that a
 *	damaged run never makes the comparison read past its end.
 */
int
__bam_compressed_dup_compare(DB *dbp, const DBT *a, const DBT *b)
{
	BTREE *t;
	DBT ia, ib;
	int (*cmp)(DB *, const DBT *, const DBT *);

	t = (BTREE *)dbp->bt_internal;
	cmp = t->bt_compress_dup != NULL ?
	    t->bt_compress_dup : __bam_compare_default;
	if (__bam_compressed_item(a, &ia, NULL) != 0 ||
	    __bam_compressed_item(b, &ib, NULL) != 0)
		return (__bam_compare_default(dbp, a, b));
	return (cmp(dbp, &ia, &ib));
}

int
__bam_compressed_copy_dbt(DB *dbp, DBT *dest, const void *bytes,
    uint32_t len)
{
	DB_ASSERT(dbp->env, F_ISSET(dest, DB_DBT_USERMEM));
	if (dest->ulen < len) {
		DB_RET(__os_realloc(dbp->env, len, &dest->data));
		dest->ulen = len;
	}
	dest->size = len;
	if (len != 0)
		memcpy(dest->data, bytes, len);
	return (0);
}

int
__bam_compressed_length_prefix(DB *dbp, const DBT *data, DBT *dest)
{
	uint32_t head, need;

	DB_ASSERT(dbp->env, F_ISSET(dest, DB_DBT_USERMEM));
	head = (uint32_t)__db_compress_count_int(data->size);
	need = head + data->size;
	if (dest->ulen < need) {
		DB_RET(__os_realloc(dbp->env, need, &dest->data));
		dest->ulen = need;
	}
	(void)__db_compress_int((uint8_t *)dest->data, data->size);
	if (data->size != 0)
		memcpy((uint8_t *)dest->data + head, data->data, data->size);
	dest->size = need;
	return (0);
}
