/*
 * db/rec/crdel.h --
 *	The create/delete records of named in-memory databases
 *	(db/rec/crdel_rec.cpp): a database that lives only in the buffer pool
 *	is created, renamed and removed under these records, since no file
 *	operation can describe it.
 *
 * RECORD BODIES.  After the 16-byte common head (log/logrec.h), fields in
 * this order; U is a little-endian u32, I an i32, D a u32 length and its
 * bytes.  Names carry their terminating zero byte in their length; a
 * file id is the database's 20-byte unique id.
 *	type name		 fixed  fields
 *	 138 inmem_create	 32	fileid I (log file id, -1 for none),
 *					name D, fid D, pgsize U
 *	 139 inmem_rename	 28	oldname D, newname D, fid D
 *	 140 inmem_remove	 24	name D, fid D
 *	 142 metasub		 36	fileid I, pgno U, page P, lsn
 */
#ifndef KDB_DB_CRDEL_H
#define KDB_DB_CRDEL_H

#define	DB___crdel_inmem_create		138
#define	DB___crdel_inmem_rename		139
#define	DB___crdel_inmem_remove		140
#define	DB___crdel_metasub		142

typedef struct __crdel_inmem_create_args {
	LOGREC_HEAD hdr;
	int32_t	 fileid;
	uint32_t pad1;
	DBT	 name;
	DBT	 fid;
	uint32_t pgsize;
	uint32_t pad2;
} CRDEL_INMEM_CREATE_ARGS;

/*
 * metasub (142), fixed 36: fileid I, pgno U, page P (the whole page),
 * lsn (the page's LSN before).  The first pages of a new subdatabase or
 * in-memory database, whose creation no file operation logs.
 */
typedef struct __crdel_metasub_args {
	LOGREC_HEAD hdr;
	int32_t	 fileid;
	uint32_t pgno;
	DBT	 page;
	DB_LSN	 lsn;
} CRDEL_METASUB_ARGS;

typedef struct __crdel_inmem_rename_args {
	LOGREC_HEAD hdr;
	DBT	 oldname;
	DBT	 newname;
	DBT	 fid;
} CRDEL_INMEM_RENAME_ARGS;

typedef struct __crdel_inmem_remove_args {
	LOGREC_HEAD hdr;
	DBT	 name;
	DBT	 fid;
} CRDEL_INMEM_REMOVE_ARGS;

#ifdef __cplusplus
extern "C" {
#endif

int	__crdel_inmem_create_write(ENV *env, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, int32_t fileid, const DBT *name, const DBT *fid,
	    uint32_t pgsize);
int	__crdel_inmem_rename_write(ENV *env, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, const DBT *oldname, const DBT *newname,
	    const DBT *fid);
int	__crdel_inmem_remove_write(ENV *env, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, const DBT *name, const DBT *fid);

int	__crdel_metasub_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, uint32_t pgno, const DBT *page, const DB_LSN *lsn);
int	__crdel_metasub_read(ENV *env, const void *rec, uint32_t size,
	    CRDEL_METASUB_ARGS **argpp);
int	__crdel_metasub_recover(ENV *env, DBT *rec, DB_LSN *lsnp,
	    db_recops op, void *info);
int	__db_log_new_page(DB *dbp, DB_TXN *txn, PAGE *pagep);

int	__crdel_inmem_create_read(ENV *env, const void *rec, uint32_t size,
	    CRDEL_INMEM_CREATE_ARGS **argpp);
int	__crdel_inmem_rename_read(ENV *env, const void *rec, uint32_t size,
	    CRDEL_INMEM_RENAME_ARGS **argpp);
int	__crdel_inmem_remove_read(ENV *env, const void *rec, uint32_t size,
	    CRDEL_INMEM_REMOVE_ARGS **argpp);

int	__crdel_inmem_create_recover(ENV *env, DBT *rec, DB_LSN *lsnp,
	    db_recops op, void *info);
int	__crdel_inmem_rename_recover(ENV *env, DBT *rec, DB_LSN *lsnp,
	    db_recops op, void *info);
int	__crdel_inmem_remove_recover(ENV *env, DBT *rec, DB_LSN *lsnp,
	    db_recops op, void *info);

int	__crdel_register_recovery(ENV *env, DB_RECOVERY_TABLE *table);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_DB_CRDEL_H */
