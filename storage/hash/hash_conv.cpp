/*
 * hash/hash_conv.cpp --
 *	Byte order of the hash meta page (the page filters of db/db_conv.cpp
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
	HMETA *meta;
	uint32_t i;

	(void)env;
	meta = (HMETA *)pagep;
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
