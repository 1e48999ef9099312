/*
 * log/log.h --
 *	The write-ahead log: the log region (LOG), each process's handle on it
 *	(DB_LOG), the log files and their header, record framing, flushing
 *	with group commit, log cursors, configuration and statistics.
 *
 *	Files:
 *	  log.cpp	  region open/close, finding the end of the log, file
 *			  names and file checks, truncation and zeroing
 *	  log_put.cpp	  appending records, starting files, DB_ENV->log_put,
 *			  DB_ENV->log_file
 *	  log_flush.cpp	  writing and syncing the log, group commit
 *	  log_get.cpp	  log cursors (DB_ENV->log_cursor, DB_LOGC)
 *	  log_method.cpp  configuration methods, log_compare, page-LSN check,
 *			  the method table
 *	  log_stat.cpp	  DB_ENV->log_stat and the printers
 *	  log_archive.cpp DB_ENV->log_archive, the stable LSN, auto-remove
 *	  log_inmem.cpp	  the in-memory log: files in a ring in the buffer
 *	  logrec.h, logrec.cpp the body form shared by every log record
 *			  type and its table-driven writer and reader
 *	  log_int.h	  what only these files share
 *	The file registry (log file ids of database files) is dbreg/dbreg.h.
 *
 * ON-DISK FORMAT.  Every integer below is little-endian on disk whatever
 * the host; the writers and readers encode byte by byte.
 *
 *   A log file "log.%010d" (older "log.%05d" is still read) is a sequence
 *   of records; each record is a header followed by its body.
 *
 *   Record header, unencrypted (12 bytes):
 *	off size field	  meaning
 *	  0    4 prev	  offset in this file of the previous record; in the
 *			  file-header record the offset of the last record
 *			  of the previous file (0 in file 1)
 *	  4    4 len	  header size + body length
 *	  8    4 chksum	  4-byte hash of the body, XORed with prev and len
 *			  (version 16; older versions: the plain hash)
 *   Record header, encrypted environment (48 bytes):
 *	  0    4 prev
 *	  4    4 len	  the body length counted is the padded length
 *	  8   20 chksum	  HMAC-SHA1 of the encrypted body; word 0 ^= prev,
 *			  word 1 ^= len (version 16), as host words
 *	 28   16 iv	  the IV the body was encrypted with (bytes)
 *	 44    4 orig_size unpadded body length
 *   End of log: prev, len and the first checksum byte all zero.
 *
 *   File-header record, at offset 0 of every file; body (16 bytes):
 *	  0    4 magic	  0x040988
 *	  4    4 version  16; 8 and 10-15 are older formats still read
 *	  8    4 log_size the file's maximum size
 *	 12    4 reserved 0
 *   so the first ordinary record of an unencrypted file is at offset 28.
 *
 * LOG STATES (one log region, its current file):
 *	UNSTARTED   lsn.offset == 0: no header record for the current file
 *		    yet.  __log_put_next starts the file (__log_start_new_file).
 *	OPEN	    records are placed at lsn; bytes from w_off on are in the
 *		    buffer (b_off of them), bytes before w_off are in the file.
 *	FLUSHING    in_flush > 0: a thread syncs with region_mutex released;
 *		    newcomers needing a sync park on LOG_COMMIT records.
 *	Transitions: __log_put_next/__log_start_new_file (UNSTARTED->OPEN and
 *	file switch), __log_flush_locked (OPEN->FLUSHING->OPEN),
 *	__log_truncate_to_lsn (moves lsn back).
 *
 * INVARIANTS:
 *	1. f_lsn <= s_lsn-or-later: every byte before s_lsn is on stable
 *	   storage, and s_lsn <= lsn.
 *	2. On disk, the buffer holds the bytes of file lsn.file from offset
 *	   w_off for b_off bytes; b_off < buffer_size between calls.  In
 *	   memory, b_off is the ring position of lsn (log_inmem.cpp).
 *	3. lsn.offset - len is the offset of the last record written (or the
 *	   header record when only it was written).
 *	4. A record is never split across files; lsn.offset <= log_size,
 *	   except after the largest record a file can take: the limit counts
 *	   the file-header record's body but not its header, so such a file
 *	   ends up to one record header past log_size.
 *	5. Files are written only at w_off, never below it.
 *	6. LOG_COMMIT records are on exactly one of commit_list and
 *	   free_commit_list; those on free_commit_list hold their mutex
 *	   locked, so that the owner's next lock blocks.
 */
#ifndef KDB_LOG_LOG_H
#define KDB_LOG_LOG_H

#include <stdint.h>
#include <stddef.h>

