/*
 * db/cursor/db_am_calls.h --
 *	What the generic cursor layer calls of the access methods beyond
 *	the cursor's am_* slots and btree/btree.h: the hash and queue
 *	cursor operations (hash/hash_cursor.cpp, qam/qam_cursor.cpp) and
 *	the cursor operations of compressed B-trees
 *	(btree/bt_compress_cursor.cpp).
 */
#ifndef KDB_DB_DB_AM_CALLS_H
#define KDB_DB_DB_AM_CALLS_H

/* A B-tree handle whose items are prefix-compressed. */
#define	DB_IS_COMPRESSED(dbp)						\
	((dbp)->type == DB_BTREE && (dbp)->bt_internal != NULL &&	\
	    ((BTREE *)(dbp)->bt_internal)->bt_compress != NULL)

#ifdef __cplusplus
extern "C" {
#endif

int	__hamc_create(DBC *dbc);
int	__ham_fast_delete(DBC *dbc);
int	__hamc_dup_count(DBC *dbc, db_recno_t *countp);
int	__hamc_compare(DBC *dbc, DBC *other, int *resultp);
int	__hamc_copy_position(DBC *dbc, DBC *dbc_n);

int	__qamc_create(DBC *dbc);
int	__qam_append_record(DBC *dbc, DBT *key, DBT *data);
int	__qam_fast_delete(DBC *dbc, DBT *key, uint32_t flags);
int	__qam_sync_extents(DB *dbp);
int	__qamc_copy_position(DBC *dbc, DBC *dbc_n);

int	__bamc_compressed_get(DBC *dbc, DBT *key, DBT *data, uint32_t flags);
int	__bamc_compressed_put(DBC *dbc, DBT *key, DBT *data, uint32_t flags);
int	__bamc_compressed_del(DBC *dbc, uint32_t flags);
int	__bamc_compressed_count(DBC *dbc, db_recno_t *countp);
int	__bamc_compressed_cmp(DBC *dbc, DBC *other, int *resultp);
int	__bamc_compressed_bulk_del(DBC *dbc, DBT *key, uint32_t flags);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_DB_DB_AM_CALLS_H */
