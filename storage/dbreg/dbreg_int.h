/*
 * dbreg/dbreg_int.h --
 *	What only the file registry's own files share.
 */
#ifndef KDB_DBREG_DBREG_INT_H
#define KDB_DBREG_DBREG_INT_H

#ifdef __cplusplus
extern "C" {
#endif

/* The registration record (dbreg_rec.cpp). */
LOGREC_ENV_WRITER_DECL(__dbreg_register_write, LOGREC_TXN,
    DBREG_REGISTER_FIELDS);

/* Entries and ids (dbreg.cpp). */
int	__dbreg_fname_create(ENV *env, const char *file_name,
	    const char *db_name, DBTYPE type, uint32_t meta_pgno,
	    const uint8_t *file_id, uint32_t create_txn, uint32_t am_flags,
	    FNAME **fnpp);
int	__dbreg_fname_free(ENV *env, FNAME *fnp);
/* have_lock is nonzero when the caller already holds fname_list_mutex, as
   __dbreg_assign_id_on_demand does. push says whether the id may be reused: __dbreg_release_id
   passes 0 for a recovery handle unless DBLOG_RECOVER is set. */
int	__dbreg_release_fname_id(ENV *env, FNAME *fnp, int have_lock,
	    int push, int32_t force_id);
/* deleted is 1 for the placeholder handle of a missing file, so that __dbreg_fileid_to_db answers
   DB_FILE_DELETED for the id. */
int	__dbreg_set_fileid(ENV *env, FNAME *fnp, DB *dbp, int32_t id,
	    int deleted);
int	__dbreg_free_id_push(ENV *env, int32_t id);
int32_t	__dbreg_free_id_pop(ENV *env);
void	__dbreg_free_id_remove(ENV *env, int32_t id);
/* Recovery passes a NULL dbp when the record's file is missing or is another file. */
int	__dbreg_entry_set(ENV *env, DB_LOG *dblp, DB *dbp, int32_t id);
int	__dbreg_entry_clear(DB_LOG *dblp, int32_t id);
/* A result of -1 means that no entry has the id; __dbreg_fileid_to_db turns it into ENOENT. */
int	__dbreg_fileid_to_fname(DB_LOG *dblp, int32_t id, int have_lock,
	    FNAME **fnpp);
int	__dbreg_uid_to_fname(DB_LOG *dblp, const uint8_t *uid,
	    int have_lock, FNAME **fnpp);
const char *__dbreg_fname_name(ENV *env, const FNAME *fnp);

/* Handles and recovery (dbreg_recover.cpp). */
int	__dbreg_open_for_recovery(ENV *env, DB_TXN *txn, DB_LOG *dblp,
	    const uint8_t *uid, const char *name, DBTYPE ftype, int32_t id,
	    uint32_t meta_pgno, void *rectable, uint32_t create_txn,
	    uint32_t opcode);
int	__dbreg_register_recover(ENV *env, DBT *dbtp, DB_LSN *lsnp,
	    db_recops op, void *info);

/* Printing (dbreg_stat.cpp). */
void	__dbreg_print_fname(ENV *env, const FNAME *fnp);

#ifdef __cplusplus
}
#endif

#endif /* !KDB_DBREG_DBREG_INT_H */
