/*
 * dbreg/dbreg.h --
 *	The file registry: log file ids of database files.  Log records name
 *	a database file by a small integer, its log file id; the registry
 *	hands the ids out, keeps one FNAME per registered file in the log
 *	region and, in every process, a table (dbentry) from id to that
 *	process's open handle, and writes the registration record
 *	(dbreg_register, type 2) when a file gets an id, loses it, and at
 *	every checkpoint.
 *
 *	Files: dbreg.cpp (entries, ids, the free-id stack, the per-process
 *	table, checkpoints, failure check), dbreg_rec.cpp (the registration
 *	record: layout, writer, reader), dbreg_recover.cpp (what works on
 *	handles: the record's recovery, opening files for recovery, closing
 *	every handle, ids on demand), dbreg_stat.cpp (printing);
 *	dbreg_int.h holds what only these files share.
 *
 *	Database handles belong to the database layer, which is not part of
 *	this folder; the registry keeps them as opaque pointers and works on
 *	the FNAME the handle code creates through __dbreg_fname_create.
 *
 * FNAME STATES:
 *	CREATED	     __dbreg_fname_create: in the region, id -1, not listed
 *	REGISTERED   __dbreg_take_fileid / __dbreg_set_fileid: id valid, at
 *		     the head of fname_list, open record written
 *	REVOKED	     __dbreg_revoke_all_ids: saved_id = old id, id -1, still
 *		     listed
 *	NOTLOGGED    writing the close record failed: keeps id and list place
 *	freed	     __dbreg_fname_free
 *
 * INVARIANTS:
 *	1. An FNAME with a valid id is on fname_list; ids in use are below
 *	   fid_max; ids on the free stack are below fid_max and not in use.
 *	2. dbentry[id].dbp, when set, belongs to the FNAME holding id.
 *	3. Releasing the highest id lowers fid_max instead of pushing it.
 *
 * Lock order: fname_list_mutex, then the DB_LOG mutex, then the log
 * region mutex (allocations), then an FNAME's thread_mutex.
 */
#ifndef KDB_DBREG_DBREG_H
#define KDB_DBREG_DBREG_H

#include <stdint.h>

#define	DB_LOGFILEID_INVALID	(-1)
#define	DB_FILE_DELETED		(-30898)	/* Internal: file removed. */
#define	DB_DBREG_RECTYPE	2

/* Opcodes of the registration record. */
#define	DBREG_OP_CHECKPOINT	1
#define	DBREG_OP_CLOSE		2
#define	DBREG_OP_OPEN		3
#define	DBREG_OP_PREOPEN	4
#define	DBREG_OP_RECOVERY_CLOSE	5
#define	DBREG_OP_REOPEN		6

/* The registry's steps of growth. */
#define	DBREG_ENTRY_GROW	64
#define	DBREG_STACK_GROW	20

/*
 * The highest log file id a table slot is made for.  Ids are dense (taken
 * from the free stack or fid_max), so no environment comes near it; an id
 * above it comes from a damaged record and would size the table past
 * what memory or an int can hold.
 */
#define	DBREG_MAX_FILEID	0x7fffff

/*
 * FNAME --
 *	One registered file, in the log region.  Guards: links, id, saved_id
 *	fname_list_mutex; txn_ref and the HANDLE_CLOSED flag the entry's
 *	thread_mutex; the names, file_id, s_type and meta_pgno are set at
 *	creation (file_id and s_type may be completed once at first
 *	registration, under fname_list_mutex) and read-only after.
 */
typedef struct __fname {
	LOG_LINK links;
	int32_t	 pid;
	int32_t	 id;
	int32_t	 saved_id;
	uint32_t s_type;
	roff_t	 file_name_off;		/* 0: none */
	roff_t	 db_name_off;		/* 0: none */
	uint32_t meta_pgno;
	uint8_t	 file_id[DB_FILE_ID_SIZE];
	uint32_t create_txn;
	db_mutex_t thread_mutex;
	uint32_t txn_ref;
#define	DB_FNAME_HANDLE_CLOSED	0x01
#define	DB_FNAME_DURABLE	0x02
#define	DB_FNAME_IN_MEMORY	0x04
#define	DB_FNAME_NOTLOGGED	0x08
#define	DB_FNAME_BY_RECOVERY	0x10
#define	DB_FNAME_MARKED_RESTORED 0x20
	uint32_t flags;
} FNAME;

