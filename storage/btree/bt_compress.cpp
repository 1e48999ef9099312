/*
 * btree/bt_compress.cpp --
 *	The entry points of prefix compression that the settings install:
 *	the default compression pair and the comparison of two stored
 *	duplicates of a compressed tree.  Compressed trees are not built;
 *	the pair refuses every item, so that nothing is ever stored in a
 *	form no reader knows, and the comparison compares the items as
 *	they are stored with the application's duplicate comparison.
 */
#include "kdb_int.h"

int
__bam_default_compress(DB *dbp, const DBT *prevkey, const DBT *prevdata,
    const DBT *key, const DBT *data, DBT *dest)
{
	(void)prevkey;
	(void)prevdata;
	(void)key;
	(void)data;
	(void)dest;
	__db_errx(dbp->env, "compressed B-trees are not supported");
	return (EINVAL);
}

int
__bam_default_decompress(DB *dbp, const DBT *prevkey, const DBT *prevdata,
    DBT *compressed, DBT *destkey, DBT *destdata)
{
	(void)prevkey;
	(void)prevdata;
	(void)compressed;
	(void)destkey;
	(void)destdata;
	__db_errx(dbp->env, "compressed B-trees are not supported");
	return (EINVAL);
}

int
__bam_compress_dup_compare(DB *dbp, const DBT *a, const DBT *b)
{
	BTREE *t;

	t = (BTREE *)dbp->bt_internal;
	return (t->bt_compress_dup != NULL ?
	    t->bt_compress_dup(dbp, a, b) : __bam_compare_default(dbp, a, b));
}
