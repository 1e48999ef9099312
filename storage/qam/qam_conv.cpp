/*
 * qam/qam_conv.cpp --
 *	Byte order of the queue meta page (the page filters of db/page/db_conv.cpp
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

/*
 * __qam_pgin_out --
 *	The page hook of queue files, both ways, for a page of the
 *	buffer-pool file whose cookie (DB_PAGE_COOKIE) is given: with
 *	DB_AM_SWAP the meta page swaps its fields, a data page its LSN and
 *	page number (slots and records are bytes).
 */
int
__qam_pgin_out(DB_ENV *dbenv, db_pgno_t pgno, void *pp, DBT *cookie)
{
	DB_PAGE_COOKIE pc;
	PAGE *p;

	(void)pgno;
	if (cookie == NULL || cookie->size < sizeof(pc))
		return (EINVAL);
	memcpy(&pc, cookie->data, sizeof(pc));
	if (!(pc.flags & DB_AM_SWAP))
		return (0);
	p = (PAGE *)pp;
	if (TYPE(p) == P_QUEUE_META)
		return (__qam_meta_swap(dbenv->env, p));
	__db_swap32(&p->lsn.file);
	__db_swap32(&p->lsn.offset);
	__db_swap32(&p->pgno);
	return (0);
}
