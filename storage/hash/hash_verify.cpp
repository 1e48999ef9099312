/*
 * hash/hash_verify.cpp --
 *	DB->verify of hash databases: the meta page, each bucket page and
 *	its items in the page pass; the bucket map (every bucket's chain,
 *	the pages allocated above max_bucket, the keys' hash values) in the
 *	structure pass; and the salvage of bucket pages.  The driver and the
 *	shared checks are verify/db_vrfy*.cpp.
 *
 *	Pages are the verifier's private host-order copies; every offset
 *	read from one is checked against the page before it is used, and
 *	every chain walk is bounded by the page set (a page met twice ends
 *	it) or by the file's page count.
 */
#include "kdb_int.h"
#include "db/page/db_page.h"
#include "db/page/db_meta.h"
#include "verify/db_vrfy.h"

/* The hash function the checks use: the handle's, else the default. */
static ham_hash_fn
__ham_vrfy_hash_fn(DB *dbp)
{
	HASH_SETTINGS *hp;

	hp = HASH_OF(dbp);
	return (hp != NULL && hp->h_hash != NULL ? hp->h_hash : __ham_func5);
}

/* The first page of bucket b, or PGNO_INVALID when it cannot exist. */
static uint32_t
__ham_vrfy_bucket_page(const HASH_METAPAGE *m, uint32_t b)
{
	uint32_t i;

	if (b == UINT32_MAX || (i = __db_ceil_log2(b + 1)) >= NCACHED)
		return (PGNO_INVALID);
	return (b + m->spares[i]);
}

/*
 * __ham_vrfy_span --
 *	The offset and length of item i of a bucket page: the item runs to
 *	the start of item i - 1, or the page end for item 0.  Nonzero when
 *	the entry or the item does not lie on the page after the entries.
 */
static int
__ham_vrfy_span(DB *dbp, VRFY_STATE *vdp, const PAGE *h, uint32_t i,
    uint32_t *offp, uint32_t *lenp)
{
	const uint8_t *pg;
	uint32_t end, entries_end, off;
	uint16_t o16;

	pg = (const uint8_t *)h;
	entries_end = P_OVERHEAD(dbp) + 2 * (uint32_t)NUM_ENT(h);
	if (i >= NUM_ENT(h) || entries_end > vdp->pgsize)
		return (1);
	if (i == 0)
		end = vdp->pgsize;
	else {
		memcpy(&o16, pg + P_OVERHEAD(dbp) + 2 * (i - 1), 2);
		end = o16;
	}
	memcpy(&o16, pg + P_OVERHEAD(dbp) + 2 * i, 2);
	off = o16;
	if (off < entries_end || off >= end || end > vdp->pgsize)
		return (1);
	*offp = off;
	*lenp = end - off;
	return (0);
}

/*
 * __ham_vrfy_key --
 *	The bytes of key i: an on-page key in place, an off-page key read
 *	along its overflow chain into buf.  DB_VERIFY_BAD when it cannot be
 *	read.
 */
static int
__ham_vrfy_key(DB *dbp, VRFY_STATE *vdp, const PAGE *h, uint32_t i,
    std::vector<uint8_t> &buf, DBT *key)
{
	const uint8_t *item;
	uint32_t len, off, pgno, tlen;

	memset(key, 0, sizeof(*key));
	if (__ham_vrfy_span(dbp, vdp, h, i, &off, &len) != 0 || len == 0)
		return (DB_VERIFY_BAD);
	item = (const uint8_t *)h + off;
	switch (HPAGE_PTYPE(item)) {
	case H_ONPAGE:
		key->data = (void *)(item + 1);
		key->size = len - 1;
		return (0);
	case H_OFFPAGE:
		if (len < HOFFPAGE_SIZE)
			return (DB_VERIFY_BAD);
		memcpy(&pgno, item + 4, 4);
		memcpy(&tlen, item + 8, 4);
		if (__db_vrfy_overflow_read(dbp, vdp, pgno, tlen, buf) != 0)
			return (DB_VERIFY_BAD);
		key->data = buf.data();
		key->size = (uint32_t)buf.size();
		return (0);
	default:
		return (DB_VERIFY_BAD);
	}
}

/* -------------------------------------------------------------------------
 * The page pass.
 */