/* -------------------------------------------------------------------------
 * Constants of the format and the defaults.
 */
#define	DB_LOGMAGIC		0x040988
#define	DB_LOGVERSION		16	/* The version this system writes. */
#define	DB_LOGOLDVER		8	/* Oldest version read. */
#define	DB_LOGCHKSUM_HDR_VER	12	/* From here on the header is mixed in. */

#define	LOG_NAME_FMT		"log.%010d"
#define	LOG_OLD_NAME_FMT	"log.%05d"
#define	LOG_NAME_PREFIX		"log."

#define	LG_BSIZE_DEFAULT	32000
#define	LG_BSIZE_INMEM		(1024 * 1024)
#define	LG_MAX_DEFAULT		(10 * 1024 * 1024)
#define	LG_MAX_INMEM		(256 * 1024)
#define	LG_BASE_REGION_SIZE	130000
#define	LOG_MEGABYTE		0x100000

#define	HDR_NORMAL_SZ		12
#define	HDR_CRYPTO_SZ		48
#define	LOGP_SIZE		16	/* File-header body. */

/* Largest record a cursor accepts before it knows the file's size. */
#define	LOGC_MAX_RECORD		0x100000
#define	LOGC_BUF_SIZE		32000

/* Log-write flags (__log_write_record, DB_ENV->log_put). */
#define	LOG_PUT_FLUSH		0x01
#define	LOG_PUT_CHECKPOINT	0x02
#define	LOG_PUT_COMMIT		0x04
#define	LOG_PUT_NOCOPY		0x08
#define	LOG_PUT_NOT_DURABLE	0x10
#define	LOG_PUT_NOSYNC_WRITE	0x20
#define	LOG_PUT_PUBLIC_MASK	0x2f

/* Status of a log file as the file check reports it. */
typedef enum {
	DB_LV_INCOMPLETE = 0,	/* header record missing, short or zero */
	DB_LV_NONEXISTENT = 1,	/* no log file */
	DB_LV_NORMAL = 2,	/* current format */
	DB_LV_OLD_READABLE = 3,	/* versions 8, 10-15 */
	DB_LV_OLD_UNREADABLE = 4 /* 9, 7 and below, or big-endian */
} logfile_validity;

/* -------------------------------------------------------------------------
 * In-memory forms of the on-disk structures.
 */

/* LOG_FILE_HEADER: the file-header body, host order in memory. */
typedef struct __log_persist {
	uint32_t magic;
	uint32_t version;
	uint32_t log_size;
	uint32_t reserved;
} LOG_FILE_HEADER;

/*
 * HDR: a record header in host order.  The first 48 bytes are laid out
 * as the encrypted on-disk header (prev, len, chksum, iv, orig_size) so
 * that the checksum helper finds prev at 0, len at 4 and the checksum at
 * 8; `size' is the on-disk header size (12 or 48) and is never written.
 */
typedef struct __hdr {
	uint32_t prev;
	uint32_t len;
	uint8_t	 chksum[20];
	uint8_t	 iv[16];
	uint32_t orig_size;
	size_t	 size;
} HDR;

/* -------------------------------------------------------------------------
 * Shared lists in the log region: region offsets (plain addresses in a
 * private environment), 0 meaning none.  An allocation never lies at
 * offset 0 (the allocator's header does), so 0 is free to mean "none".
 */
typedef struct __log_list {
	roff_t first;
	roff_t last;
} LOG_LIST;

typedef struct __log_link {
	roff_t next;
	roff_t prev;
} LOG_LINK;

/*
 * LOG_COMMIT --
 *	A committer waiting for a sync, in the log region.  All fields under
 *	region_mutex except `mutex', which the owner locks to sleep and a
 *	flusher unlocks to wake it.  Never freed while the region lives.
 */
typedef struct __log_commit {
	db_mutex_t mutex;		/* "txn commit", self-block */
	uint32_t pad;
	DB_LSN	 lsn;			/* LSN the waiter needs on disk */
	LOG_LINK links;			/* commit_list or free_commit_list */
#define	LOG_COMMIT_ELECTED	0x1	/* Chosen to perform the next sync. */
	uint32_t flags;
	uint32_t pad2;
} LOG_COMMIT;

/*
 * LOG --
 *	The primary structure of the log region; the region's first
 *	allocation.  Guards:
 *	  region_mutex	      everything not listed below; also the region
 *			      allocator's mutex
 *	  fname_list_mutex    fname_list, fid_max, free_id_stack,
 *			      free_id_count, free_id_slots and every FNAME's
 *			      id and saved_id (dbreg/dbreg.h)
 *	  flush_mutex	      together with region_mutex: s_lsn changes
 *			      only while both are held; s_lsn may be read
 *			      without a lock for a fast "already synced" test
 *	  set at creation, read-only after: buffer_off, buffer_size,
 *			      regionmax, persist.magic
 */
