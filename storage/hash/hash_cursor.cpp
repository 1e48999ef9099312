/*
 * hash/hash_cursor.cpp --
 *	The hash cursor operations the generic cursor layer calls.  Hash
 *	databases cannot be opened yet (their open reports that the access
 *	method is not built), so no hash cursor exists; each entry point
 *	reports the same and fails.
 */
#include "kdb_int.h"
#include "db/db_am_calls.h"

static int
__ham_not_built(DBC *dbc)
{
	__db_errx(dbc->env, "%s: the %s access method is not built",
	    "DB->cursor", __db_type_name(DB_HASH));
	return (EINVAL);
}

int
__hamc_create(DBC *dbc)
{
	return (__ham_not_built(dbc));
}

int
__ham_fast_delete(DBC *dbc)
{
	return (__ham_not_built(dbc));
}

int
__hamc_dup_count(DBC *dbc, db_recno_t *countp)
{
	*countp = 0;
	return (__ham_not_built(dbc));
}

int
__hamc_compare(DBC *dbc, DBC *other, int *resultp)
{
	(void)other;
	*resultp = 1;
	return (__ham_not_built(dbc));
}

int
__hamc_copy_position(DBC *dbc, DBC *dbc_n)
{
	(void)dbc_n;
	return (__ham_not_built(dbc));
}