int
__ham_vrfy_metapage(DB *dbp, VRFY_STATE *vdp, const PAGE *h, uint32_t pgno,
    uint32_t flags)
{
	ENV *env;
	HASH_METAPAGE m;
	VRFY_PIREF pip;
	uint32_t b, i, p, pwr;
	int isbad, ret;

	env = dbp->env;
	isbad = 0;
	ret = 0;
	memcpy(&m, h, sizeof(m));
	DB_RET(pip.get(vdp, pgno));
	if (!(pip->flags & PI_PARTLY_CHECKED)) {
		if ((ret = __db_vrfy_meta(dbp, vdp, &m.dbmeta, pgno, flags)) ==
		    DB_VERIFY_BAD)
			isbad = 1;
		else if (ret != 0)
			goto done;
	}
	pip->flags &= ~PI_PARTLY_CHECKED;
	ret = 0;
	/* Salvage never hashes a key: a custom function does not matter. */
	if (!(flags & (DB_NOORDERCHK | DB_SALVAGE)) &&
	    __ham_charkey(dbp, __ham_vrfy_hash_fn(dbp)) != m.h_charkey) {
		EPRINT(flags, (env,
    "Page %lu: database has custom hash function; reverify with DB_NOORDERCHK set",
		    (unsigned long)pgno));
		isbad = 1;
		goto done;
	}
	if (m.max_bucket > vdp->last_pgno) {
		EPRINT(flags, (env,
		    "Page %lu: Impossible max_bucket %lu on meta page",
		    (unsigned long)pgno, (unsigned long)m.max_bucket));
		isbad = 1;
		goto done;
	}
	pwr = m.max_bucket == 0 ? 1 : 1U << __db_ceil_log2(m.max_bucket + 1);
	if (m.high_mask != pwr - 1) {
		EPRINT(flags, (env,
		    "Page %lu: incorrect high_mask %lu, should be %lu",
		    (unsigned long)pgno, (unsigned long)m.high_mask,
		    (unsigned long)(pwr - 1)));
		isbad = 1;
	}
	pwr >>= 1;
	if (m.low_mask != pwr - 1) {
		EPRINT(flags, (env,
		    "Page %lu: incorrect low_mask %lu, should be %lu",
		    (unsigned long)pgno, (unsigned long)m.low_mask,
		    (unsigned long)(uint32_t)(pwr - 1)));
		isbad = 1;
	}
	pip->h_ffactor = m.ffactor;
	if (m.nelem > 0x80000000) {
		EPRINT(flags, (env, "Page %lu: suspiciously high nelem of %lu",
		    (unsigned long)pgno, (unsigned long)m.nelem));
		isbad = 1;
		pip->h_nelem = 0;
	} else
		pip->h_nelem = m.nelem;
	if (m.dbmeta.flags & HASH_META_DUP)
		pip->flags |= PI_DUPS_SEEN;
	if (m.dbmeta.flags & HASH_META_DUPSORT)
		pip->flags |= PI_DUPSORT_SET;
	for (i = 0; i < NCACHED && m.spares[i] != 0; ++i) {
		b = (1U << i) - 1;
		p = b + m.spares[i];
		if (p > vdp->last_pgno || p < b) {
			EPRINT(flags, (env,
			    "Page %lu: spares array entry %d is invalid",
			    (unsigned long)pgno, (int)i));
			isbad = 1;
		}
	}
done:	if (flags & DB_SALVAGE) {
		DB_TRET(__db_salvage_mark_written(vdp, pgno));
	}
	if (ret != 0)
		return (ret);
	return (isbad ? DB_VERIFY_BAD : 0);
}

/* On-page duplicates out of the duplicate comparison's order. */
static int
__ham_dupset_out_of_order(DB *dbp, const uint8_t *set, uint32_t len)
{
	DBT cur, prev;
	int (*cmp)(DB *, const DBT *, const DBT *);
	uint32_t o;
	uint16_t dlen;
	int first;

	cmp = dbp->dup_compare != NULL ? dbp->dup_compare :
	    __bam_compare_default;
	memset(&prev, 0, sizeof(prev));
	memset(&cur, 0, sizeof(cur));
	for (o = 0, first = 1; o + 2 <= len; o += (uint32_t)dlen + 4) {
		memcpy(&dlen, set + o, 2);
		if (o + 2 + dlen > len)
			break;
		cur.data = (void *)(set + o + 2);
		cur.size = dlen;
		if (!first && cmp(dbp, &prev, &cur) > 0)
			return (1);
		first = 0;
		prev = cur;
	}
	return (0);
}

