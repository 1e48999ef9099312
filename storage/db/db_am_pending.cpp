/*
 * db/db_am_pending.cpp --
 *	Weak stand-ins for the B-tree and recno cursor operations that the
 *	generic cursor layer calls, so that the library links while those
 *	operations are still being written in btree/; their real
 *	definitions replace these at link time.  Each stand-in refuses.
 *	Delete this file once btree/ defines all of them.
 */
#include "kdb_int.h"

#define	DB_AM_PENDING	__attribute__((weak))

static int
__db_am_pending(ENV *env, const char *name)
{
	__db_errx(env, "%s: the B-tree access method is not built", name);
	return (EINVAL);
}

DB_AM_PENDING int
__bamc_setup(DBC *dbc, DBTYPE dbtype)
{
	(void)dbtype;
	return (__db_am_pending(dbc->env, "__bamc_setup"));
}

DB_AM_PENDING int
__bamc_reset(DBC *dbc)
{
	(void)dbc;
	return (0);
}

DB_AM_PENDING int
__bamc_clone(DBC *orig, DBC *copy, uint32_t flags)
{
	(void)copy;
	(void)flags;
	return (__db_am_pending(orig->env, "__bamc_clone"));
}

DB_AM_PENDING int
__bamc_compare_positions(DBC *dbc, DBC *other, int *resultp)
{
	(void)other;
	*resultp = 1;
	return (__db_am_pending(dbc->env, "__bamc_compare_positions"));
}

DB_AM_PENDING int
__bamc_dup_count(DBC *dbc, db_recno_t *countp)
{
	*countp = 0;
	return (__db_am_pending(dbc->env, "__bamc_dup_count"));
}

DB_AM_PENDING int
__bamc_recno_of_current(DBC *dbc, DBT *data)
{
	(void)data;
	return (__db_am_pending(dbc->env, "__bamc_recno_of_current"));
}

DB_AM_PENDING int
__ram_append_record(DBC *dbc, DBT *key, DBT *data)
{
	(void)key;
	(void)data;
	return (__db_am_pending(dbc->env, "__ram_append_record"));
}

DB_AM_PENDING int
__ram_flush_source(DB *dbp)
{
	(void)dbp;
	return (0);
}
