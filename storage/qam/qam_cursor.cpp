/*
 * qam/qam_cursor.cpp --
 *	The queue operations the generic cursor layer calls.  Queue
 *	databases cannot be opened yet (their open reports that the access
 *	method is not built), so no queue cursor exists; each entry point
 *	reports the same and fails.
 */
#include "kdb_int.h"
#include "db/db_am_calls.h"

static int
__qam_not_built(ENV *env)
{
	__db_errx(env, "%s: the %s access method is not built",
	    "DB->cursor", __db_type_name(DB_QUEUE));
	return (EINVAL);
}

int
__qamc_create(DBC *dbc)
{
	return (__qam_not_built(dbc->env));
}

int
__qam_append_record(DBC *dbc, DBT *key, DBT *data)
{
	(void)key;
	(void)data;
	return (__qam_not_built(dbc->env));
}

int
__qam_fast_delete(DBC *dbc, DBT *key, uint32_t flags)
{
	(void)key;
	(void)flags;
	return (__qam_not_built(dbc->env));
}

int
__qam_sync_extents(DB *dbp)
{
	return (__qam_not_built(dbp->env));
}

int
__qamc_copy_position(DBC *dbc, DBC *dbc_n)
{
	(void)dbc_n;
	return (__qam_not_built(dbc->env));
}