static int
__ham_vrfy_page_item(DB *dbp, VRFY_STATE *vdp, uint32_t pgno, const PAGE *h,
    uint32_t i, uint32_t flags)
{
	ENV *env;
	VRFY_CHILDINFO child;
	VRFY_PIREF pip;
	const uint8_t *item;
	uint32_t len, off, o, ref, tlen;
	uint16_t dlen, dlen2;

	env = dbp->env;
	DB_RET(pip.get(vdp, pgno));
	if (__ham_vrfy_span(dbp, vdp, h, i, &off, &len) != 0 || len == 0) {
		EPRINT(flags, (env, "Page %lu: item %lu has bad type",
		    (unsigned long)pgno, (unsigned long)i));
		return (DB_VERIFY_BAD);
	}
	item = (const uint8_t *)h + off;
	switch (HPAGE_PTYPE(item)) {
	case H_ONPAGE:
		return (0);
	case H_ONDUP:
		if (i % 2 == 0)
			EPRINT(flags, (env,
			    "Page %lu: hash key stored as duplicate item %lu",
			    (unsigned long)pgno, (unsigned long)i));
		len -= 1;
		for (o = 0; o < len; o += (uint32_t)dlen + 4) {
			if (o + 2 > len) {
				dlen = 0;
				goto badlen;
			}
			memcpy(&dlen, item + 1 + o, 2);
			if (o + dlen + 4 > len) {
badlen:				EPRINT(flags, (env,
				    "Page %lu: duplicate item %lu has bad length",
				    (unsigned long)pgno, (unsigned long)i));
				return (DB_VERIFY_BAD);
			}
			memcpy(&dlen2, item + 1 + o + 2 + dlen, 2);
			if (dlen2 != dlen) {
				EPRINT(flags, (env,
			    "Page %lu: duplicate item %lu has two different lengths",
				    (unsigned long)pgno, (unsigned long)i));
				return (DB_VERIFY_BAD);
			}
		}
		pip->flags |= PI_DUPS_SEEN;
		if (!(flags & DB_NOORDERCHK) &&
		    __ham_dupset_out_of_order(dbp, item + 1, len))
			pip->flags |= PI_DUPS_OUT_OF_ORDER;
		return (0);
	case H_OFFPAGE:
		if (len < HOFFPAGE_SIZE) {
			EPRINT(flags, (env, "Page %lu: item %lu has bad type",
			    (unsigned long)pgno, (unsigned long)i));
			return (DB_VERIFY_BAD);
		}
		memcpy(&ref, item + 4, 4);
		memcpy(&tlen, item + 8, 4);
		if (ref > vdp->last_pgno || ref == pgno ||
		    ref == PGNO_INVALID) {
			EPRINT(flags, (env,
			    "Page %lu: offpage item %lu has bad pgno %lu",
			    (unsigned long)pgno, (unsigned long)i,
			    (unsigned long)ref));
			return (DB_VERIFY_BAD);
		}
		memset(&child, 0, sizeof(child));
		child.pgno = ref;
		child.type = CHILD_OVERFLOW;
		child.tlen = tlen;
		return (__db_vrfy_child_add(vdp, pgno, &child));
	case H_OFFDUP:
		if (len < HOFFDUP_SIZE) {
			EPRINT(flags, (env, "Page %lu: item %lu has bad type",
			    (unsigned long)pgno, (unsigned long)i));
			return (DB_VERIFY_BAD);
		}
		memcpy(&ref, item + 4, 4);
		if (ref > vdp->last_pgno || ref == pgno ||
		    ref == PGNO_INVALID) {
			EPRINT(flags, (env,
			    "Page %lu: offpage item %lu has bad page number",
			    (unsigned long)pgno, (unsigned long)i));
			return (DB_VERIFY_BAD);
		}
		memset(&child, 0, sizeof(child));
		child.pgno = ref;
		child.type = CHILD_DUPLICATE;
		DB_RET(__db_vrfy_child_add(vdp, pgno, &child));
		pip->flags |= PI_DUPS_SEEN;
		return (0);
	default:
		EPRINT(flags, (env, "Page %lu: item %lu has bad type",
		    (unsigned long)pgno, (unsigned long)i));
		return (DB_VERIFY_BAD);
	}
}

