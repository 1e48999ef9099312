/*
 * fileops/fop_int.h --
 *	What only the file operations' own files share.
 */
#ifndef KDB_FILEOPS_FOP_INT_H
#define KDB_FILEOPS_FOP_INT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Records (fop_rec.cpp). */
extern const LOGREC_DESC __fop_create_desc, __fop_create_42_desc,
    __fop_remove_desc, __fop_write_desc, __fop_write_42_desc,
    __fop_rename_desc, __fop_rename_noundo_desc, __fop_rename_42_desc,
    __fop_file_remove_desc;
/* __fop_create_logged adds LOG_PUT_FLUSH to the flags, so this record is on disk before the file
   can exist. Name lengths count the zero byte: "a.db" is logged as 5 bytes. */
LOGREC_ENV_WRITER_DECL(__fop_create_write, DB_TXN, FOP_CREATE_FIELDS);
/* Written without a forced flush, since inside a transaction the file itself stays until the
   outermost commit. */
LOGREC_ENV_WRITER_DECL(__fop_remove_write, DB_TXN, FOP_REMOVE_FIELDS);
LOGREC_ENV_WRITER_DECL(__fop_write_write, DB_TXN, FOP_WRITE_FIELDS);
LOGREC_ENV_WRITER_DECL(__fop_rename_write, DB_TXN, FOP_RENAME_FIELDS);
LOGREC_ENV_WRITER_DECL(__fop_rename_noundo_write, DB_TXN, FOP_RENAME_FIELDS);
/* __fop_rename_logged picks type from with_undo. Both types share one field list, so type alone
   tells recovery whether the rename may be undone. appname and type are neighbouring uint32_t
   arguments, and swapping them would compile silently. */
int	__fop_rename_common_write(ENV *env, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, const DBT *oldname, const DBT *newname,
	    const DBT *dirname, const DBT *fileid, uint32_t appname,
	    uint32_t type);
LOGREC_ENV_WRITER_DECL(__fop_file_remove_write, DB_TXN,
    FOP_FILE_REMOVE_FIELDS);
int	__fop_create_read(ENV *env, const void *rec, uint32_t size,
	    FOP_CREATE_ARGS **argpp);
/* Shares type 143 with the current form but lacks dirname, so its fixed part is 28 bytes, not 32.
   The type number cannot tell the two apart. */
int	__fop_create_42_read(ENV *env, const void *rec, uint32_t size,
	    FOP_CREATE_42_ARGS **argpp);
int	__fop_remove_read(ENV *env, const void *rec, uint32_t size,
	    FOP_REMOVE_ARGS **argpp);
int	__fop_write_read(ENV *env, const void *rec, uint32_t size,
	    FOP_WRITE_ARGS **argpp);
int	__fop_write_42_read(ENV *env, const void *rec, uint32_t size,
	    FOP_WRITE_42_ARGS **argpp);
int	__fop_rename_read(ENV *env, const void *rec, uint32_t size,
	    FOP_RENAME_ARGS **argpp);
/* One reader serves both old rename types, 146 and 150, as their bodies are the same. */
int	__fop_rename_42_read(ENV *env, const void *rec, uint32_t size,
	    FOP_RENAME_42_ARGS **argpp);
int	__fop_file_remove_read(ENV *env, const void *rec, uint32_t size,
	    FOP_FILE_REMOVE_ARGS **argpp);

/* Primitives (fop_basic.cpp). */
int	__fop_rename_logged(ENV *env, DB_TXN *txn, const char *oldname,
	    const char *newname, const char *dirname, const uint8_t *fileid,
	    FILE_KIND appname, int with_undo, uint32_t flags);

/* Recovery (fop_recover.cpp). */
int	__fop_recover_create(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
	    void *info);
int	__fop_recover_create_old(ENV *env, DBT *rec, DB_LSN *lsnp,
	    db_recops op, void *info);
int	__fop_recover_remove(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
	    void *info);
int	__fop_recover_write(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
	    void *info);
int	__fop_recover_write_old(ENV *env, DBT *rec, DB_LSN *lsnp,
	    db_recops op, void *info);
int	__fop_recover_rename(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
	    void *info);
int	__fop_recover_rename_noundo(ENV *env, DBT *rec, DB_LSN *lsnp,
	    db_recops op, void *info);
int	__fop_recover_rename_old(ENV *env, DBT *rec, DB_LSN *lsnp,
	    db_recops op, void *info);
int	__fop_recover_rename_noundo_old(ENV *env, DBT *rec, DB_LSN *lsnp,
	    db_recops op, void *info);
int	__fop_recover_file_remove(ENV *env, DBT *rec, DB_LSN *lsnp,
	    db_recops op, void *info);

/* Opening and creating database files (fop_setup.cpp). */
int	__fop_pagesize_from_fs(DB *dbp, DB_FH *fhp, const char *path);

/*
 * Named in-memory databases (fop_inmem.cpp): creation, metadata page,
 * the rename dummy and its swap.
 */
int	__fop_memfile_read_meta(DB *dbp, DB_TXN *txn, const char *name,
	    uint32_t flags);
/* Zeroes dbp->page_size bytes before filling in the header, so the page size must be settled
   first. */
int	__fop_memfile_write_meta(DB *dbp, DB_TXN *txn, uint32_t magic);
/* On success the magic and the 20-byte id are also copied to mbuf at offsets 12 and 52, so mbuf
   needs at least 72 bytes. On failure mbuf is left untouched. */
int	__fop_dummy_create_mem(DB *tmpdbp, DB_TXN *stxn, const char *back,
	    uint8_t *mbuf);
/* Commits stxn itself on success; an error before that commit leaves stxn for the caller to
   resolve. old moves to newname first, which frees old for the dummy. After a wait for another
   holder the probe starts again with a new handle, because newname may have changed meanwhile. */
int	__fop_dummy_swap_mem(DB *dbp, DB *tmpdbp, DB_TXN *stxn,
	    const char *old, const char *newname, const char *back,
	    DB_LOCKER *locker);

/* A metadata page's type, id and rename mark into dbp (fop_setup.cpp). */
void	__fop_meta_header(const DB *dbp, uint32_t magic, void *page);

/* A fresh cache file, no id, for an in-memory handle (fop_setup.cpp). */
int	__fop_inmem_reset(DB *dbp);

/* The environment lock of a locker; a lock release (fop_setup.cpp). */
int	__fop_env_lock_get(ENV *env, DB_LOCKER *locker, DB_LOCK *elockp);
/* The exit path of __fop_dummy_swap_mem passes a lock that may only have been through LOCK_INIT,
   so an unheld lock must stay acceptable here. */
int	__fop_lock_put(ENV *env, DB_LOCK *lockp);

/* Removing and renaming database files (fop_rename.cpp). */
int	__fop_dummy_create_disk(DB *tmpdbp, DB_TXN *stxn, const char *back,
	    uint8_t *mbuf);
int	__fop_dummy_swap_disk(DB *dbp, DB *tmpdbp, DB_TXN *stxn,
	    const char *old, const char *newname, const char *back,
	    DB_LOCKER *locker);

#ifdef __cplusplus
}
#endif

#endif /* !KDB_FILEOPS_FOP_INT_H */
