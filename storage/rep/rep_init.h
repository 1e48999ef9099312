/*
 * rep/rep_init.h --
 *	Client log verification and roll-back (rep/rep_verify.cpp), internal
 *	initialisation on the master (rep/rep_backup.cpp) and on the client
 *	(rep/rep_init.cpp), and the client's page transfer (rep/rep_page.cpp).
 *
 *	The message dispatcher calls the handlers below for REP_VERIFY,
 *	REP_VERIFY_REQ, REP_VERIFY_FAIL, REP_UPDATE_REQ, REP_UPDATE,
 *	REP_PAGE_REQ, REP_PAGE / REP_PAGE_MORE, REP_BULK_PAGE and
 *	REP_PAGE_FAIL; starting, adopting a master and re-requesting call the
 *	entry points that begin verification or initialisation, tear an
 *	initialisation down and ask again for missing pages.
 *
 *	File names in a master's file list are outside input: every name is
 *	checked with __rep_init_name_check before a file is created, opened
 *	or removed by its name.
 *
 *	Arrival stamps are the environment's replication time stamp
 *	(REGENV rep_timestamp) read when the message arrived.
 */
#ifndef KDB_REP_REP_INIT_H
#define KDB_REP_REP_INIT_H

#include "rep/rep_wire.h"

struct __rep;

/*
 * Internal results that never reach the application.  REP_PAGE_UNWANTED:
 * a page message for another file, an older initialisation, or arriving
 * when pages are no longer wanted; the dispatcher turns it into 0.
 * REP_LOCK_CONFLICT: the master could not lock a database's metadata in
 * three tries; the file-list walk ends and nothing is sent.  REP_FILE_DONE:
 * a queue file has no range left to fetch.  The last two never meet (one
 * is the master's, the other the client's) and never leave this module.
 */
#define	REP_PAGE_UNWANTED	(-30890)
#define	REP_LOCK_CONFLICT	(-30891)
#define	REP_FILE_DONE		(-30891)

/* Gap-request flags of __rep_page_gap_request. */
#define	REP_GAP_FORCE		0x1	/* Continue after the page received. */
#define	REP_GAP_REREQUEST	0x2	/* Repeat an earlier request. */

/* The crash-safety file of a client's internal initialisation. */
#define	REP_INITNAME		"__db.rep.init"
#define	REP_INITVERSION		2	/* Format version of the file. */
#define	REP_INITVERSION_OLD	1	/* No version words; lists are v4. */

/*
 * A file list under construction (one per request, private to the
 * calling thread).  The first 16 bytes of buf are kept for the
 * __rep_update head when one is wanted.
 */
typedef struct __rep_file_list {
	uint8_t	*buf;
	size_t	 size;			/* Allocated; doubles as needed. */
	size_t	 fill;			/* Offset of the next free byte. */
	uint32_t count;			/* Entries written. */
	uint32_t version;		/* Message version of the entries. */
} REP_FILE_LIST;