/* The keys of a sorted bucket page in strictly increasing order. */
static int
__ham_page_check_order(DB *dbp, VRFY_STATE *vdp, const PAGE *h,
    uint32_t pgno, uint32_t flags)
{
	std::vector<uint8_t> bufs[2];
	DBT keys[2];
	HASH_SETTINGS *hp;
	uint32_t i;
	int c, cur;

	hp = HASH_OF(dbp);
	if (hp != NULL && hp->h_compare != NULL)
		return (0);
	for (i = 0, cur = 0; i < NUM_ENT(h); i += 2, cur ^= 1) {
		if (__ham_vrfy_key(dbp, vdp, h, i, bufs[cur], &keys[cur]) != 0)
			return (DB_VERIFY_BAD);
		if (i == 0)
			continue;
		c = __ham_sorted_key_cmp(keys[cur ^ 1].data, keys[cur ^ 1].size,
		    keys[cur].data, keys[cur].size);
		if (c >= 0) {
			EPRINT(flags, (dbp->env,
			    "Page %lu: out-of-order key at entry %lu",
			    (unsigned long)pgno, (unsigned long)i));
			return (DB_VERIFY_BAD);
		}
	}
	return (0);
}

int
__ham_vrfy(DB *dbp, VRFY_STATE *vdp, const PAGE *h, uint32_t pgno,
    uint32_t flags)
{
	ENV *env;
	const uint8_t *pg;
	uint32_t ent, himark, off, slot;
	uint16_t o16;
	int isbad, ret;

	env = dbp->env;
	isbad = 0;
	pg = (const uint8_t *)h;
	if (TYPE(h) != P_HASH && TYPE(h) != P_HASH_UNSORTED)
		return (__db_path_unexpected(env, "__ham_vrfy"));
	if ((ret = __db_vrfy_page_header(dbp, vdp, h, pgno, flags)) ==
	    DB_VERIFY_BAD)
		isbad = 1;
	else if (ret != 0)
		return (ret);
	himark = vdp->pgsize;
	slot = P_OVERHEAD(dbp);
	for (ent = 0; ent < NUM_ENT(h); ++ent) {
		if (slot + 2 > himark) {
			EPRINT(flags, (env,
			    "Page %lu: entries array collided with data",
			    (unsigned long)pgno));
			return (DB_VERIFY_BAD);
		}
		memcpy(&o16, pg + slot, 2);
		off = o16;
		if (off >= himark) {
			EPRINT(flags, (env,
			    "Page %lu: item %lu is out of order or nonsensical",
			    (unsigned long)pgno, (unsigned long)ent));
			return (DB_VERIFY_BAD);
		}
		if (slot >= off) {
			EPRINT(flags, (env,
			    "Page %lu: entries array collided with data",
			    (unsigned long)pgno));
			return (DB_VERIFY_BAD);
		}
		himark = off;
		slot += 2;
		if ((ret = __ham_vrfy_page_item(dbp, vdp, pgno, h, ent,
		    flags)) != 0)
			return (ret);
	}
	if (TYPE(h) == P_HASH && !(flags & DB_NOORDERCHK) &&
	    __ham_page_check_order(dbp, vdp, h, pgno, flags) != 0)
		isbad = 1;
	return (isbad ? DB_VERIFY_BAD : 0);
}

/* -------------------------------------------------------------------------
 * The structure pass.
 */
int
__ham_vrfy_item_hash(DB *dbp, VRFY_STATE *vdp, const HASH_METAPAGE *m,
    uint32_t bucket, uint32_t pgno, uint32_t flags, ham_hash_fn fn)
{
	std::vector<uint8_t> buf, kbuf;
	DBT key;
	const PAGE *h;
	uint32_t hv, i, x;
	int isbad, ret;

	isbad = 0;
	if ((ret = __db_vrfy_read_page(dbp, vdp, pgno, buf)) != 0)
		return (ret == DB_PAGE_NOTFOUND ? DB_VERIFY_BAD : ret);
	h = (const PAGE *)buf.data();
	for (i = 0; i < NUM_ENT(h); i += 2) {
		if (__ham_vrfy_key(dbp, vdp, h, i, kbuf, &key) != 0) {
			isbad = 1;
			continue;
		}
		hv = fn(dbp, key.data, key.size);
		x = hv & m->high_mask;
		if (x > m->max_bucket)
			x &= m->low_mask;
		if (x != bucket) {
			EPRINT(flags, (dbp->env,
			    "Page %lu: item %lu hashes incorrectly",
			    (unsigned long)pgno, (unsigned long)i));
			isbad = 1;
		}
	}
	return (isbad ? DB_VERIFY_BAD : 0);
}

