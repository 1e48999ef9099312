/*
 * btree/bt_recno.cpp --
 *	Recno databases: the open of a recno handle, and the entry points of
 *	the recno cursor that the cursor set-up installs.  Records of recno
 *	databases (numbering, placeholders, the backing text file) are not
 *	built yet: the open reads the tree's settings like a B-tree's, and
 *	every record operation reports that recno is not supported.
 */
#include "kdb_int.h"

static int
__ram_unsupported(DB *dbp, const char *name)
{
	__db_errx(dbp->env, "%s: recno databases are not supported", name);
	return (EINVAL);
}

int
__ram_open_tree(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, const char *name,
    db_pgno_t meta_pgno, uint32_t flags)
{
	BTREE *t;

	(void)name;
	t = (BTREE *)dbp->bt_internal;
	if (t->re_source != NULL)
		return (__ram_unsupported(dbp, "DB->open"));
	return (__bam_read_meta(dbp, ip, txn, meta_pgno, flags));
}

int
__ramc_get(DBC *dbc, DBT *key, DBT *data, uint32_t op, db_pgno_t *pgnop)
{
	(void)key;
	(void)data;
	(void)op;
	(void)pgnop;
	return (__ram_unsupported(dbc->dbp, "DBcursor->get"));
}

int
__ramc_store(DBC *dbc, DBT *key, DBT *data, uint32_t op, db_pgno_t *pgnop)
{
	(void)key;
	(void)data;
	(void)op;
	(void)pgnop;
	return (__ram_unsupported(dbc->dbp, "DBcursor->put"));
}

int
__ramc_remove(DBC *dbc, uint32_t flags)
{
	(void)flags;
	return (__ram_unsupported(dbc->dbp, "DBcursor->del"));
}

int
__ram_append_record(DBC *dbc, DBT *key, DBT *data)
{
	(void)key;
	(void)data;
	return (__ram_unsupported(dbc->dbp, "DB->put"));
}

int
__ram_flush_source(DB *dbp)
{
	(void)dbp;
	return (0);
}

/*
 * __ram_recno_from_key --
 *	The record number a key names: exactly 4 bytes, not 0.  Recno
 *	databases would read their backing file through it; they have none
 *	here.
 */
int
__ram_recno_from_key(DBC *dbc, const DBT *key, db_recno_t *recnop,
    int can_create)
{
	db_recno_t recno;

	(void)can_create;
	if (key == NULL || key->size != sizeof(db_recno_t)) {
		__db_errx(dbc->env, "illegal record number size");
		return (EINVAL);
	}
	memcpy(&recno, key->data, sizeof(recno));
	if (recno == 0) {
		__db_errx(dbc->env, "illegal record number of 0");
		return (EINVAL);
	}
	if (recnop != NULL)
		*recnop = recno;
	return (0);
}