typedef struct __log {
	db_mutex_t region_mutex;
	db_mutex_t fname_list_mutex;
	LOG_FILE_HEADER	 persist;
	LOG_LIST fname_list;
	int32_t	 fid_max;
	uint32_t pad0;
	roff_t	 free_id_stack;
	uint32_t free_id_count;
	uint32_t free_id_slots;

	DB_LSN	 lsn;			/* End of the log: the next LSN. */
	DB_LSN	 f_lsn;			/* LSN of the buffer's first record. */
	size_t	 b_off;			/* Bytes in the buffer. */
	uint32_t w_off;			/* File offset of the buffer. */
	uint32_t len;			/* Length of the last record. */
	DB_LSN	 active_lsn;		/* In-memory log only. */
	size_t	 a_off;

	db_mutex_t flush_mutex;
	int32_t	 in_flush;		/* Syncs in progress. */
	DB_LSN	 s_lsn;			/* Everything before it is synced. */

	struct __db_log_stat stat;	/* Counters. */
	int64_t	 timestamp;		/* Changes at every file removal. */

	/* Replication state: created and zeroed here. */
	DB_LSN	 max_perm_lsn;
	DB_LSN	 ready_lsn;
	roff_t	 bulk_buf;
	size_t	 bulk_off;
	uint32_t bulk_len;
	uint32_t bulk_flags;

	DB_LSN	 cached_ckp_lsn;	/* Last checkpoint seen by find-end. */
	uint32_t regionmax;
	uint32_t pad1;
	roff_t	 buffer_off;
	uint32_t buffer_size;
	uint32_t log_size;		/* Maximum size of the current file. */
	uint32_t next_log_size;		/* ... of files started from now. */
	uint32_t filemode;
	uint32_t db_log_autoremove;
	uint32_t db_log_inmemory;
	uint32_t commit_waiters;	/* Parked committers not yet woken. */
	uint32_t commit_expect;		/* Committers the last flush served
					   or left waiting: the group the
					   elected flusher gathers. */
	DB_LSN	 commit_lsn;		/* Highest LSN a waiter asked for. */
	LOG_LIST commit_list;
	LOG_LIST free_commit_list;
	LOG_LIST inmem_files;		/* FILESTARTs, oldest first. */
	LOG_LIST free_inmem_files;
} LOG;

/*
 * FILESTART --
 *	One file of an in-memory log: its number and the ring position of
 *	its offset 0.  In the log region, under region_mutex; reused through
 *	free_inmem_files.
 */
typedef struct __filestart {
	uint32_t file;
	uint32_t pad;
	size_t	 b_off;
	LOG_LINK links;
} FILESTART;

/* Bytes of the zero end mark between files of an in-memory log. */
#define	LOG_INMEM_EOF_MARK	56

struct __db_entry;

/*
 * DB_LOG --
 *	One process's handle on the log, ENV lg_handle.  Guards:
 *	  mutex		dbentry, dbentry_count (process-private)
 *	  file_handle, open_file, file_timestamp, wb_off: the log region's
 *			region_mutex (only the writer and the flusher touch
 *			them, both holding it)
 *	  the rest	set at open, read-only after; `flags' is changed
 *			only by configuration calls of the owning process
 */
typedef struct __db_log {
	db_mutex_t mutex;
	uint32_t sync_usec;		/* This process's last log sync. */
	struct __db_entry *dbentry;	/* Registry (dbreg/dbreg.h). */
	int32_t	 dbentry_count;
	uint32_t open_file;
	DB_FH	*file_handle;
	int64_t	 file_timestamp;
	uint32_t wb_off;		/* Writing out asked for up to here. */
	uint8_t	*buffer;
	ENV	*env;
	REGINFO	 reginfo;
#define	DBLOG_AUTOREMOVE	0x01
#define	DBLOG_DIRECT		0x02
#define	DBLOG_DSYNC		0x04
#define	DBLOG_FORCE_OPEN	0x08
#define	DBLOG_INMEMORY		0x10
#define	DBLOG_OPENFILES		0x20
#define	DBLOG_RECOVER		0x40
#define	DBLOG_ZERO		0x80
	uint32_t flags;
} DB_LOG;

#define	LOG_PRIMARY(dblp)	((LOG *)(dblp)->reginfo.primary)

