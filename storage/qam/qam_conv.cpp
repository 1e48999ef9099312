/*
 * qam/qam_conv.cpp --
 *	Byte order of the queue meta page (the page filters of db/db_conv.cpp
 *	call it for a file of the other byte order, in both directions; a
 *	data page swaps only its LSN and number, there).
 */
#include "kdb_int.h"

/*
 * __qam_meta_swap --
 *	The generic header, first_recno to page_ext and the encryption magic.
 */
int
__qam_meta_swap(ENV *env, PAGE *pagep)
{
	QMETA *meta;

	(void)env;
	meta = (QMETA *)pagep;
	__db_swap_meta_header(&meta->dbmeta);
	__db_swap32(&meta->first_recno);
	__db_swap32(&meta->cur_recno);
	__db_swap32(&meta->re_len);
	__db_swap32(&meta->re_pad);
	__db_swap32(&meta->rec_page);
	__db_swap32(&meta->page_ext);
	__db_swap32(&meta->crypto_magic);
	return (0);
}
