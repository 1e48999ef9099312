/*
 * hash/hash_conv.cpp --
 *	Byte order of the hash meta page (the page filters of db/page/db_conv.cpp
 *	call it for a file of the other byte order, in both directions).
 */
#include "kdb_int.h"

/*
 * __ham_meta_swap --
 *	The generic header, then max_bucket to h_charkey, the spares and the
 *	encryption magic; the iv and checksum belong to the filters.
 */
int
__ham_meta_swap(ENV *env, PAGE *pagep)
{
	HASH_METAPAGE *meta;
	uint32_t i;

	(void)env;
	meta = (HASH_METAPAGE *)pagep;
	__db_swap_meta_header(&meta->dbmeta);
	__db_swap32(&meta->max_bucket);
	__db_swap32(&meta->high_mask);
	__db_swap32(&meta->low_mask);
	__db_swap32(&meta->ffactor);
	__db_swap32(&meta->nelem);
	__db_swap32(&meta->h_charkey);
	for (i = 0; i < NCACHED; ++i)
		__db_swap32(&meta->spares[i]);
	__db_swap32(&meta->crypto_magic);
	return (0);
}

/*
 * __ham_pg_convert --
 *	The page hooks of hash files, for a page of the buffer-pool file
 *	whose cookie (DB_PAGE_COOKIE) is given: on the way in a page never
 *	written (page number 0, not the meta page) becomes an empty bucket
 *	page; with DB_AM_SWAP the meta page swaps its fields and a bucket
 *	page its header, slots and item numbers.
 */
static int
__ham_pg_convert(DB *dbp, db_pgno_t pgno, void *pp, DBT *cookie, int pgin)
{
	DB_PAGE_COOKIE pc;
	PAGE *p;

	if (cookie == NULL || cookie->size < sizeof(pc))
		return (EINVAL);
	memcpy(&pc, cookie->data, sizeof(pc));
	p = (PAGE *)pp;
	if (pgin && TYPE(p) != P_HASH_META && PGNO(p) == PGNO_INVALID) {
		P_INIT(p, (uint32_t)pc.pgsize, pgno, PGNO_INVALID,
		    PGNO_INVALID, 0, P_HASH);
		return (0);
	}
	if (!(pc.flags & DB_AM_SWAP))
		return (0);
	if (TYPE(p) == P_HASH_META)
		return (__ham_meta_swap(dbp->env, p));
	return (__db_swap_page(dbp, pgno, p, (size_t)pc.pgsize, pgin));
}

int
__ham_pgin(DB *dbp, db_pgno_t pgno, void *pp, DBT *cookie)
{
	return (__ham_pg_convert(dbp, pgno, pp, cookie, 1));
}

int
__ham_pgout(DB *dbp, db_pgno_t pgno, void *pp, DBT *cookie)
{
	return (__ham_pg_convert(dbp, pgno, pp, cookie, 0));
}
