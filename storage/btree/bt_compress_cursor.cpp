/*
 * btree/bt_compress_cursor.cpp --
 *	The cursor operations of a compressed B-tree that the generic
 *	cursor layer calls.  Compressed trees are not built: every entry
 *	point refuses, as the default compression pair does.
 */
#include "kdb_int.h"
#include "db/db_am_calls.h"

static int
__bamc_compressed_missing(DBC *dbc)
{
	__db_errx(dbc->env, "compressed B-trees are not supported");
	return (EINVAL);
}

int
__bamc_compressed_get(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	(void)key;
	(void)data;
	(void)flags;
	return (__bamc_compressed_missing(dbc));
}

int
__bamc_compressed_put(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	(void)key;
	(void)data;
	(void)flags;
	return (__bamc_compressed_missing(dbc));
}

int
__bamc_compressed_del(DBC *dbc, uint32_t flags)
{
	(void)flags;
	return (__bamc_compressed_missing(dbc));
}

int
__bamc_compressed_count(DBC *dbc, db_recno_t *countp)
{
	*countp = 0;
	return (__bamc_compressed_missing(dbc));
}

int
__bamc_compressed_cmp(DBC *dbc, DBC *other, int *resultp)
{
	(void)other;
	*resultp = 1;
	return (__bamc_compressed_missing(dbc));
}

int
__bamc_compressed_bulk_del(DBC *dbc, DBT *key, uint32_t flags)
{
	(void)key;
	(void)flags;
	return (__bamc_compressed_missing(dbc));
}