static int
__ham_vrfy_bucket_chain(DB *dbp, VRFY_STATE *vdp, uint32_t meta_pgno,
    const HASH_METAPAGE *m, uint32_t bucket, uint32_t flags)
{
	std::vector<VRFY_CHILDINFO> kids;
	ENV *env;
	VRFY_PIREF mip, pip, nip;
	uint32_t cflags, i, next, p;
	int bucket_bad, isbad, refs, ret;

	env = dbp->env;
	isbad = 0;
	DB_RET(mip.get(vdp, meta_pgno));
	p = __ham_vrfy_bucket_page(m, bucket);
	if (p != PGNO_INVALID && p <= vdp->last_pgno)
		DB_RET(pip.get(vdp, p));
	if (p == PGNO_INVALID || p > vdp->last_pgno ||
	    (pip->type != P_HASH && pip->type != P_HASH_UNSORTED)) {
		EPRINT(flags, (env,
		    "Page %lu: impossible first page in bucket %lu",
		    (unsigned long)p, (unsigned long)bucket));
		return (DB_VERIFY_BAD);
	}
	/*
	 * A zeroed first page reads as an empty bucket, which it may be: a
	 * new file writes only the last of its initial buckets, and a split
	 * that starts a doubling writes the doubling's last page and leaves
	 * the new bucket's page to the items it moves there.  Every other
	 * bucket page of a doubling that a split added was written when the
	 * split made its bucket, so zeros there are damage.  The doublings
	 * of the initial buckets share spares[0].
	 */
	i = __db_ceil_log2(bucket + 1);
	if ((pip->flags & PI_ZERO_PAGE) && i >= 1 && i < NCACHED &&
	    m->spares[i] != m->spares[0] && bucket != 1U << (i - 1)) {
		EPRINT(flags, (env,
		    "Page %lu: hash bucket %lu's page is zeroed",
		    (unsigned long)p, (unsigned long)bucket));
		isbad = 1;
	}
	if (pip->prev_pgno != PGNO_INVALID) {
		EPRINT(flags, (env,
		    "Page %lu: first page in hash bucket %lu has a prev_pgno",
		    (unsigned long)p, (unsigned long)bucket));
		isbad = 1;
	}
	cflags = flags;
	if (mip->flags & PI_DUPS_SEEN)
		cflags |= SUBTREE_DUPS_OK;
	if (mip->flags & PI_DUPSORT_SET)
		cflags |= SUBTREE_DUPS_SORTED;
	for (;;) {
		bucket_bad = isbad;
		if (!(flags & DB_SALVAGE))
			__db_vrfy_progress(dbp, vdp);
		DB_RET(__db_vrfy_pgset_count_main(vdp, p, &refs));
		if (refs != 0) {
			EPRINT(flags, (env, "Page %lu: hash page referenced twice",
			    (unsigned long)p));
			return (DB_VERIFY_BAD);
		}
		DB_RET(__db_vrfy_pgset_addref_main(vdp, p));
		DB_RET(pip.get(vdp, p));
		pip->flags &= ~PI_ZERO_PAGE;
		if ((pip->flags & PI_DUPS_SEEN) &&
		    !(mip->flags & PI_DUPS_SEEN)) {
			EPRINT(flags, (env,
			    "Page %lu: duplicates present in non-duplicate database",
			    (unsigned long)p));
			isbad = 1;
		}
		if ((mip->flags & PI_DUPSORT_SET) &&
		    (pip->flags & PI_DUPS_OUT_OF_ORDER)) {
			EPRINT(flags, (env,
			    "Page %lu: unsorted dups in sorted-dup database",
			    (unsigned long)p));
			isbad = 1;
		}
		DB_RET(__db_vrfy_children(vdp, p, kids));
		for (const VRFY_CHILDINFO &c : kids) {
			if (c.type == CHILD_OVERFLOW)
				ret = __db_vrfy_overflow_chain(dbp, vdp,
				    c.pgno, c.tlen,
				    cflags | SUBTREE_OVERFLOW_FROM_LEAF);
			else if (c.type == CHILD_DUPLICATE) {
				if (__db_vrfy_dup_page_type(dbp, vdp, c.pgno,
				    cflags) != 0) {
					isbad = 1;
					continue;
				}
				ret = __bam_vrfy_duptree(dbp, vdp, c.pgno,
				    cflags);
			} else
				continue;
			if (ret == DB_VERIFY_BAD)
				isbad = 1;
			else if (ret != 0)
				return (ret);
		}
		if (!isbad && !bucket_bad && !(flags & DB_NOORDERCHK)) {
			ret = __ham_vrfy_item_hash(dbp, vdp, m, bucket, p,
			    flags, __ham_vrfy_hash_fn(dbp));
			if (ret == DB_VERIFY_BAD)
				isbad = 1;
			else if (ret != 0)
				return (ret);
		}
		next = pip->next_pgno;
		if (next == PGNO_INVALID)
			break;
		if (next > vdp->last_pgno) {
			EPRINT(flags, (env, "Page %lu: hash page has bad next_pgno",
			    (unsigned long)p));
			return (DB_VERIFY_BAD);
		}
		DB_RET(nip.get(vdp, next));
		/* A page the chain names was written when it was linked. */
		if (nip->flags & PI_ZERO_PAGE) {
			EPRINT(flags, (env,
			    "Page %lu: page of hash bucket %lu's chain is zeroed",
			    (unsigned long)next, (unsigned long)bucket));
			isbad = 1;
		} else if (nip->prev_pgno != p) {
			EPRINT(flags, (env, "Page %lu: hash page has bad prev_pgno",
			    (unsigned long)next));
			isbad = 1;
		}
		p = next;
	}
	return (isbad ? DB_VERIFY_BAD : 0);
}