/*
 * LOG_REGION_HELD --
 *	For assertions: the caller holds the log's region_mutex, unless the
 *	region is still being opened (its allocator not yet under
 *	region_mutex), when no other thread can reach it.
 */
#define	LOG_REGION_HELD(dblp)						\
	((dblp)->reginfo.mtx_alloc != LOG_PRIMARY(dblp)->region_mutex ||	\
	    MUTEX_IS_OWNED((dblp)->env, LOG_PRIMARY(dblp)->region_mutex))

/*
 * LOG_INVARIANTS_HOLD --
 *	For assertions where the log's state changes (a record placed, a
 *	flush done, a file started), with region_mutex held: invariant 1
 *	(s_lsn <= lsn), and for a log on disk invariants 2 and 4 (the buffer
 *	ends at lsn and is never full between calls, and the current file
 *	grows past its maximum by one record header at most) and 3 (the last
 *	record lies in the file).
 */
#define	LOG_INVARIANTS_HOLD(dblp)					\
	(LOG_REGION_HELD(dblp) && __log_invariants_hold(LOG_PRIMARY(dblp)))
static inline int
__log_invariants_hold(const LOG *lp)
{
	if (lp->s_lsn.file > lp->lsn.file || (lp->s_lsn.file ==
	    lp->lsn.file && lp->s_lsn.offset > lp->lsn.offset))
		return (0);
	if (lp->db_log_inmemory)
		return (1);
	if (lp->lsn.offset == 0)
		return (lp->b_off == 0);
	return (lp->b_off < lp->buffer_size &&
	    (uint64_t)lp->w_off + lp->b_off == lp->lsn.offset &&
	    (uint64_t)lp->lsn.offset <= (uint64_t)lp->log_size +
	    HDR_CRYPTO_SZ && lp->len <= lp->lsn.offset);
}

#ifdef __cplusplus
extern "C" {
#endif

/* Region and files (log.cpp). */
int	__log_env_defaults(DB_ENV *dbenv);
void	__log_env_free_config(DB_ENV *dbenv);
int	__log_region_open(ENV *env, int create_ok);
int	__log_region_close(ENV *env);
uint32_t __log_mutexes_needed(ENV *env);
int	__log_truncate_to_lsn(ENV *env, DB_LSN *lsn, DB_LSN *ckp_lsn,
	    DB_LSN *trunc_lsnp);
int	__log_cached_ckp_lsn(ENV *env, DB_LSN *ckpp);

/* On-disk headers (log_put.cpp). */
void	__log_hdr_encode(const HDR *hdr, uint8_t *out);
void	__log_hdr_decode(const uint8_t *in, size_t size, HDR *hdr);

/* Writing (log_put.cpp). */
int	__log_current_lsn(ENV *env, DB_LSN *lsnp, uint32_t *mbytesp,
	    uint32_t *bytesp);

/* Flushing (log_flush.cpp). */
int	__log_flush_to_lsn(ENV *env, const DB_LSN *lsnp);

/* Cursors (log_get.cpp). */
int	__log_cursor_create(ENV *env, DB_LOGC **logcp);
int	__logc_destroy(DB_LOGC *logc);
int	__logc_get_record(DB_LOGC *logc, DB_LSN *lsnp, DBT *dbt,
	    uint32_t flags);

/* Configuration and helpers (log_method.cpp). */
int	__log_verify_page_lsn(ENV *env, const char *fname,
	    const DB_LSN *page_lsn);
void	__log_dbenv_methods(DB_ENV *dbenv);
int	__log_printf_internal(ENV *env, DB_TXN *txn, const char *fmt, ...);

/*
 * Set by the transaction subsystem: the begin LSN of the oldest active
 * transaction, starting from the end of the log passed in *lsnp.
 */
extern int (*__log_txn_lowest_active_hook)(ENV *env, DB_LSN *lsnp);

/* Statistics (log_stat.cpp). */
int	__log_print_stats(ENV *env, uint32_t flags);

/*
 * Hooks the transaction subsystem fills when it is built: the last
 * checkpoint LSN it knows (DB_NOTFOUND for none) and a decoder of a
 * checkpoint record body into (ckp_lsn, last_ckp).  Unset, the archive
 * uses the checkpoint LSN cached by the log and finds none.
 */
extern int (*__log_txn_last_ckp_hook)(ENV *env, DB_LSN *lsnp);
extern int (*__log_txn_ckp_decode_hook)(ENV *env, const DBT *rec,
    DB_LSN *ckp_lsnp, DB_LSN *last_ckpp);

#ifdef __cplusplus
}
#endif

#include "log/logrec.h"
#include "dbreg/dbreg.h"

#endif /* !KDB_LOG_LOG_H */