/* One slot of a process's table of open handles; empty when both 0. */
typedef struct __db_entry {
	DB	*dbp;
	int	 is_deleted;
} DB_ENTRY;

/*
 * THE REGISTRATION RECORD (dbreg_rec.cpp writes and reads it), which ties
 * a log file id to a database file.  After the 16-byte common head
 * (log/logrec.h), fields in this order; U is a little-endian u32, I an
 * i32, D a u32 length and its bytes.
 *	type name	    fixed  fields
 *	   2 register	     44    opcode U (DBREG_OP_*), name D (the file
 *				   name with its NUL, the database name for
 *				   an in-memory database; empty for none),
 *				   uid D (the 20-byte unique file id),
 *				   fileid I, ftype U (DBTYPE), meta_pgno U
 *				   (0 for a whole file), create_txn U (the
 *				   creating transaction, 0 when not known)
 * Its fields, once, in body order: the argument structure, the field
 * table and the writer come from this list.
 */
#define	DBREG_REGISTER_FIELDS(X, st)	\
	X(U32, st, opcode) X(DBT, st, name) X(DBT, st, uid) \
	X(I32, st, fileid) X(U32, st, ftype) X(U32, st, meta_pgno) \
	X(U32, st, create_txn)
LOGREC_ARGS(__dbreg_register_args, DBREG_REGISTER_ARGS,
    DBREG_REGISTER_FIELDS);

#ifdef __cplusplus
extern "C" {
#endif

extern const LOGREC_DESC __dbreg_register_desc;

/* The registration record (dbreg_rec.cpp). */
int	__dbreg_register_read(ENV *env, const void *recbuf, uint32_t size,
	    DBREG_REGISTER_ARGS **argpp);

/* Entries and ids (dbreg.cpp). */
int	__dbreg_new_fileid(ENV *env, FNAME *fnp, DB *dbp, LOGREC_TXN *txn,
	    uint32_t opcode);
int	__dbreg_log_file_id(ENV *env, FNAME *fnp, LOGREC_TXN *txn,
	    int32_t id, uint32_t opcode, int need_lock);
int	__dbreg_close_fname_id(ENV *env, FNAME *fnp, uint32_t opcode,
	    int have_lock);
int	__dbreg_close_file(ENV *env, FNAME *fnp, LOGREC_TXN *txn,
	    uint32_t opcode);
int	__dbreg_names_by_uid(ENV *env, const uint8_t *uid, char **fnamep,
	    char **dnamep);
int	__dbreg_log_open_files(ENV *env, uint32_t opcode);
int	__dbreg_mark_all_restored(ENV *env);
int	__dbreg_revoke_all_ids(ENV *env, int restored);
int	__dbreg_failchk_dead(ENV *env);

/* Handles and recovery (dbreg_recover.cpp). */
int	__dbreg_handle_fname_create(DB *dbp, const char *fname,
	    const char *dname, uint32_t create_txn);
int	__dbreg_release_id(DB *dbp, int have_lock, int32_t force_id);
int	__dbreg_fname_destroy(DB *dbp);
int	__dbreg_close_all_files(ENV *env, int restored_only);
int	__dbreg_close_recovery_handles(ENV *env);
int	__dbreg_fileid_to_db(ENV *env, DB_TXN *txn, DB **dbpp, int32_t id,
	    int try_open);
int	__dbreg_register_recovery(ENV *env, DB_RECOVERY_TABLE *table);
/* Gives a handle its log file id the first time it writes a record. */
int	__dbreg_assign_id_on_demand(DB *dbp);

/* Printing (dbreg_stat.cpp). */
int	__dbreg_print_stats(ENV *env, uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif /* !KDB_DBREG_DBREG_H */