int
__ham_vrfy_bucket_map(DB *dbp, VRFY_STATE *vdp, uint32_t meta_pgno,
    uint32_t flags)
{
	std::vector<uint8_t> buf;
	ENV *env;
	HASH_METAPAGE m;
	VRFY_PIREF pip;
	uint32_t b, i, p;
	int isbad, refs, ret;

	env = dbp->env;
	isbad = 0;
	DB_RET(__db_vrfy_pgset_count_main(vdp, meta_pgno, &refs));
	if (refs != 0) {
		EPRINT(flags, (env, "Page %lu: Hash meta page referenced twice",
		    (unsigned long)meta_pgno));
		return (DB_VERIFY_BAD);
	}
	DB_RET(__db_vrfy_pgset_addref_main(vdp, meta_pgno));
	if ((ret = __db_vrfy_read_page(dbp, vdp, meta_pgno, buf)) != 0)
		return (ret == DB_PAGE_NOTFOUND ? DB_VERIFY_BAD : ret);
	memcpy(&m, buf.data(), sizeof(m));
	/* The meta check refused a larger one; a damaged copy ends here. */
	if (m.max_bucket > vdp->last_pgno)
		return (DB_VERIFY_BAD);
	for (b = 0; b <= m.max_bucket; ++b) {
		ret = __ham_vrfy_bucket_chain(dbp, vdp, meta_pgno, &m, b,
		    flags);
		if (ret == DB_VERIFY_BAD)
			isbad = 1;
		else if (ret != 0)
			return (ret);
	}
	/*
	 * Pages of the current doubling above max_bucket: never written,
	 * zeroed or empty.  A page past the file's end ends its doubling,
	 * so the walk is bounded by the file's pages.
	 */
	for (b = m.max_bucket + 1; b != 0; ++b) {
		i = __db_ceil_log2(b + 1);
		if (i >= NCACHED || m.spares[i] == 0)
			break;
		p = b + m.spares[i];
		if (p < b || p > vdp->last_pgno) {
			/* On to the first bucket of the next doubling. */
			if (i >= 31)
				break;
			b = (1U << i) - 1;
			continue;
		}
		DB_RET(pip.get(vdp, p));
		pip->flags &= ~PI_ZERO_PAGE;
		/* A hole is the table's: a subdatabase's is referenced. */
		if (pip->type == P_INVALID) {
			DB_RET(__db_vrfy_pgset_count_main(vdp, p, &refs));
			if (refs == 0)
				DB_RET(__db_vrfy_pgset_addref_main(vdp, p));
			continue;
		}
		if (pip->type != P_HASH && pip->type != P_HASH_UNSORTED) {
			EPRINT(flags, (env,
			    "Page %lu: hash bucket %lu maps to non-hash page",
			    (unsigned long)p, (unsigned long)b));
			isbad = 1;
			break;
		}
		if (pip->entries != 0) {
			EPRINT(flags, (env,
			    "Page %lu: non-empty page in unused hash bucket %lu",
			    (unsigned long)p, (unsigned long)b));
			isbad = 1;
			break;
		}
		DB_RET(__db_vrfy_pgset_count_main(vdp, p, &refs));
		if (refs != 0) {
			EPRINT(flags, (env, "Page %lu: above max_bucket referenced",
			    (unsigned long)p));
			isbad = 1;
			break;
		}
		DB_RET(__db_vrfy_pgset_addref_main(vdp, p));
	}
	return (isbad ? DB_VERIFY_BAD : 0);
}

/*
 * __ham_vrfy_order_only --
 *	The key-hash check alone for the hash database whose meta page is
 *	meta_pgno: every key of every bucket's chain hashes to its bucket.
 *	A chain is followed for at most last_pgno + 1 pages, so a chain
 *	whose links loop is reported, not followed for ever.
 */
