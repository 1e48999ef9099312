/*
 * db/db_conv.cpp --
 *	Host byte order and the generic page-in/page-out functions that the
 *	environment registers with the cache.  Until database pages are built
 *	the page functions convert nothing.
 */
#include "kdb_int.h"

int
__db_isbigendian(void)
{
	union {
		uint32_t l;
		uint8_t c[4];
	} u;

	u.l = 1;
	return (u.c[0] != 1);
}

int
__db_pgin(DB_ENV *dbenv, db_pgno_t pgno, void *pp, DBT *cookie)
{
	(void)dbenv; (void)pgno; (void)pp; (void)cookie;
	return (0);
}

int
__db_pgout(DB_ENV *dbenv, db_pgno_t pgno, void *pp, DBT *cookie)
{
	(void)dbenv; (void)pgno; (void)pp; (void)cookie;
	return (0);
}