#ifdef __cplusplus
extern "C" {
#endif

/* Client log verification and roll-back (rep/rep_verify.cpp). */
int	__rep_verify(ENV *env, __rep_control_args *rp, DBT *rec, int eid,
	    int64_t savetime);
int	__rep_verify_req(ENV *env, __rep_control_args *rp, int eid);
int	__rep_verify_fail(ENV *env, __rep_control_args *rp);
int	__rep_init_request(ENV *env, int abbreviated);
int	__rep_verify_match(ENV *env, DB_LSN *reclsnp, int64_t savetime);
int	__rep_sync_rollback(ENV *env, DB_LSN *lsnp, DB_LSN *trunclsnp);
int	__rep_log_backup(ENV *env, struct __rep *rep, DB_LOGC *logc,
	    DB_LSN *lsnp);

/* Internal initialisation, master side (rep/rep_backup.cpp). */
int	__rep_update_req(ENV *env, __rep_control_args *rp, int eid);
int	__rep_build_file_list(ENV *env, uint32_t version,
	    REP_FILE_LIST *listp);
/* The named in-memory databases only. */
int	__rep_build_inmem_list(ENV *env, uint32_t version,
	    REP_FILE_LIST *listp);
/* An empty list with room for its head, and its release. */
int	__rep_file_list_init(ENV *env, REP_FILE_LIST *listp);
void	__rep_file_list_free(ENV *env, REP_FILE_LIST *listp);
int	page_req(ENV *env, DB_THREAD_INFO *ip, int eid,
	    __rep_control_args *rp, DBT *rec);
int	rep_mpf_open(ENV *env, DB_MPOOLFILE **mpfp,
	    __rep_fileinfo_args *rfp, uint32_t create);

/* Internal initialisation, client side (rep/rep_init.cpp). */
int	Update_setup(ENV *env, int eid, __rep_control_args *rp, DBT *rec,
	    int64_t savetime);
int	__rep_init_remove_local(ENV *env, uint32_t version, DBT *rec);
int	__rep_remove_nimdbs(ENV *env);
int	__rep_remove_logs(ENV *env);
int	__rep_remove_file(ENV *env, const DBT *uid, const char *name,
	    uint32_t type, uint32_t db_flags);
int	__rep_abbrev_rollback(ENV *env, DB_LSN *lsnp);
int	__rep_log_setup(ENV *env, struct __rep *rep, uint32_t file,
	    uint32_t version, DB_LSN *lsnp);
int	__rep_init_teardown(ENV *env, struct __rep *rep, int force);
/* Release this process's part of an unfinished initialisation (close). */
int	__rep_init_free(ENV *env, struct __rep *rep);
int	__rep_remove_init_file(ENV *env);
/*
 * The clean-up of an initialisation interrupted by a crash, run by an
 * environment open with recovery before recovery (through
 * __rep_init_cleanup).
 */
int	__rep_init_cleanup_files(ENV *env);

/*
 * A name from a master's file list, as one of the data directories
 * resolves it: 0 when it names a plain file inside a data directory,
 * EINVAL (with a message) for an empty or absolute name, one with a
 * ".." component, or one of the environment's own files ("__db."
 * region and replication files other than "__dbp." partitions,
 * "DB_CONFIG", "log." files).
 */
int	__rep_init_name_check(ENV *env, const char *name, size_t len);
/*
 * An entry of a master's list is usable: a 20-byte id, a page size the
 * engine writes (a power of two from 512 to 65536), a known access method
 * and a name __rep_init_name_check accepts (any NUL-terminated name for a
 * named in-memory database); else EINVAL with a message.
 */
int	__rep_pgsize_valid(uint32_t pgsize);
int	__rep_fileinfo_check(ENV *env, const __rep_fileinfo_args *rfp);

/*
 * "__db.rep.init", all integers u32 in the writing host's order:
 *	0	0 (the current format; format 1 starts with a length)
 *	4	REP_INITVERSION
 *	8	message version of the first list (DB_REPVERSION)
 *	12	length L1 of the first list
 *	16	the client's own list: a __rep_update head and its entries
 *	16+L1	message version of the second list
 *	20+L1	length L2
 *	24+L1	the master's REP_UPDATE record as received
 * Format 1 holds one or two (length, list) pairs, lists of version 4.
 */
int	__rep_init_file_write(ENV *env, const uint8_t *list, uint32_t len,
	    DB_FH **fhpp);
int	__rep_init_file_append(ENV *env, DB_FH *fhp, uint32_t version,
	    const DBT *rec);
int	__rep_read_init_file(ENV *env, DB_FH *fhp, uint32_t format,
	    off_t filesize, uint8_t **listp, uint32_t *lenp,
	    uint32_t *versionp);

/* Client page transfer (rep/rep_page.cpp). */
int	__rep_page_receive(ENV *env, DB_THREAD_INFO *ip, int eid,
	    __rep_control_args *rp, DBT *rec);
int	rep_bulk_page(ENV *env, DB_THREAD_INFO *ip, int eid,
	    __rep_control_args *rp, DBT *rec);
int	page_fail(ENV *env, DB_THREAD_INFO *ip, int eid,
	    __rep_control_args *rp, DBT *rec);
int	rep_write_page(ENV *env, DB_THREAD_INFO *ip, struct __rep *rep,
	    __rep_fileinfo_args *msgfp);
int	__rep_page_gap(ENV *env, struct __rep *rep,
	    __rep_fileinfo_args *msgfp, uint32_t type);
int	__rep_filedone(ENV *env, DB_THREAD_INFO *ip, int eid,
	    struct __rep *rep, __rep_fileinfo_args *msgfp, uint32_t type);
int	__rep_queue_filedone(ENV *env, DB_THREAD_INFO *ip,
	    struct __rep *rep, __rep_fileinfo_args *rfp);
/* Both called with the region mutex held. */
int	__rep_nextfile(ENV *env, int eid, struct __rep *rep);
int	__rep_page_gap_request(ENV *env, struct __rep *rep,
	    __rep_fileinfo_args *reqfp, uint32_t gapflags);
int	__rep_fileinfo_copy(ENV *env, const __rep_fileinfo_args *rfp,
	    __rep_fileinfo_args **copyp);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_REP_REP_INIT_H */