int
__ham_vrfy_order_only(DB *dbp, VRFY_STATE *vdp, uint32_t meta_pgno,
    uint32_t flags)
{
	std::vector<uint8_t> buf, pbuf;
	ENV *env;
	HASH_SETTINGS *hp;
	HASH_METAPAGE m;
	uint32_t b, n, p;
	int isbad, ret;

	env = dbp->env;
	isbad = 0;
	if ((hp = HASH_OF(dbp)) == NULL) {
		EPRINT(flags, (env, "Page %lu: DB->h_internal field is NULL",
		    (unsigned long)meta_pgno));
		return (DB_VERIFY_BAD);
	}
	if ((ret = __db_vrfy_read_page(dbp, vdp, meta_pgno, buf)) != 0)
		return (ret == DB_PAGE_NOTFOUND ? DB_VERIFY_BAD : ret);
	memcpy(&m, buf.data(), sizeof(m));
	if (hp->h_hash == NULL)
		hp->h_hash = m.dbmeta.version < 5 ? __ham_func4 : __ham_func5;
	if (__ham_charkey(dbp, hp->h_hash) != m.h_charkey) {
		EPRINT(flags, (env,
		    "Page %lu: incorrect hash function for database",
		    (unsigned long)meta_pgno));
		return (DB_VERIFY_BAD);
	}
	if (m.max_bucket > vdp->last_pgno)
		return (DB_VERIFY_BAD);
	for (b = 0; b <= m.max_bucket; ++b) {
		p = __ham_vrfy_bucket_page(&m, b);
		for (n = 0; p != PGNO_INVALID; ++n) {
			if (n > vdp->last_pgno || p > vdp->last_pgno) {
				EPRINT(flags, (env,
				    "Page %lu: hash page has bad next_pgno",
				    (unsigned long)p));
				isbad = 1;
				break;
			}
			if ((ret = __ham_vrfy_item_hash(dbp, vdp, &m, b, p,
			    flags, hp->h_hash)) == DB_VERIFY_BAD)
				isbad = 1;
			else if (ret != 0)
				return (ret);
			if ((ret = __db_vrfy_read_page(dbp, vdp, p, pbuf)) != 0)
				return (ret == DB_PAGE_NOTFOUND ?
				    DB_VERIFY_BAD : ret);
			p = NEXT_PGNO((const PAGE *)pbuf.data());
		}
	}
	return (isbad ? DB_VERIFY_BAD : 0);
}

/* -------------------------------------------------------------------------
 * Salvage.
 */

/*
 * __ham_salvage_page --
 *	The pairs of one bucket page.  An item that cannot be read is
 *	written as "UNKNOWN", so that keys and data stay paired in the
 *	output, and the page's first error is kept; an entry slot inside the
 *	item area ends the page.
 */
