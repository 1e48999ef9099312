/*
 * db/db_am_pending.cpp --
 *	Weak stand-ins for the B-tree and recno cursor operations that the
 *	generic cursor layer calls, so that the library links while those
 *	operations are still being written in btree/; their real
 *	definitions replace these at link time.  The set-up gives a cursor
 *	an empty B-tree cursor state and no operations, the position copy
 *	and comparison add nothing to the generic layer's own, and the
 *	rest refuse.  Delete this file once btree/ defines all of them.
 */
#include "kdb_int.h"

#define	DB_AM_PENDING	__attribute__((weak))

static int
__db_am_pending(ENV *env, const char *name)
{
	__db_errx(env, "%s: the B-tree access method is not built", name);
	return (EINVAL);
}

static int
__db_am_pending_destroy(DBC *dbc)
{
	__os_free(dbc->env, dbc->internal);
	dbc->internal = NULL;
	return (0);
}

DB_AM_PENDING int
__bamc_setup(DBC *dbc, DBTYPE dbtype)
{
	BT_CURSOR *cp;

	(void)dbtype;
	DB_RET(__os_calloc(dbc->env, 1, sizeof(BT_CURSOR), &cp));
	dbc->internal = cp;
	dbc->am_destroy = __db_am_pending_destroy;
	return (0);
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
	(void)orig;
	(void)copy;
	(void)flags;
	return (0);
}

DB_AM_PENDING int
__bamc_compare_positions(DBC *dbc, DBC *other, int *resultp)
{
	(void)dbc;
	(void)other;
	*resultp = 0;
	return (0);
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

DB_AM_PENDING int
__bamc_put(DBC *dbc, DBT *key, DBT *data, uint32_t op, db_pgno_t *pgnop)
{
	(void)key;
	(void)data;
	(void)op;
	(void)pgnop;
	return (__db_am_pending(dbc->env, "__bamc_put"));
}

DB_AM_PENDING int
__bamc_mark_deleted(DBC *dbc, uint32_t flags)
{
	(void)flags;
	return (__db_am_pending(dbc->env, "__bamc_mark_deleted"));
}

DB_AM_PENDING int
__bamc_close_position(DBC *dbc, db_pgno_t root_pgno, int *rmroot)
{
	(void)dbc;
	(void)root_pgno;
	if (rmroot != NULL)
		*rmroot = 0;
	return (0);
}

DB_AM_PENDING int
__bamc_upgrade_lock(DBC *dbc)
{
	(void)dbc;
	return (0);
}

DB_AM_PENDING int
__bam_cursors_move_to_dups(DBC *dbc, uint32_t first, db_pgno_t fpgno,
    uint32_t fi, db_pgno_t tpgno, uint32_t ti)
{
	(void)first;
	(void)fpgno;
	(void)fi;
	(void)tpgno;
	(void)ti;
	return (__db_am_pending(dbc->env, "__bam_cursors_move_to_dups"));
}
