/*
 * db/ops/db_ops.h --
 *	Operations on whole databases: remove and rename (db_remove.cpp,
 *	db_rename.cpp) with their handle and environment forms, and the
 *	two fault-injection points that remove, rename and truncate share.
 *
 *	Files:
 *	  db_remove.cpp      DB->remove, DB_ENV->dbremove, the name-operation
 *	                     entry protocol
 *	  db_rename.cpp      DB->rename, DB_ENV->dbrename
 *	  db_truncate.cpp    DB->truncate
 *	  db_reset.cpp       DB_ENV->fileid_reset and DB_ENV->lsn_reset
 *	  db_upg.cpp         DB->upgrade
 *	  db_join.cpp        join cursors (DB->join)
 *	  db_sort_multiple.cpp DB->sort_multiple
 *	  partition.h        partitioned databases: the description, the
 *	  partition.cpp      handles and the choice of a partition
 *	  partition_cursor.cpp the cursor of a partitioned handle
 */
#ifndef KDB_DB_DB_OPS_H
#define KDB_DB_DB_OPS_H

/* The fault-injection points of the operations that destroy. */
#define	DB_TEST_PREDESTROY	8	/* Before anything is destroyed. */
#define	DB_TEST_POSTDESTROY	3	/* After it is destroyed. */

/* Internal only: also delete a leftover backup of the database. */
#define	DB_REMOVE_FORCE		0x00000001

/* Open flag of the private handle of a subdatabase removal. */
#define	DB_OPEN_WRITE		0x00008000

#ifdef __cplusplus
extern "C" {
#endif

/* The entry protocol of the name operations (db_remove.cpp). */
typedef int (*db_name_op_body)(DB *, DB_THREAD_INFO *, DB_TXN *, uint32_t,
	    void *);
int	__db_env_name_op(DB_ENV *dbenv, DB_TXN *txn, uint32_t flags,
	    const char *method, const char *flagname, uint32_t allowed,
	    db_name_op_body body, void *arg);
int	__db_handle_name_op(DB *dbp, uint32_t flags, const char *method,
	    db_name_op_body body, void *arg);

/* Remove (db_remove.cpp). */
int	__db_remove_pp(DB *dbp, const char *name, const char *subdb,
	    uint32_t flags);
int	__env_dbremove_pp(DB_ENV *dbenv, DB_TXN *txn, const char *name,
	    const char *subdb, uint32_t flags);
int	__db_remove_and_close(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *name, const char *subdb, uint32_t flags);
int	__db_remove_internal(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *name, const char *subdb, uint32_t flags);
int	__db_test_point(DB *dbp, int point);
void	__db_open_failed_remove(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *fname, const char *dname);
int	__db_real_txn(const DB_TXN *txn);
int	__db_close_for_txn(DB *dbp, DB_TXN *txn, uint32_t flags);
int	__db_env_file_name(const char *path);

/* Rename (db_rename.cpp). */
int	__db_rename_file(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *name, const char *subdb, const char *newname,
	    int with_parts);
int	__db_rename_pp(DB *dbp, const char *name, const char *subdb,
	    const char *newname, uint32_t flags);
int	__env_dbrename_pp(DB_ENV *dbenv, DB_TXN *txn, const char *name,
	    const char *subdb, const char *newname, uint32_t flags);
int	__db_rename_and_close(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *name, const char *subdb, const char *newname);
int	__db_rename_internal(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *name, const char *subdb, const char *newname);

/* Sorting bulk buffers (db_sort_multiple.cpp). */
int	__db_sort_multiple(DB *dbp, DBT *key, DBT *data, uint32_t flags);
int	__db_compare_both(DB *dbp, const DBT *akey, const DBT *adata,
	    const DBT *bkey, const DBT *bdata);
int	__db_bulk_quicksort(DB *dbp, DBT *key, DBT *data, uint32_t *kstart,
	    uint32_t *kend, uint32_t *dstart, uint32_t *dend, uint32_t size);

/* File-id and LSN reset (db_reset.cpp). */
#define	DB_MASTER_RDWR		0x00002000	/* Open the whole file. */
int	__env_fileid_reset_pp(DB_ENV *dbenv, const char *name,
	    uint32_t flags);
int	__env_lsn_reset_pp(DB_ENV *dbenv, const char *name, uint32_t flags);
int	__env_fileid_reset(ENV *env, DB_THREAD_INFO *ip, const char *name,
	    int encrypted);
int	__env_lsn_reset(ENV *env, DB_THREAD_INFO *ip, const char *name,
	    int encrypted);
int	__db_reset_page_lsns(DB_MPOOLFILE *mpf, DB_THREAD_INFO *ip);

/* Truncate (db_truncate.cpp). */
int	__db_truncate_pp(DB *dbp, DB_TXN *txn, uint32_t *countp,
	    uint32_t flags);
int	__db_truncate_records(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    uint32_t *countp);
int	__db_cursors_active_check(DB *dbp);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_DB_DB_OPS_H */