int
__ham_salvage_page(DB *dbp, VRFY_STATE *vdp, uint32_t pgno, const PAGE *h,
    uint32_t flags)
{
	static const uint8_t unknown[] = "UNKNOWN";
	std::vector<uint8_t> item, keycopy;
	DBT key;
	const uint8_t *pg, *p;
	uint32_t end, himark, i, len, o, off, ref, setlen;
	uint16_t dlen, o16;
	int halted, ret, t_ret;

	pg = (const uint8_t *)h;
	ret = 0;
	halted = 0;
	himark = vdp->pgsize;
#define	KEEP(r) do {							\
	if ((r) != 0 && ret == 0)					\
		ret = (r);						\
} while (0)
	for (i = 0; (flags & DB_SALVAGE_DEEP) || i < NUM_ENT(h); ++i) {
		off = 0;
		t_ret = __db_vrfy_item_offset(dbp, h, pgno, i, 0, flags,
		    &himark, &off);
		if (t_ret == DB_VERIFY_HALT) {
			if (i < NUM_ENT(h))
				halted = 1;
			break;
		}
		/* The item ends where the one of the slot before begins. */
		end = vdp->pgsize;
		if (i != 0) {
			memcpy(&o16, pg + P_OVERHEAD(dbp) + 2 * (i - 1), 2);
			end = o16;
		}
		p = pg + off;
		len = end - off;
		if (t_ret != 0 || end <= off || end > vdp->pgsize) {
			KEEP(DB_VERIFY_BAD);
			goto placeholder;
		}
		switch (HPAGE_PTYPE(p)) {
		case H_ONPAGE:
			item.assign(p + 1, p + len);
			break;
		case H_OFFPAGE:
			if (len < HOFFPAGE_SIZE) {
				KEEP(DB_VERIFY_BAD);
				goto placeholder;
			}
			memcpy(&ref, p + 4, 4);
			if ((t_ret = __db_salvage_overflow_get(dbp, vdp, ref,
			    item, flags)) != 0) {
				KEEP(t_ret);
				goto placeholder;
			}
			break;
		case H_OFFDUP:
			if (len < HOFFDUP_SIZE)
				KEEP(DB_VERIFY_BAD);
			if (len < HOFFDUP_SIZE || i % 2 == 0)
				goto placeholder;
			memcpy(&ref, p + 4, 4);
			if (ref > vdp->last_pgno)
				goto placeholder;
			/* The key was written just now: each duplicate next. */
			memset(&key, 0, sizeof(key));
			keycopy = item;
			key.data = keycopy.data();
			key.size = (uint32_t)keycopy.size();
			KEEP(__db_salvage_offpage_dups(dbp, vdp, ref, &key,
			    flags | SALVAGE_SKIP_FIRST_KEY));
			continue;
		case H_ONDUP:
			if (i % 2 == 0) {
				KEEP(DB_VERIFY_BAD);
				if (!(flags & DB_SALVAGE_DEEP))
					goto placeholder;
				item.assign(p + 1, p + len);
				break;
			}
			setlen = len - 1;
			if (setlen < 5) {
				KEEP(DB_VERIFY_BAD);
				goto placeholder;
			}
			/* The key before each duplicate but the first. */
			keycopy = item;
			for (o = 0; o + 2 < setlen; o += (uint32_t)dlen + 4) {
				if (o != 0)
					KEEP(__db_salvage_print_item(vdp,
					    keycopy.data(),
					    (uint32_t)keycopy.size()));
				memcpy(&dlen, p + 1 + o, 2);
				if (o + 2 + dlen > setlen) {
					dlen = (uint16_t)(setlen - (o + 2));
					KEEP(DB_VERIFY_BAD);
				}
				KEEP(__db_salvage_print_item(vdp, p + 1 + o + 2,
				    dlen));
			}
			continue;
		default:
			KEEP(DB_VERIFY_BAD);
			goto placeholder;
		}
		KEEP(__db_salvage_print_item(vdp, item.data(),
		    (uint32_t)item.size()));
		continue;
placeholder:
		/* Past the entry count a bad slot is no item at all. */
		if (i >= NUM_ENT(h))
			continue;
		item.assign(unknown, unknown + 7);
		KEEP(__db_salvage_print_item(vdp, item.data(),
		    (uint32_t)item.size()));
	}
	t_ret = __db_salvage_mark_written(vdp, pgno);
	if (t_ret != 0)
		return (t_ret);
#undef KEEP
	return (halted ? DB_VERIFY_HALT : ret);
}

/*
 * __ham_collect_bucket_pages --
 *	The bucket pages reached from meta page meta, each once; the chains
 *	together can hold no more pages than the file.
 */
int
__ham_collect_bucket_pages(DB *dbp, VRFY_STATE *vdp, uint32_t meta,
    std::vector<uint32_t> &pages)
{
	std::set<uint32_t> seen;
	std::vector<uint8_t> buf;
	HASH_METAPAGE m;
	const PAGE *h;
	uint32_t b, count, next, p;
	int ret;

	if ((ret = __db_vrfy_read_page(dbp, vdp, meta, buf)) != 0)
		return (ret == DB_PAGE_NOTFOUND ? DB_VERIFY_BAD : ret);
	memcpy(&m, buf.data(), sizeof(m));
	if (m.max_bucket > vdp->last_pgno)
		return (DB_VERIFY_BAD);
	count = 0;
	for (b = 0; b <= m.max_bucket; ++b) {
		p = __ham_vrfy_bucket_page(&m, b);
		while (p != PGNO_INVALID && p <= vdp->last_pgno &&
		    seen.count(p) == 0) {
			if ((ret = __db_vrfy_read_page(dbp, vdp, p, buf)) != 0)
				break;
			h = (const PAGE *)buf.data();
			if (TYPE(h) != P_HASH && TYPE(h) != P_HASH_UNSORTED)
				break;
			if (++count > vdp->last_pgno)
				return (DB_VERIFY_BAD);
			seen.insert(p);
			pages.push_back(p);
			next = NEXT_PGNO(h);
			p = next;
		}
	}
	return (0);
}
