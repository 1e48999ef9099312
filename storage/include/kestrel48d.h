/*
 * kestrel48d.h --
 *	The storage engine's public C interface: error codes, flag values,
 *	the key/data item, the log sequence number and the environment handle
 *	with its method table.
 *
 *	The header is plain C (C99) so that C programs can include it; the
 *	library itself is compiled as C++ and sees every declaration through
 *	extern "C".  Every handle operation is a function pointer in the
 *	handle, called with the handle as its first argument:
 *
 *		DB_ENV *dbenv;
 *		if ((ret = db_env_create(&dbenv, 0)) == 0)
 *			ret = dbenv->open(dbenv, "home", DB_CREATE |
 *			    DB_INIT_MPOOL, 0);
 */
#ifndef KESTREL48D_H
#define KESTREL48D_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * DB_EXPORT marks the functions the shared library exports.  The library is
 * built with every other symbol hidden, so its internals are neither part of
 * its binary interface nor replaceable by an application's own function of
 * the same name.
 */
#if defined(__GNUC__)
#define	DB_EXPORT	__attribute__((visibility("default")))
#else
#define	DB_EXPORT
#endif

/* Library version: the numbers db_version returns and regions record. */
#define	DB_VERSION_MAJOR	4
#define	DB_VERSION_MINOR	8
#define	DB_VERSION_PATCH	26

/* -------------------------------------------------------------------------
 * Scalar types.
 */
typedef uint32_t db_mutex_t;	/* Mutex id: index into the mutex region. */
typedef uint32_t db_pgno_t;	/* Page number. */
typedef uint32_t db_recno_t;	/* Record number. */
typedef uint32_t db_timeout_t;	/* Timeout in microseconds. */
typedef uint16_t db_indx_t;	/* Index on a page. */
typedef uint32_t db_threadid_t;	/* Thread id as the thread hooks give it. */
typedef int	 db_pid_t;	/* Process id as the thread hooks give it. */

/* Access methods. */
typedef enum {
	DB_BTREE = 1,
	DB_HASH = 2,
	DB_RECNO = 3,
	DB_QUEUE = 4,
	DB_UNKNOWN = 5		/* Resolved from the file's metadata. */
} DBTYPE;

/* The operation a log-record handler is asked to perform. */
typedef enum {
	DB_TXN_ABORT = 0,
	DB_TXN_APPLY = 1,
	DB_TXN_BACKWARD = 3,
	DB_TXN_FORWARD = 4,
	DB_TXN_OPENFILES = 5,
	DB_TXN_POPENFILES = 6,
	DB_TXN_PRINT = 7
} db_recops;

/*
 * Lock modes: the indexes of the conflict matrix.  WRITE, IWRITE, IWR and
 * WAS_WRITE are write modes.
 */
typedef enum {
	DB_LOCK_NG = 0,
	DB_LOCK_READ = 1,
	DB_LOCK_WRITE = 2,
	DB_LOCK_WAIT = 3,
	DB_LOCK_IWRITE = 4,
	DB_LOCK_IREAD = 5,
	DB_LOCK_IWR = 6,
	DB_LOCK_READ_UNCOMMITTED = 7,
	DB_LOCK_WAS_WRITE = 8
} db_lockmode_t;

/* Operations of a lock vector (DB_ENV->lock_vec); above 10 is refused. */
typedef enum {
	DB_LOCK_OP_DUMP = 0,
	DB_LOCK_OP_GET = 1,
	DB_LOCK_OP_GET_TIMEOUT = 2,
	DB_LOCK_OP_INHERIT = 3,
	DB_LOCK_OP_PUT = 4,
	DB_LOCK_OP_PUT_ALL = 5,
	DB_LOCK_OP_PUT_OBJECT = 6,
	DB_LOCK_OP_PUT_READ = 7,
	DB_LOCK_OP_EXPIRE = 8,
	DB_LOCK_OP_TRADE = 9,
	DB_LOCK_OP_UPGRADE_WRITE = 10
} db_lockop_t;

/* Flags of DB_ENV->lock_get and DB_ENV->lock_vec. */
#define	DB_LOCK_NOWAIT		0x00000001	/* Fail instead of waiting. */
#define	DB_LOCK_SWITCH		0x00000008	/* Queue, release, then wait. */
#define	DB_LOCK_UPGRADE		0x00000010	/* Change the mode in place. */

/* Detail sections of DB_ENV->lock_stat_print (with DB_STAT_*). */
#define	DB_STATS_LOCK_MATRIX	0x00000008
#define	DB_STATS_LOCK_LOCKERS	0x00000010
#define	DB_STATS_LOCK_OBJECTS	0x00000020
#define	DB_STATS_LOCK_PARAMETERS 0x00000040

/* -------------------------------------------------------------------------
 * Handles and records, forward.  Later parts of the library complete them.
 */
struct __db;		typedef struct __db DB;
struct __db_dbt;	typedef struct __db_dbt DBT;
struct __db_env;	typedef struct __db_env DB_ENV;
struct __db_lsn;	typedef struct __db_lsn DB_LSN;
struct __dbc;		typedef struct __dbc DBC;
struct __db_txn;	typedef struct __db_txn DB_TXN;
struct __db_mpoolfile;	typedef struct __db_mpoolfile DB_MPOOLFILE;
struct __db_logc;	typedef struct __db_logc DB_LOGC;
struct __db_sequence;	typedef struct __db_sequence DB_SEQUENCE;
struct __db_lock_u;	typedef struct __db_lock_u DB_LOCK;
struct __db_lockreq;	typedef struct __db_lockreq DB_LOCKREQ;
struct __db_preplist;	typedef struct __db_preplist DB_PREPLIST;
struct __db_lock_stat;	typedef struct __db_lock_stat DB_LOCK_STAT;
struct __db_log_stat;	typedef struct __db_log_stat DB_LOG_STAT;
struct __db_mpool_stat;	typedef struct __db_mpool_stat DB_MPOOL_STAT;
struct __db_mpool_fstat; typedef struct __db_mpool_fstat DB_MPOOL_FSTAT;
struct __db_mutex_stat;	typedef struct __db_mutex_stat DB_MUTEX_STAT;
struct __db_rep_stat;	typedef struct __db_rep_stat DB_REP_STAT;
struct __db_repmgr_stat; typedef struct __db_repmgr_stat DB_REPMGR_STAT;
struct __db_repmgr_site; typedef struct __db_repmgr_site DB_REPMGR_SITE;
struct __db_txn_stat;	typedef struct __db_txn_stat DB_TXN_STAT;
struct __env;		/* The internal record behind a DB_ENV. */
struct __db_fh;		/* An open file. */

/* A key or data item. */
struct __db_dbt {
	void	 *data;		/* Key or data bytes. */
	uint32_t  size;		/* Their length. */
	uint32_t  ulen;		/* Length of a user buffer (DB_DBT_USERMEM). */
	uint32_t  dlen;		/* Partial length (DB_DBT_PARTIAL). */
	uint32_t  doff;		/* Partial offset (DB_DBT_PARTIAL). */
	void	 *app_data;	/* For the application's copy callback. */
	uint32_t  flags;	/* DB_DBT_* */
};

#define	DB_DBT_APP_ALLOCATED	0x001	/* The application owns the bytes. */
#define	DB_DBT_BULK		0x002	/* Bulk buffer. */
#define	DB_DBT_DUPOK		0x004	/* Put as if duplicates were allowed. */
#define	DB_DBT_VALUE_SET	0x008	/* Internal: already holds its value. */
#define	DB_DBT_MALLOC		0x010	/* Return in memory from malloc. */
#define	DB_DBT_KEY_ARRAY	0x020	/* An array of DBTs, size their count. */
#define	DB_DBT_PARTIAL		0x040	/* Partial get or put. */
#define	DB_DBT_REALLOC		0x080	/* Return in memory from realloc. */
#define	DB_DBT_USERCOPY		0x200	/* The application copies the bytes. */
#define	DB_DBT_USERMEM		0x400	/* Return in the user's buffer. */

/*
 * DB_LOCK --
 *	A held lock as its holder keeps it: the lock record's region offset
 *	(0: no lock), the object's hash bucket, the record's generation when
 *	the handle was filled (a release with another generation is refused)
 *	and the mode granted.
 */
struct __db_lock_u {
	int64_t		off;
	uint32_t	bucket;
	uint32_t	generation;
	db_lockmode_t	mode;
};

/* Whether a DB_LOCK holds a lock; LOCK_INIT empties it. */
#define	LOCK_INVALID		0
#define	LOCK_ISSET(lock)	((lock).off != LOCK_INVALID)
#define	LOCK_INIT(lock)		((lock).off = LOCK_INVALID)

/* One request of a lock vector. */
struct __db_lockreq {
	db_lockop_t	op;
	db_lockmode_t	mode;
	db_timeout_t	timeout;	/* DB_LOCK_OP_GET_TIMEOUT */
	DBT		*obj;		/* Object, or put-read object list. */
	DB_LOCK		lock;
};

/* Lock statistics (DB_ENV->lock_stat), freed by the application. */
struct __db_lock_stat {
	uint32_t last_id;		/* Last allocated locker id. */
	uint32_t max_unused_id;		/* Top of the locker id range. */
	uint32_t max_locks;		/* Maximum locks. */
	uint32_t max_lockers;		/* Maximum lockers. */
	uint32_t max_objects;		/* Maximum lock objects. */
	uint32_t partitions;		/* Object partitions. */
	int32_t	 modes;			/* Lock modes. */
	uint32_t lockers;		/* Current lockers. */
	uint32_t locks;			/* Current locks. */
	uint32_t locks_peak;		/* Most locks at any one time. */
	uint32_t bucket_locks_peak;	/* Most locks in one bucket. */
	uint32_t pad0;
	uint64_t lock_steals;		/* Locks taken from other partitions. */
	uint64_t lock_steals_peak;	/* ... by any one partition. */
	uint32_t lockers_peak;		/* Most lockers at any one time. */
	uint32_t objects;		/* Current objects. */
	uint32_t objects_peak;		/* Most objects at any one time. */
	uint32_t bucket_objects_peak;	/* Most objects in one bucket. */
	uint64_t object_steals;		/* Objects taken from others. */
	uint64_t object_steals_peak;	/* ... by any one partition. */
	uint64_t requests;		/* Locks requested. */
	uint64_t releases;		/* Locks released. */
	uint64_t upgrades;		/* Locks upgraded. */
	uint64_t downgrades;		/* Locks downgraded. */
	uint64_t conflict_waits;	/* Conflicts that waited. */
	uint64_t conflict_nowaits;	/* Conflicts that did not wait. */
	uint64_t deadlocks;		/* Requests aborted by the detector. */
	uint32_t lock_timeout;		/* Lock timeout. */
	uint32_t pad1;
	uint64_t lock_timeouts;		/* Lock requests timed out. */
	uint32_t txn_timeout;		/* Transaction timeout. */
	uint32_t pad2;
	uint64_t txn_timeouts;		/* Transactions timed out. */
	uint64_t part_waits;		/* Partition mutex: waited. */
	uint64_t part_nowaits;		/* Partition mutex: did not wait. */
	uint64_t part_max_waits;	/* Most waited partition: waits. */
	uint64_t part_max_nowaits;	/* ... and no-waits. */
	uint64_t objs_waits;		/* Waiting-objects mutex: waited. */
	uint64_t objs_nowaits;		/* ... did not wait. */
	uint64_t lockers_waits;		/* Lockers mutex: waited. */
	uint64_t lockers_nowaits;	/* ... did not wait. */
	uint64_t region_waits;		/* Region mutex: waited. */
	uint64_t region_nowaits;	/* ... did not wait. */
	uint32_t hash_len;		/* Longest hash chain walked. */
	uint32_t pad3;
	uint64_t region_size;		/* Lock region bytes. */
};

/* A log sequence number: log file number and offset in that file. */
struct __db_lsn {
	uint32_t file;
	uint32_t offset;
};

/*
 * One prepared transaction handed back by DB_ENV->txn_recover: its handle
 * and its 128-byte global id (136 bytes on a 64-bit host).
 */
#define	DB_GID_SIZE	128
struct __db_preplist {
	DB_TXN	*txn;
	uint8_t	 gid[DB_GID_SIZE];
};

/* -------------------------------------------------------------------------
 * Transactions: the flags of DB_ENV->txn_begin and DB_TXN->commit, the
 * transaction handle and the transaction statistics.
 *
 * DB_ENV->txn_begin takes DB_TXN_NOSYNC, DB_TXN_SNAPSHOT, DB_TXN_NOWAIT and
 * DB_TXN_WRITE_NOSYNC (the values of DB_ENV->set_flags, below) and these;
 * DB_TXN->commit takes DB_TXN_NOSYNC, DB_TXN_SYNC and DB_TXN_WRITE_NOSYNC.
 */
#define	DB_TXN_SYNC		0x00000004	/* Commit writes and syncs. */
#define	DB_TXN_WAIT		0x00000008	/* Lock requests wait. */
#define	DB_READ_UNCOMMITTED	0x00000200	/* Cursors read uncommitted. */
#define	DB_READ_COMMITTED	0x00000400	/* Cursors read committed. */

/*
 * DB_TXN --
 *	A transaction handle, in process memory, used by one thread at a
 *	time, which changes its lists (kids, events, logs) without a mutex;
 *	the links of the manager's list change under the manager's mutex.
 *	The library frees the handle when the transaction ends: after commit,
 *	abort or discard it must not be used.  The fields before the
 *	operations are the library's.
 */
struct __db_txn {
	struct __db_txnmgr *mgr;	/* The process's transaction manager. */
	DB_TXN	*parent;
	struct __db_thread_info *thread_info;
	uint32_t txnid;
	uint32_t list_stripe;		/* Its stripe of the manager's txn_list. */
	char	*name;			/* The name set_name gave, or NULL. */
	struct __db_locker *locker;
	struct __db_txn_record *record;	/* The transaction's region record. */
	struct __db_rectxn_table *undo_table;
	DB_TXN	*link_next;		/* The manager's txn_list. */
	DB_TXN	*link_prev;
	DB_TXN	*kids;			/* Children, newest first. */
	struct __txn_event *events;	/* Deferred events, in order queued. */
	struct __txn_event *events_last;
	struct __logrec_lr *logs;	/* Not-durable records, newest first. */
	DB_TXN	*child_next;		/* The parent's kids. */
	DB_TXN	*child_prev;
	void	*api_internal;		/* The wrapping interface object. */
	void	*api_internal2;
	int32_t	 cursors;		/* Open cursors in the transaction. */
	uint32_t pad1;

	int  (*abort)(DB_TXN *);
	int  (*commit)(DB_TXN *, uint32_t);
	int  (*discard)(DB_TXN *, uint32_t);
	int  (*get_name)(DB_TXN *, const char **);
	uint32_t (*id)(DB_TXN *);
	int  (*prepare)(DB_TXN *, uint8_t *);	/* DB_GID_SIZE bytes. */
	int  (*set_name)(DB_TXN *, const char *);
	int  (*set_timeout)(DB_TXN *, db_timeout_t, uint32_t);
	void (*get_lsn_targets)(DB_TXN *, DB_LSN **, DB_LSN **);

#define	TXN_CHILD_COMMITTED	0x0001
#define	TXN_CDSGROUP		0x0002
#define	TXN_DEADLOCK_PENDING	0x0008
#define	TXN_LIBRARY_OWNED	0x0020
#define	TXN_NOSYNC		0x0040
#define	TXN_NOWAIT		0x0080
#define	TXN_FOR_CURSOR		0x0100
#define	TXN_READ_COMMITTED	0x0200
#define	TXN_READ_UNCOMMITTED	0x0400
#define	TXN_RESTORED		0x0800
#define	TXN_SNAPSHOT		0x1000
#define	TXN_SYNC		0x2000
#define	TXN_WRITE_NOSYNC	0x4000
#define	TXN_SYNC_FLAGS		(TXN_NOSYNC | TXN_SYNC | TXN_WRITE_NOSYNC)
	uint32_t flags;
};

/* The status of a transaction (TXN_ACTIVE_ENTRY status). */
#define	TXN_ABORTED		1
#define	TXN_COMMITTED		2
#define	TXN_PREPARED		3
#define	TXN_RUNNING		4

/* One active transaction in the transaction statistics. */
typedef struct __db_txn_active {
	uint32_t txnid;
	uint32_t parentid;		/* 0 for a top-level transaction. */
	uint32_t pid;			/* Process and thread that began it. */
	uint32_t tid;
	DB_LSN	 lsn;			/* Its first log record, or 0/0. */
	DB_LSN	 read_lsn;		/* Snapshot read point; all ones unset. */
	uint32_t mvcc_ref;		/* Page versions referencing it. */
	uint32_t status;		/* TXN_ABORTED ... TXN_RUNNING */
	uint8_t	 gid[DB_GID_SIZE];	/* Global id, when prepared. */
	char	 name[51];		/* First 50 bytes of its name, or "". */
} TXN_ACTIVE_ENTRY;

/*
 * Transaction statistics (DB_ENV->txn_stat): one block from the
 * application's allocator, freed with one call: the structure, then the
 * nactive_entries entries that active_array designates, newest first (at
 * most max_txns + max_txns / 10 + 10 of the active transactions).
 */
struct __db_txn_stat {
	uint32_t restored;		/* Prepared, restored by recovery. */
	DB_LSN	 last_ckp;		/* Newest checkpoint, 0/0 none. */
	int64_t	 time_ckp;		/* When it was taken. */
	uint32_t last_txnid;		/* Last transaction id allocated. */
	uint32_t max_txns;		/* Active transactions configured. */
	uint64_t aborts;		/* Transactions aborted. */
	uint64_t begins;		/* Transactions begun. */
	uint64_t commits;		/* Transactions committed. */
	uint32_t active;		/* Transactions active. */
	uint32_t snapshots;		/* Snapshot transactions. */
	uint32_t active_peak;		/* Most active at any one time. */
	uint32_t snapshots_peak;	/* Most snapshot transactions. */
	TXN_ACTIVE_ENTRY *active_array;
	uint64_t region_waits;		/* Region mutex: waited. */
	uint64_t region_nowaits;	/* ... did not wait. */
	uint64_t region_size;		/* Transaction region bytes. */
	uint32_t nactive_entries;	/* Entries held in active_array. */
	uint32_t pad;
};

/* -------------------------------------------------------------------------
 * The log: DB_ENV->log_put flags, log cursor positions, archive flags,
 * the log cursor and the log statistics.
 */
#define	DB_FLUSH		0x00000001	/* Sync through the record. */
#define	DB_LOG_CHKPNT		0x00000002	/* Checkpoint record. */
#define	DB_LOG_COMMIT		0x00000004	/* Commit record. */
#define	DB_LOG_NOCOPY		0x00000008	/* Buffer may be changed. */
#define	DB_LOG_WRNOSYNC		0x00000020	/* Write, do not sync. */

/* Positions of DB_LOGC->get (the cursor get codes). */
#define	DB_CURRENT		6
#define	DB_FIRST		7
#define	DB_LAST			15
#define	DB_NEXT			16
#define	DB_PREV			24
#define	DB_SET			27

/* DB_ENV->log_archive flags. */
#define	DB_ARCHIVE_ABSOLUTE	0x00000001
#define	DB_ARCHIVE_DATA		0x00000002
#define	DB_ARCHIVE_LOG		0x00000004
#define	DB_ARCHIVE_REMOVE	0x00000008

/*
 * DB_LOGC --
 *	A log cursor (DB_ENV->log_cursor), used by one thread at a time and
 *	closed by its owner.  Records returned without a memory flag on the
 *	DBT live in the cursor until its next call.
 */
struct __db_logc {
	struct __env *env;
	struct __db_fh *fh;		/* File open for reading, or NULL. */
	DB_LSN	 lsn;			/* Record under the cursor, 0/0 unset. */
	uint32_t len;			/* Its length, header included. */
	uint32_t prev;			/* Its header's prev. */
	DBT	 ret_dbt;		/* Cursor-owned return memory. */
	DB_LSN	 version_lsn;		/* Where log_version was looked up. */
	uint32_t log_version;
	uint8_t	*buf;			/* Read buffer. */
	uint32_t buf_size;		/* Allocated. */
	uint32_t buf_len;		/* Valid bytes, 0 none. */
	DB_LSN	 buf_lsn;		/* LSN of buf[0]; file = fh's file. */
	uint32_t max_record;		/* Largest plausible length. */

	int (*close)(DB_LOGC *, uint32_t);
	int (*get)(DB_LOGC *, DB_LSN *, DBT *, uint32_t);
	int (*version)(DB_LOGC *, uint32_t *, uint32_t);

#define	DB_LOGC_FROM_DISK	0x1
#define	DB_LOGC_REGION_LOCKED	0x2
#define	DB_LOGC_QUIET		0x4
	uint32_t flags;
};

/* Log statistics (DB_ENV->log_stat), freed by the application. */
struct __db_log_stat {
	uint32_t magic;			/* Log file magic number. */
	uint32_t version;		/* Log file version number. */
	uint32_t mode;			/* Log file permissions mode. */
	uint32_t buffer_size;		/* Log buffer size. */
	uint32_t file_size;		/* Size of new log files. */
	uint32_t ckp_bytes;		/* Bytes since the last checkpoint. */
	uint32_t ckp_mbytes;		/* ... megabytes. */
	uint32_t pad0;
	uint64_t records;		/* Records entered into the log. */
	uint32_t written_bytes;		/* Bytes written. */
	uint32_t written_mbytes;	/* ... megabytes. */
	uint64_t writes;		/* Log file writes. */
	uint64_t overflow_writes;	/* ... because the buffer was full. */
	uint64_t reads;			/* Log file reads. */
	uint64_t flushes;		/* Log file syncs. */
	uint64_t region_waits;		/* Region mutex: waited. */
	uint64_t region_nowaits;	/* ... did not wait. */
	uint32_t cur_file;		/* Current log file number. */
	uint32_t cur_offset;		/* Current log file offset. */
	uint32_t disk_file;		/* Synced through this file ... */
	uint32_t disk_offset;		/* ... and offset. */
	uint32_t max_commits_per_flush;	/* Most commits one sync served. */
	uint32_t min_commits_per_flush;	/* Fewest. */
	uint64_t region_size;		/* Log region bytes. */
};

/*
 * Replication statistics (DB_ENV->rep_stat); counters are u64, values
 * u32, ids int (DB_EID_INVALID: none).  Allocated with the application's
 * allocator and freed by it.
 */
struct __db_rep_stat {
	uint64_t queued_now;		/* Log records queued now. */
	uint32_t startup_complete;	/* The client caught up. */
	uint32_t role;			/* 0 none, 1 client, 2 master. */
	DB_LSN	 next_lsn;		/* Next LSN expected / to be used. */
	DB_LSN	 waiting_lsn;		/* First LSN held after a gap. */
	DB_LSN	 max_perm_lsn;		/* Highest durable permanent LSN. */
	uint32_t next_pgno;		/* Next page expected. */
	uint32_t waiting_pgno;		/* First page held after a gap. */
	uint32_t dupmaster_count;	/* Duplicate masters detected. */
	int	 env_id;		/* This site's id. */
	uint32_t env_priority;		/* This site's priority. */
	uint64_t bulk_full_sends;	/* Bulk sends of a full buffer. */
	uint64_t bulk_oversize;		/* Records larger than the buffer. */
	uint64_t bulk_records;		/* Records added to a bulk buffer. */
	uint64_t bulk_sends;		/* Bulk buffers sent. */
	uint64_t rerequests_received;	/* Re-request messages received. */
	uint64_t requests_received;	/* Requests received by a client. */
	uint64_t requests_missed;	/* Requests a client failed. */
	uint32_t gen;			/* Master generation. */
	uint32_t egen;			/* Election generation. */
	uint64_t log_duplicates;	/* Duplicate log records. */
	uint64_t queued_max;		/* Most log records queued at once. */
	uint64_t queued_total;		/* Log records ever queued. */
	uint64_t log_records;		/* Log records appended. */
	uint64_t log_requested;		/* Log records missed, requested. */
	int	 master_id;		/* Current master. */
	uint64_t master_changes;	/* Times the master changed. */
	uint64_t bad_gen_msgs;		/* Messages of a bad generation. */
	uint64_t msgs_processed;	/* Messages processed. */
	uint64_t msgs_ignored_recovery;	/* Ignored for pending recovery. */
	uint64_t send_failures;		/* Failed sends. */
	uint64_t msgs_sent;		/* Messages sent. */
	uint64_t newsite_msgs;		/* New-site messages received. */
	uint32_t nsites;		/* Sites believed in the group. */
	uint64_t throttled;		/* Sends limited. */
	uint64_t outdated;		/* Outdated conditions. */
	uint64_t page_duplicates;	/* Duplicate page records. */
	uint64_t page_records;		/* Page records applied. */
	uint64_t page_requested;	/* Page records missed, requested. */
	uint64_t txns_applied;		/* Transactions applied. */
	uint64_t startsync_delayed;	/* START_SYNC messages delayed. */
	uint64_t elections;		/* Elections held. */
	uint64_t elections_won;		/* Elections won. */
	int	 election_winner;	/* Winner of the current or last. */
	uint32_t election_winner_gen;
	DB_LSN	 election_winner_lsn;
	uint32_t election_sites;	/* Sites heard from. */
	uint32_t election_votes_needed;
	uint32_t election_winner_priority;
	int	 election_phase;	/* 0 none, 1 or 2. */
	uint32_t election_winner_tiebreaker;
	uint32_t election_votes;	/* Votes received. */
	uint32_t election_sec;		/* Duration of the last election. */
	uint32_t election_usec;
	uint32_t max_lease_sec;		/* The client's highest lease. */
	uint32_t max_lease_usec;
	uint32_t filefail_cleanups;	/* FILE_FAIL clean-ups done. */
};

/*
 * Replication manager statistics (DB_ENV->repmgr_stat): the counters the
 * replication region keeps for every process of the environment, copied
 * into memory the application's allocator gives and the application frees.
 */
struct __db_repmgr_stat {
	uint64_t perm_failed;		/* Permanent messages not acknowledged. */
	uint64_t msgs_queued;		/* Frames queued for network delay. */
	uint64_t msgs_dropped;		/* Frames dropped at the queue limit. */
	uint64_t connection_drop;	/* Established connections dropped. */
	uint64_t connect_fail;		/* Failed new connection attempts. */
};

/*
 * One known site (DB_ENV->repmgr_site_list).  The list is one block of the
 * application's allocator: the entries, then the host names they point at;
 * the application frees the block with one call.
 */
struct __db_repmgr_site {
	int	 eid;			/* The site's environment id. */
	char	*host;			/* Host name, NUL-terminated. */
	unsigned int port;		/* TCP port. */
	uint32_t status;		/* 0 (not started) or DB_REPMGR_SITE_*. */
};
#define	DB_REPMGR_SITE_CONNECTED	1
#define	DB_REPMGR_SITE_DISCONNECTED	2

/* -------------------------------------------------------------------------
 * Error codes.  0 is success; positive values are system error numbers;
 * the library's own codes run from -30999 to -30971.  db_strerror gives the
 * text of each.
 */
#define	DB_BUFFER_SMALL		(-30999)	/* User memory too small. */
#define	DB_DONOTINDEX		(-30998)	/* Secondary callback: no index. */
#define	DB_FOREIGN_CONFLICT	(-30997)	/* Foreign constraint violated. */
#define	DB_KEYEMPTY		(-30996)	/* Key or data deleted/never made. */
#define	DB_KEYEXIST		(-30995)	/* The key/data pair exists. */
#define	DB_LOCK_DEADLOCK	(-30994)	/* Deadlock. */
#define	DB_LOCK_NOTGRANTED	(-30993)	/* Lock unavailable. */
#define	DB_LOG_BUFFER_FULL	(-30992)	/* In-memory log buffer full. */
#define	DB_NOSERVER		(-30991)	/* No RPC server. */
#define	DB_NOSERVER_HOME	(-30990)	/* Home unknown at the server. */
#define	DB_NOSERVER_ID		(-30989)	/* Id unknown at the server. */
#define	DB_NOTFOUND		(-30988)	/* Key/data pair not found. */
#define	DB_OLDVERSION		(-30987)	/* Out-of-date version. */
#define	DB_PAGE_NOTFOUND	(-30986)	/* Requested page not found. */
#define	DB_REP_DUPMASTER	(-30985)	/* There are two masters. */
#define	DB_REP_HANDLE_DEAD	(-30984)	/* Rolled back a commit. */
#define	DB_REP_HOLDELECTION	(-30983)	/* Time to hold an election. */
#define	DB_REP_IGNORE		(-30982)	/* Old or out-of-order message. */
#define	DB_REP_ISPERM		(-30981)	/* Permanent record written. */
#define	DB_REP_JOIN_FAILURE	(-30980)	/* Unable to join the group. */
#define	DB_REP_LEASE_EXPIRED	(-30979)	/* Master lease has expired. */
#define	DB_REP_LOCKOUT		(-30978)	/* API/replication lockout. */
#define	DB_REP_NEWSITE		(-30977)	/* New site entered the system. */
#define	DB_REP_NOTPERM		(-30976)	/* Permanent record not written. */
#define	DB_REP_UNAVAIL		(-30975)	/* Site cannot currently be reached. */
#define	DB_RUNRECOVERY		(-30974)	/* Panic return. */
#define	DB_SECONDARY_BAD	(-30973)	/* Secondary index corrupt. */
#define	DB_VERIFY_BAD		(-30972)	/* Verify failed; bad format. */
#define	DB_VERSION_MISMATCH	(-30971)	/* Environment version mismatch. */

/* Flags of DB->verify. */
#define	DB_SALVAGE_DEEP		0x00000001	/* Salvage every item found. */
#define	DB_NOORDERCHK		0x00000002	/* Skip the key-order checks. */
#define	DB_ORDERCHKONLY		0x00000004	/* Only the key-order check. */
#define	DB_SALVAGE_TEXT		0x00000008	/* Salvage in printable form. */
#define	DB_SALVAGE		0x00000040	/* Salvage instead of verify. */
#define	DB_VERIFY_UNREFERENCED	0x00020000	/* Accepted; changes nothing. */
#define	DB_VERIFY_PARTITION_MEMBER 0x00040000	/* Internal: one partition. */
#ifndef DB_FEEDBACK_VERIFY
#define	DB_FEEDBACK_VERIFY	2		/* Feedback of DB->verify. */
#endif
#define	DB_FEEDBACK_UPGRADE	1		/* Feedback of DB->upgrade. */

/* -------------------------------------------------------------------------
 * Flags of DB_ENV->open (bits outside 0x1ffff are refused).
 */
#define	DB_CREATE		0x00000001	/* Create when missing. */
#define	DB_RECOVER		0x00000002	/* Run normal recovery. */
#define	DB_USE_ENVIRON		0x00000004	/* Use the environment vars. */
#define	DB_USE_ENVIRON_ROOT	0x00000008	/* ... when administrator. */
#define	DB_THREAD		0x00000010	/* Handle is free-threaded. */
#define	DB_FAILCHK		0x00000020	/* Run a failure check. */
#define	DB_INIT_CDB		0x00000040	/* Concurrent data store. */
#define	DB_INIT_LOCK		0x00000080	/* Locking. */
#define	DB_INIT_LOG		0x00000100	/* Logging. */
#define	DB_INIT_MPOOL		0x00000200	/* Buffer pool. */
#define	DB_INIT_REP		0x00000400	/* Replication. */
#define	DB_INIT_TXN		0x00000800	/* Transactions. */
#define	DB_LOCKDOWN		0x00001000	/* Lock regions in memory. */
#define	DB_PRIVATE		0x00002000	/* Regions in the process heap. */
#define	DB_RECOVER_FATAL	0x00004000	/* Run catastrophic recovery. */
#define	DB_REGISTER		0x00008000	/* Join the process registry. */
#define	DB_SYSTEM_MEM		0x00010000	/* Regions in system memory. */

/* Flags of DB_ENV->remove and of database operations. */
#define	DB_FORCE		0x00000001	/* Remove even when in use. */
#define	DB_RDONLY		0x00000400	/* Read-only open. */
#define	DB_TRUNCATE		0x00004000	/* Discard existing contents. */

/*
 * More flags of DB->open: DB_EXCL (with DB_CREATE) fails with EEXIST when
 * the file exists; DB_FCNTL_LOCKING keeps the open file handle for
 * file-lock based locking.
 */
#define	DB_EXCL			0x00000040
#define	DB_FCNTL_LOCKING	0x00000800

/*
 * Flags of DB_ENV->set_flags.  The handle stores them in the internal form
 * DB_ENV_* below.
 */
#define	DB_TXN_NOSYNC		0x00000001
#define	DB_TXN_SNAPSHOT		0x00000002
#define	DB_MULTIVERSION		0x00000004
#define	DB_NOMMAP		0x00000008
#define	DB_TXN_NOWAIT		0x00000010
#define	DB_TXN_WRITE_NOSYNC	0x00000020
#define	DB_CDB_ALLDB		0x00000040
#define	DB_DIRECT_DB		0x00000080
#define	DB_AUTO_COMMIT		0x00000100
#define	DB_DSYNC_DB		0x00000200
#define	DB_NOLOCKING		0x00000400
#define	DB_NOPANIC		0x00000800
#define	DB_OVERWRITE		0x00001000
#define	DB_PANIC_ENVIRONMENT	0x00002000	/* Acts on the region only. */
#define	DB_REGION_INIT		0x00004000
#define	DB_TIME_NOTGRANTED	0x00008000
#define	DB_YIELDCPU		0x00010000

/* DB_ENV flags word (field `flags' of DB_ENV). */
#define	DB_ENV_AUTO_COMMIT	0x00000001
#define	DB_ENV_CDB_ALLDB	0x00000002
#define	DB_ENV_IN_FAILCHK	0x00000004	/* A failure check runs. */
#define	DB_ENV_DIRECT_DB	0x00000008
#define	DB_ENV_DSYNC_DB		0x00000010
#define	DB_ENV_MULTIVERSION	0x00000020
#define	DB_ENV_NOLOCKING	0x00000040
#define	DB_ENV_NOMMAP		0x00000080
#define	DB_ENV_NOPANIC		0x00000100
#define	DB_ENV_OVERWRITE	0x00000200
#define	DB_ENV_REGION_INIT	0x00000400
#define	DB_ENV_RPCCLIENT	0x00000800	/* Never set. */
#define	DB_ENV_RPCCLIENT_GIVEN	0x00001000	/* Never set. */
#define	DB_ENV_TIME_NOTGRANTED	0x00002000
#define	DB_ENV_TXN_NOSYNC	0x00004000
#define	DB_ENV_TXN_NOWAIT	0x00008000
#define	DB_ENV_TXN_SNAPSHOT	0x00010000
#define	DB_ENV_TXN_WRITE_NOSYNC	0x00020000
#define	DB_ENV_YIELDCPU		0x00040000

/* Flag of db_env_create: an RPC client was asked for (accepted, ignored). */
#define	DB_RPCCLIENT		0x00000001

/* Verbosity bits (DB_ENV->set_verbose). */
#define	DB_VERB_DEADLOCK		0x00000001
#define	DB_VERB_FILEOPS			0x00000002
#define	DB_VERB_FILEOPS_ALL		0x00000004
#define	DB_VERB_RECOVERY		0x00000008
#define	DB_VERB_REGISTER		0x00000010
#define	DB_VERB_REPLICATION		0x00000020
#define	DB_VERB_REPMGR_CONNFAIL		0x00000040
#define	DB_VERB_REPMGR_MISC		0x00000080
#define	DB_VERB_REP_ELECT		0x00000100
#define	DB_VERB_REP_LEASE		0x00000200
#define	DB_VERB_REP_MISC		0x00000400
#define	DB_VERB_REP_MSGS		0x00000800
#define	DB_VERB_REP_SYNC		0x00001000
#define	DB_VERB_REP_TEST		0x00002000
#define	DB_VERB_WAITSFOR		0x00004000

/* Timeout kinds (DB_ENV->set_timeout). */
#define	DB_SET_LOCK_TIMEOUT	1
#define	DB_SET_TXN_TIMEOUT	2
#define	DB_SET_REG_TIMEOUT	4

/* Encryption algorithms (DB_ENV->set_encrypt). */
#define	DB_ENCRYPT_AES		0x00000001

/* Events passed to the event_notify callback. */
#define	DB_EVENT_ENV_PANIC		1
#define	DB_EVENT_REGISTRY_ALIVE		2
#define	DB_EVENT_REGISTRY_PANIC		3
/*
 * Replication events (the replication manager sees each first): the site
 * became a client, won an election, became master, learned of a new
 * master (info: the master's int eid), a permanent record was not
 * acknowledged as the policy requires, and a client's start-up is done.
 */
#define	DB_EVENT_REP_CLIENT		4
#define	DB_EVENT_REP_ELECTED		5
#define	DB_EVENT_REP_MASTER		6
#define	DB_EVENT_REP_NEWMASTER		7
#define	DB_EVENT_REP_PERM_FAILED	8
#define	DB_EVENT_REP_STARTUPDONE	9
#define	DB_EVENT_WRITE_FAILED		10	/* A file write failed. */

/*
 * Statistics flags of every stat and stat_print operation.  The lock, log
 * and transaction statistics name the first three DB_STATS_*.
 */
#define	DB_STAT_RESET		0x00000001
#define	DB_STAT_SUBSYSTEMS	0x00000002
#define	DB_STAT_EVERYTHING	0x00000004
#define	DB_STAT_CACHE_DETAIL	0x00000008
#define	DB_STATS_RESET		DB_STAT_RESET
#define	DB_STATS_SUBSYSTEMS	DB_STAT_SUBSYSTEMS
#define	DB_STATS_EVERYTHING	DB_STAT_EVERYTHING

/* Flags of DB_ENV->mutex_alloc. */
#define	DB_MUTEX_PROCESS_PRIVATE	0x00000008
#define	DB_MUTEX_SELF_BLOCK		0x00000010

/*
 * Mutex statistics (DB_ENV->mutex_stat), in memory the application frees.
 * The mutex region keeps its own copy, whose counts change under the
 * region's mutex as mutexes are allocated and freed; stat_regsize is
 * filled only in the copies handed out.
 */
struct __db_mutex_stat {
	uint32_t stat_align;		/* Mutex alignment. */
	uint32_t stat_tas_spins;	/* Test-and-set spins. */
	uint32_t stat_count;		/* Mutexes in the region. */
	uint32_t stat_free;		/* Mutexes on the free list. */
	uint32_t stat_inuse;		/* Mutexes allocated. */
	uint32_t stat_inuse_max;	/* Most ever allocated. */
	uint64_t stat_region_wait;	/* Region mutex: waited. */
	uint64_t stat_region_nowait;	/* Region mutex: did not wait. */
	uint64_t stat_regsize;		/* Region size in bytes. */
};

/* Log configuration options (DB_ENV->log_set_config). */
#define	DB_LOG_AUTO_REMOVE	0x00000001
#define	DB_LOG_DIRECT		0x00000002
#define	DB_LOG_DSYNC		0x00000004
#define	DB_LOG_IN_MEMORY	0x00000008
#define	DB_LOG_ZERO		0x00000010

/* Deadlock detector policies (DB_ENV->set_lk_detect). */
#define	DB_LOCK_DEFAULT		1
#define	DB_LOCK_EXPIRE		2
#define	DB_LOCK_MAXLOCKS	3
#define	DB_LOCK_MAXWRITE	4
#define	DB_LOCK_MINLOCKS	5
#define	DB_LOCK_MINWRITE	6
#define	DB_LOCK_OLDEST		7
#define	DB_LOCK_RANDOM		8
#define	DB_LOCK_YOUNGEST	9

/* Replication options (DB_ENV->rep_set_config). */
#define	DB_REPMGR_CONF_2SITE_STRICT	0x00000001
#define	DB_REP_CONF_BULK		0x00000002
#define	DB_REP_CONF_DELAYCLIENT		0x00000004
#define	DB_REP_CONF_IN_MEMORY		0x00000008
#define	DB_REP_CONF_LEASE		0x00000010
#define	DB_REP_CONF_NOAUTOINIT		0x00000020
#define	DB_REP_CONF_NOWAIT		0x00000040

/*
 * Environment ids of DB_ENV->rep_set_transport and the send function: a
 * site's own id is 0 or more; the broadcast id addresses every site.
 */
#define	DB_EID_BROADCAST		(-1)
#define	DB_EID_INVALID			(-2)

/* The role DB_ENV->rep_start takes. */
#define	DB_REP_CLIENT			0x00000001
#define	DB_REP_MASTER			0x00000002
/*
 * DB_ENV->repmgr_start also takes DB_REP_START_ELECTION: start as client
 * and hold elections until a master is known.
 */
#define	DB_REP_START_ELECTION		0x00000004

/* Flag of DB_ENV->repmgr_add_remote_site: the site is the preferred peer. */
#define	DB_REPMGR_PEER_SITE		0x00000001

/* Flags the send function receives beside each message. */
#define	DB_REP_ANYWHERE			0x00000001	/* Any site may answer. */
#define	DB_REP_NOBUFFER			0x00000002	/* Send at once. */
#define	DB_REP_PERMANENT		0x00000004	/* Must be durable. */
#define	DB_REP_REREQUEST		0x00000008	/* A repeated request. */

/* Replication timeouts (DB_ENV->rep_set_timeout). */
#define	DB_REP_ACK_TIMEOUT		1
#define	DB_REP_CHECKPOINT_DELAY		2
#define	DB_REP_CONNECTION_RETRY		3
#define	DB_REP_ELECTION_RETRY		4
#define	DB_REP_ELECTION_TIMEOUT		5
#define	DB_REP_FULL_ELECTION_TIMEOUT	6
#define	DB_REP_HEARTBEAT_MONITOR	7
#define	DB_REP_HEARTBEAT_SEND		8
#define	DB_REP_LEASE_TIMEOUT		9

/* Replication manager acknowledgement policies. */
#define	DB_REPMGR_ACKS_ALL		1
#define	DB_REPMGR_ACKS_ALL_PEERS	2
#define	DB_REPMGR_ACKS_NONE		3
#define	DB_REPMGR_ACKS_ONE		4
#define	DB_REPMGR_ACKS_ONE_PEER		5
#define	DB_REPMGR_ACKS_QUORUM		6

/* -------------------------------------------------------------------------
 * The environment handle.
 *
 * The fields before the method table are the handle's settings; they are
 * written by the set methods (and DB_CONFIG) before DB_ENV->open and read
 * afterwards.  The handle is not safe for concurrent configuration: one
 * thread configures it before it is opened and shared.  After open, the
 * handle mutex mtx_db_env guards the fields that change.
 */
struct __db_env {
	struct __env *env;		/* The internal record. */
	db_mutex_t mtx_db_env;		/* Handle mutex, allocated at open. */

	/* Error and message output. */
	void (*errcall)(const DB_ENV *, const char *, const char *);
	FILE *errfile;
	const char *errpfx;		/* Not copied: owned by the caller. */
	void (*msgcall)(const DB_ENV *, const char *);
	FILE *msgfile;

	/* Application callbacks. */
	int  (*app_dispatch)(DB_ENV *, DBT *, DB_LSN *, db_recops);
	void (*event_notify)(DB_ENV *, uint32_t, void *);
	void (*feedback)(DB_ENV *, int, int);
	void (*app_free)(void *);
	void (*paniccall)(DB_ENV *, int);
	void *(*app_malloc)(size_t);
	void *(*app_realloc)(void *, size_t);
	int  (*is_alive)(DB_ENV *, db_pid_t, db_threadid_t, uint32_t);
	void (*thread_id)(DB_ENV *, db_pid_t *, db_threadid_t *);
	char *(*thread_id_string)(DB_ENV *, db_pid_t, db_threadid_t, char *);

	/* Directories. */
	char	*log_dir;
	char	*tmp_dir;
	char	*create_dir;		/* Points into data_dirs. */
	char   **data_dirs;		/* NULL-terminated, owned. */
	int	 data_dir_cap;		/* Slots allocated in data_dirs. */
	int	 data_dir_count;	/* Directories held. */
	char	*intermediate_dir_mode;	/* Owned copy of the mode text. */

	long	 shm_key;		/* System-memory key, -1 for none. */

	char	*passwd;		/* Owned copy of the password. */
	size_t	 passwd_len;		/* Its length including the NUL. */

	void	*rpc_client;		/* Never set. */
	long	 rpc_client_id;

	void	*app_private;		/* For the application. */
	void	*api1_internal;		/* The C++ object wrapping the handle. */
	void	*api2_internal;

	uint32_t verbose;		/* DB_VERB_* */

	/* Mutex settings. */
	uint32_t mutex_align;
	uint32_t mutex_cnt;
	uint32_t mutex_inc;
	uint32_t mutex_tas_spins;

	/* Lock settings. */
	uint8_t	*lk_conflicts;
	int	 lk_modes;
	uint32_t lk_detect;
	uint32_t lk_max_locks;
	uint32_t lk_max_lockers;
	uint32_t lk_max_objects;
	uint32_t lk_partitions;
	db_timeout_t lk_timeout;

	/* Log settings. */
	uint32_t lg_bsize;
	int	 lg_filemode;
	uint32_t lg_regionmax;
	uint32_t lg_max;
	uint32_t lg_flags;		/* DB_LOG_* configuration bits. */

	/* Cache settings. */
	uint32_t cache_gbytes;
	uint32_t cache_bytes;
	uint32_t cache_max_gbytes;
	uint32_t cache_max_bytes;
	size_t	 mp_mmapsize;
	int	 mp_max_openfd;
	int	 mp_max_write;
	uint32_t cache_count;
	uint32_t mp_pagesize;
	uint32_t mp_tablesize;
	db_timeout_t mp_max_write_sleep;

	/* Transaction settings. */
	uint32_t tx_max;
	int64_t	 tx_timestamp;
	db_timeout_t txn_timeout;

	uint32_t thread_count;		/* Thread status blocks wanted. */

	/* Process registry. */
	struct __db_fh *registry;	/* The open "__db.register". */
	uint32_t registry_off;		/* This process's slot. */
	db_timeout_t registry_timeout;

	uint32_t flags;			/* DB_ENV_* */

	/*
	 * The method table.  Slots 1-175 in order, then the cache
	 * configuration pair that environment open uses.
	 */
	int  (*add_data_dir)(DB_ENV *, const char *);
	int  (*cdsgroup_begin)(DB_ENV *, DB_TXN **);
	int  (*close)(DB_ENV *, uint32_t);
	int  (*dbremove)(DB_ENV *, DB_TXN *, const char *, const char *,
		uint32_t);
	int  (*dbrename)(DB_ENV *, DB_TXN *, const char *, const char *,
		const char *, uint32_t);
	void (*err)(const DB_ENV *, int, const char *, ...);
	void (*errx)(const DB_ENV *, const char *, ...);
	int  (*failchk)(DB_ENV *, uint32_t);
	int  (*fileid_reset)(DB_ENV *, const char *, uint32_t);
	int  (*get_alloc)(DB_ENV *, void *(**)(size_t),
		void *(**)(void *, size_t), void (**)(void *));
	int  (*get_app_dispatch)(DB_ENV *,
		int (**)(DB_ENV *, DBT *, DB_LSN *, db_recops));
	int  (*get_cache_max)(DB_ENV *, uint32_t *, uint32_t *);
	int  (*get_cachesize)(DB_ENV *, uint32_t *, uint32_t *, int *);
	int  (*get_create_dir)(DB_ENV *, const char **);
	int  (*get_data_dirs)(DB_ENV *, const char ***);
	int  (*get_encrypt_flags)(DB_ENV *, uint32_t *);
	void (*get_errcall)(DB_ENV *,
		void (**)(const DB_ENV *, const char *, const char *));
	void (*get_errfile)(DB_ENV *, FILE **);
	void (*get_errpfx)(DB_ENV *, const char **);
	int  (*get_flags)(DB_ENV *, uint32_t *);
	int  (*get_feedback)(DB_ENV *, void (**)(DB_ENV *, int, int));
	int  (*get_home)(DB_ENV *, const char **);
	int  (*get_intermediate_dir_mode)(DB_ENV *, const char **);
	int  (*get_isalive)(DB_ENV *,
		int (**)(DB_ENV *, db_pid_t, db_threadid_t, uint32_t));
	int  (*get_lg_bsize)(DB_ENV *, uint32_t *);
	int  (*get_lg_dir)(DB_ENV *, const char **);
	int  (*get_lg_filemode)(DB_ENV *, int *);
	int  (*get_lg_max)(DB_ENV *, uint32_t *);
	int  (*get_lg_regionmax)(DB_ENV *, uint32_t *);
	int  (*get_lk_conflicts)(DB_ENV *, const uint8_t **, int *);
	int  (*get_lk_detect)(DB_ENV *, uint32_t *);
	int  (*get_lk_max_lockers)(DB_ENV *, uint32_t *);
	int  (*get_lk_max_locks)(DB_ENV *, uint32_t *);
	int  (*get_lk_max_objects)(DB_ENV *, uint32_t *);
	int  (*get_lk_partitions)(DB_ENV *, uint32_t *);
	int  (*get_mp_max_openfd)(DB_ENV *, int *);
	int  (*get_mp_max_write)(DB_ENV *, int *, db_timeout_t *);
	int  (*get_mp_mmapsize)(DB_ENV *, size_t *);
	int  (*get_mp_pagesize)(DB_ENV *, uint32_t *);
	int  (*get_mp_tablesize)(DB_ENV *, uint32_t *);
	void (*get_msgcall)(DB_ENV *,
		void (**)(const DB_ENV *, const char *));
	void (*get_msgfile)(DB_ENV *, FILE **);
	int  (*get_open_flags)(DB_ENV *, uint32_t *);
	int  (*get_shm_key)(DB_ENV *, long *);
	int  (*get_thread_count)(DB_ENV *, uint32_t *);
	int  (*get_thread_id_fn)(DB_ENV *,
		void (**)(DB_ENV *, db_pid_t *, db_threadid_t *));
	int  (*get_thread_id_string_fn)(DB_ENV *,
		char *(**)(DB_ENV *, db_pid_t, db_threadid_t, char *));
	int  (*get_timeout)(DB_ENV *, db_timeout_t *, uint32_t);
	int  (*get_tmp_dir)(DB_ENV *, const char **);
	int  (*get_tx_max)(DB_ENV *, uint32_t *);
	int  (*get_tx_timestamp)(DB_ENV *, time_t *);
	int  (*get_verbose)(DB_ENV *, uint32_t, int *);
	int  (*is_bigendian)(void);
	int  (*lock_detect)(DB_ENV *, uint32_t, uint32_t, int *);
	int  (*lock_get)(DB_ENV *, uint32_t, uint32_t, DBT *,
		db_lockmode_t, DB_LOCK *);
	int  (*lock_id)(DB_ENV *, uint32_t *);
	int  (*lock_id_free)(DB_ENV *, uint32_t);
	int  (*lock_put)(DB_ENV *, DB_LOCK *);
	int  (*lock_stat)(DB_ENV *, DB_LOCK_STAT **, uint32_t);
	int  (*lock_stat_print)(DB_ENV *, uint32_t);
	int  (*lock_vec)(DB_ENV *, uint32_t, uint32_t, DB_LOCKREQ *, int,
		DB_LOCKREQ **);
	int  (*log_archive)(DB_ENV *, char ***, uint32_t);
	int  (*log_cursor)(DB_ENV *, DB_LOGC **, uint32_t);
	int  (*log_file)(DB_ENV *, const DB_LSN *, char *, size_t);
	int  (*log_flush)(DB_ENV *, const DB_LSN *);
	int  (*log_get_config)(DB_ENV *, uint32_t, int *);
	int  (*log_printf)(DB_ENV *, DB_TXN *, const char *, ...);
	int  (*log_put)(DB_ENV *, DB_LSN *, const DBT *, uint32_t);
	int  (*log_set_config)(DB_ENV *, uint32_t, int);
	int  (*log_stat)(DB_ENV *, DB_LOG_STAT **, uint32_t);
	int  (*log_stat_print)(DB_ENV *, uint32_t);
	int  (*lsn_reset)(DB_ENV *, const char *, uint32_t);
	int  (*memp_fcreate)(DB_ENV *, DB_MPOOLFILE **, uint32_t);
	int  (*memp_register)(DB_ENV *, int,
		int (*)(DB_ENV *, db_pgno_t, void *, DBT *),
		int (*)(DB_ENV *, db_pgno_t, void *, DBT *));
	int  (*memp_stat)(DB_ENV *, DB_MPOOL_STAT **, DB_MPOOL_FSTAT ***,
		uint32_t);
	int  (*memp_stat_print)(DB_ENV *, uint32_t);
	int  (*memp_sync)(DB_ENV *, DB_LSN *);
	int  (*memp_trickle)(DB_ENV *, int, int *);
	int  (*mutex_alloc)(DB_ENV *, uint32_t, db_mutex_t *);
	int  (*mutex_free)(DB_ENV *, db_mutex_t);
	int  (*mutex_get_align)(DB_ENV *, uint32_t *);
	int  (*mutex_get_increment)(DB_ENV *, uint32_t *);
	int  (*mutex_get_max)(DB_ENV *, uint32_t *);
	int  (*mutex_get_tas_spins)(DB_ENV *, uint32_t *);
	int  (*mutex_lock)(DB_ENV *, db_mutex_t);
	int  (*mutex_set_align)(DB_ENV *, uint32_t);
	int  (*mutex_set_increment)(DB_ENV *, uint32_t);
	int  (*mutex_set_max)(DB_ENV *, uint32_t);
	int  (*mutex_set_tas_spins)(DB_ENV *, uint32_t);
	int  (*mutex_stat)(DB_ENV *, DB_MUTEX_STAT **, uint32_t);
	int  (*mutex_stat_print)(DB_ENV *, uint32_t);
	int  (*mutex_unlock)(DB_ENV *, db_mutex_t);
	int  (*open)(DB_ENV *, const char *, uint32_t, int);
	int  (*remove)(DB_ENV *, const char *, uint32_t);
	int  (*rep_elect)(DB_ENV *, uint32_t, uint32_t, uint32_t);
	int  (*rep_flush)(DB_ENV *);
	int  (*rep_get_clockskew)(DB_ENV *, uint32_t *, uint32_t *);
	int  (*rep_get_config)(DB_ENV *, uint32_t, int *);
	int  (*rep_get_limit)(DB_ENV *, uint32_t *, uint32_t *);
	int  (*rep_get_nsites)(DB_ENV *, uint32_t *);
	int  (*rep_get_priority)(DB_ENV *, uint32_t *);
	int  (*rep_get_request)(DB_ENV *, uint32_t *, uint32_t *);
	int  (*rep_get_timeout)(DB_ENV *, int, uint32_t *);
	int  (*rep_process_message)(DB_ENV *, DBT *, DBT *, int, DB_LSN *);
	int  (*rep_set_clockskew)(DB_ENV *, uint32_t, uint32_t);
	int  (*rep_set_config)(DB_ENV *, uint32_t, int);
	int  (*rep_set_limit)(DB_ENV *, uint32_t, uint32_t);
	int  (*rep_set_nsites)(DB_ENV *, uint32_t);
	int  (*rep_set_priority)(DB_ENV *, uint32_t);
	int  (*rep_set_request)(DB_ENV *, uint32_t, uint32_t);
	int  (*rep_set_timeout)(DB_ENV *, int, db_timeout_t);
	int  (*rep_set_transport)(DB_ENV *, int, int (*)(DB_ENV *,
		const DBT *, const DBT *, const DB_LSN *, int, uint32_t));
	int  (*rep_start)(DB_ENV *, DBT *, uint32_t);
	int  (*rep_stat)(DB_ENV *, DB_REP_STAT **, uint32_t);
	int  (*rep_stat_print)(DB_ENV *, uint32_t);
	int  (*rep_sync)(DB_ENV *, uint32_t);
	int  (*repmgr_add_remote_site)(DB_ENV *, const char *, unsigned int,
		int *, uint32_t);
	int  (*repmgr_get_ack_policy)(DB_ENV *, int *);
	int  (*repmgr_set_ack_policy)(DB_ENV *, int);
	int  (*repmgr_set_local_site)(DB_ENV *, const char *, unsigned int,
		uint32_t);
	int  (*repmgr_site_list)(DB_ENV *, unsigned int *, DB_REPMGR_SITE **);
	int  (*repmgr_start)(DB_ENV *, int, uint32_t);
	int  (*repmgr_stat)(DB_ENV *, DB_REPMGR_STAT **, uint32_t);
	int  (*repmgr_stat_print)(DB_ENV *, uint32_t);
	int  (*set_alloc)(DB_ENV *, void *(*)(size_t),
		void *(*)(void *, size_t), void (*)(void *));
	int  (*set_app_dispatch)(DB_ENV *,
		int (*)(DB_ENV *, DBT *, DB_LSN *, db_recops));
	int  (*set_cache_max)(DB_ENV *, uint32_t, uint32_t);
	int  (*set_cachesize)(DB_ENV *, uint32_t, uint32_t, int);
	int  (*set_create_dir)(DB_ENV *, const char *);
	int  (*set_data_dir)(DB_ENV *, const char *);
	int  (*set_encrypt)(DB_ENV *, const char *, uint32_t);
	void (*set_errcall)(DB_ENV *,
		void (*)(const DB_ENV *, const char *, const char *));
	void (*set_errfile)(DB_ENV *, FILE *);
	void (*set_errpfx)(DB_ENV *, const char *);
	int  (*set_event_notify)(DB_ENV *,
		void (*)(DB_ENV *, uint32_t, void *));
	int  (*set_feedback)(DB_ENV *, void (*)(DB_ENV *, int, int));
	int  (*set_flags)(DB_ENV *, uint32_t, int);
	int  (*set_intermediate_dir_mode)(DB_ENV *, const char *);
	int  (*set_isalive)(DB_ENV *,
		int (*)(DB_ENV *, db_pid_t, db_threadid_t, uint32_t));
	int  (*set_lg_bsize)(DB_ENV *, uint32_t);
	int  (*set_lg_dir)(DB_ENV *, const char *);
	int  (*set_lg_filemode)(DB_ENV *, int);
	int  (*set_lg_max)(DB_ENV *, uint32_t);
	int  (*set_lg_regionmax)(DB_ENV *, uint32_t);
	int  (*set_lk_conflicts)(DB_ENV *, uint8_t *, int);
	int  (*set_lk_detect)(DB_ENV *, uint32_t);
	int  (*set_lk_max_lockers)(DB_ENV *, uint32_t);
	int  (*set_lk_max_locks)(DB_ENV *, uint32_t);
	int  (*set_lk_max_objects)(DB_ENV *, uint32_t);
	int  (*set_lk_partitions)(DB_ENV *, uint32_t);
	int  (*set_mp_max_openfd)(DB_ENV *, int);
	int  (*set_mp_max_write)(DB_ENV *, int, db_timeout_t);
	int  (*set_mp_mmapsize)(DB_ENV *, size_t);
	int  (*set_mp_pagesize)(DB_ENV *, uint32_t);
	int  (*set_mp_tablesize)(DB_ENV *, uint32_t);
	void (*set_msgcall)(DB_ENV *, void (*)(const DB_ENV *, const char *));
	void (*set_msgfile)(DB_ENV *, FILE *);
	int  (*set_paniccall)(DB_ENV *, void (*)(DB_ENV *, int));
	int  (*set_rpc_server)(DB_ENV *, void *, const char *, long, long,
		uint32_t);
	int  (*set_shm_key)(DB_ENV *, long);
	int  (*set_thread_count)(DB_ENV *, uint32_t);
	int  (*set_thread_id)(DB_ENV *,
		void (*)(DB_ENV *, db_pid_t *, db_threadid_t *));
	int  (*set_thread_id_string)(DB_ENV *,
		char *(*)(DB_ENV *, db_pid_t, db_threadid_t, char *));
	int  (*set_timeout)(DB_ENV *, db_timeout_t, uint32_t);
	int  (*set_tmp_dir)(DB_ENV *, const char *);
	int  (*set_tx_max)(DB_ENV *, uint32_t);
	int  (*set_tx_timestamp)(DB_ENV *, time_t *);
	int  (*set_verbose)(DB_ENV *, uint32_t, int);
	int  (*stat_print)(DB_ENV *, uint32_t);
	int  (*txn_begin)(DB_ENV *, DB_TXN *, DB_TXN **, uint32_t);
	int  (*txn_checkpoint)(DB_ENV *, uint32_t, uint32_t, uint32_t);
	int  (*txn_recover)(DB_ENV *, DB_PREPLIST *, uint32_t, uint32_t *,
	    uint32_t);
	int  (*txn_stat)(DB_ENV *, DB_TXN_STAT **, uint32_t);
	int  (*txn_stat_print)(DB_ENV *, uint32_t);
	int  (*dbt_print)(DBT *, int, const char *, void *,
		int (*)(void *, const void *), int);

	/* Cache configuration bits, used by environment open. */
	int  (*memp_get_config)(DB_ENV *, uint32_t, int *);
	int  (*memp_set_config)(DB_ENV *, uint32_t, int);
};

/* -------------------------------------------------------------------------
 * The buffer pool (the cache): file handles, page flags, priorities and
 * statistics.
 */

/* Cache priorities of DB_MPOOLFILE->set_priority and ->put. */
typedef enum {
	DB_PRIORITY_UNCHANGED = 0,	/* ->put: keep the file's priority */
	DB_PRIORITY_VERY_LOW = 1,
	DB_PRIORITY_LOW = 2,
	DB_PRIORITY_DEFAULT = 3,
	DB_PRIORITY_HIGH = 4,
	DB_PRIORITY_VERY_HIGH = 5
} DB_CACHE_PRIORITY;

/* DB_ENV->memp_set_config switches. */
#define	DB_MEMP_NOTHROTTLE	0x00000001	/* Syncs never sleep. */
#define	DB_MEMP_STOP_SYNC	0x00000002	/* Stop interruptible syncs. */

/* DB_MPOOLFILE->set_flags / get_flags. */
#define	DB_MPOOL_NOFILE		0x00000001	/* Never written to a file. */
#define	DB_MPOOL_UNLINK		0x00000002	/* Remove at last close. */

/* DB_MPOOLFILE->open flags (with DB_CREATE, DB_MULTIVERSION, DB_NOMMAP,
 * DB_RDONLY and DB_TRUNCATE). */
#define	DB_OPEN_NOT_DURABLE	0x00000002	/* Internal callers only. */
#define	DB_DIRECT_IO		0x00000010
#define	DB_DURABILITY_UNKNOWN	0x00000020	/* Internal callers only. */
#define	DB_EXTENT_FILE		0x00000040
#define	DB_ODD_FILE_SIZE	0x00000080

/* DB_MPOOLFILE->get flags. */
#define	DB_MPOOL_CREATE		0x00000001
#define	DB_MPOOL_DIRTY		0x00000002
#define	DB_MPOOL_EDIT		0x00000004
#define	DB_MPOOL_FREE		0x00000008	/* Internal callers only. */
#define	DB_MPOOL_LAST_PAGE	0x00000010
#define	DB_MPOOL_NEW		0x00000020
#define	DB_MPOOL_NOWAIT		0x00000040	/* Internal callers only. */

/* Size of a file's unique id (DB_MPOOLFILE->set_fileid). */
#define	DB_FILE_ID_SIZE		20

/*
 * DB_MPOOLFILE --
 *	A process's handle on one file in the cache, made by
 *	DB_ENV->memp_fcreate.  The handle is used by one thread at a time;
 *	the cache's own fields are described in mp/mp.h.
 */
struct __db_mpoolfile {
	struct __db_fh *fhp;		/* Open file; shared in a process. */
	uint32_t ref;			/* Handle references. */
	uint32_t pin_count;		/* Pages pinned, not put back. */
	uint32_t rep_gates;		/* Replication gates held by gets. */
	struct {			/* DB_MPOOL handles queue. */
		struct __db_mpoolfile *tqe_next;
		struct __db_mpoolfile **tqe_prev;
	} q;
	struct __env *env;		/* Owning environment. */
	struct __mpoolfile *mfp;	/* Shared record, NULL before open. */
	uint32_t clear_len;		/* set_clear_len */
	uint8_t	 fileid[DB_FILE_ID_SIZE]; /* set_fileid or computed. */
	int	 ftype;			/* set_ftype */
	int32_t	 lsn_offset;		/* set_lsn_offset; -1 = none. */
	uint32_t gbytes, bytes;		/* set_maxsize before open. */
	DBT	*pgcookie;		/* Private copy of the page cookie. */
	int32_t	 priority;		/* Internal priority value. */
	void	*addr;			/* Read-only mapping, or NULL. */
	size_t	 len;			/* Its length. */
	uint64_t *map_checked;		/* Mapped pages checked, or NULL. */
	uint32_t config_flags;		/* DB_MPOOL_NOFILE, DB_MPOOL_UNLINK */

	int  (*close)(DB_MPOOLFILE *, uint32_t);
	int  (*get)(DB_MPOOLFILE *, db_pgno_t *, DB_TXN *, uint32_t, void *);
	int  (*get_clear_len)(DB_MPOOLFILE *, uint32_t *);
	int  (*get_fileid)(DB_MPOOLFILE *, uint8_t *);
	int  (*get_flags)(DB_MPOOLFILE *, uint32_t *);
	int  (*get_ftype)(DB_MPOOLFILE *, int *);
	int  (*get_last_pgno)(DB_MPOOLFILE *, db_pgno_t *);
	int  (*get_lsn_offset)(DB_MPOOLFILE *, int32_t *);
	int  (*get_maxsize)(DB_MPOOLFILE *, uint32_t *, uint32_t *);
	int  (*get_pgcookie)(DB_MPOOLFILE *, DBT *);
	int  (*get_priority)(DB_MPOOLFILE *, DB_CACHE_PRIORITY *);
	int  (*open)(DB_MPOOLFILE *, const char *, uint32_t, int, size_t);
	int  (*put)(DB_MPOOLFILE *, void *, DB_CACHE_PRIORITY, uint32_t);
	int  (*set_clear_len)(DB_MPOOLFILE *, uint32_t);
	int  (*set_fileid)(DB_MPOOLFILE *, uint8_t *);
	int  (*set_flags)(DB_MPOOLFILE *, uint32_t, int);
	int  (*set_ftype)(DB_MPOOLFILE *, int);
	int  (*set_lsn_offset)(DB_MPOOLFILE *, int32_t);
	int  (*set_maxsize)(DB_MPOOLFILE *, uint32_t, uint32_t);
	int  (*set_pgcookie)(DB_MPOOLFILE *, DBT *);
	int  (*set_priority)(DB_MPOOLFILE *, DB_CACHE_PRIORITY);
	int  (*sync)(DB_MPOOLFILE *);

#define	MP_FILEID_SET	0x01		/* fileid is known. */
#define	MP_FOR_FLUSH	0x02		/* Opened by the cache to write. */
#define	MP_MULTIVERSION	0x04		/* Opened with DB_MULTIVERSION. */
#define	MP_OPEN_CALLED	0x08		/* Open succeeded. */
#define	MP_READONLY	0x10		/* Read-only file. */
#define	MP_PIN_RELEASE	0x20		/* Dead thread's pins being put. */
#define	MP_PIN_STRIPED	0x40		/* Pins counted in pin_stripes. */
#define	MP_PGIN_CHECKS	0x80		/* Page-in only checks pages. */
	uint32_t flags;

	/*
	 * Pins of a handle many threads share (MP_PIN_STRIPED, set by the
	 * database layer for free-threaded handles): each thread adds to
	 * and takes from the counter of its stripe, a cache line of its
	 * own; the handle's pins are pin_count plus the (signed) counters.
	 */
#define	DB_MPOOLFILE_PIN_STRIPES	8
	struct {
		int64_t n;
		uint8_t pad[56];
	} pin_stripes[DB_MPOOLFILE_PIN_STRIPES];

	/*
	 * Buffers of a tree's upper pages the handle keeps referenced while
	 * it is open, in sets of a few slots chosen by page number, so that
	 * searches read them without their bucket latches (__memp_opt_kept);
	 * opt_kept_refused is the cache's buffer count when it had no room
	 * for one (0: not refused).
	 */
#define	DB_MPOOLFILE_OPT_KEPT	512
	void	*opt_kept[DB_MPOOLFILE_OPT_KEPT];
	uint32_t opt_kept_refused;
};

/* Cache statistics (DB_ENV->memp_stat). */
struct __db_mpool_stat {
	uint32_t st_cache_gbytes;	/* Total cache size: GB. */
	uint32_t st_cache_bytes;	/* Total cache size: B. */
	uint32_t st_regions;		/* Number of caches. */
	uint32_t st_max_regions;	/* Maximum number of caches. */
	size_t	 st_mmap_max;		/* Maximum file size for mmap. */
	int32_t	 st_open_fd_max;	/* Maximum open file descriptors. */
	int32_t	 st_write_max;		/* Maximum sequential writes. */
	uint32_t st_write_sleep;	/* Sleep after maximum writes. */
	uint32_t st_page_count;		/* Current total page count. */
	uint32_t st_mapped;		/* Pages from mapped files. */
	uint32_t st_pad0;
	uint64_t st_hits;		/* Pages found in the cache. */
	uint64_t st_misses;		/* Pages not found in the cache. */
	uint64_t st_created;		/* Pages created in the cache. */
	uint64_t st_read_in;		/* Pages read in. */
	uint64_t st_written_out;	/* Pages written out. */
	uint64_t st_clean_evicted;	/* Clean pages forced from the cache. */
	uint64_t st_dirty_evicted;	/* Dirty pages forced from the cache. */
	uint64_t st_trickle_written;	/* Pages written by trickle. */
	uint32_t st_clean_count;	/* Clean pages. */
	uint32_t st_dirty_count;	/* Dirty pages. */
	uint32_t st_bucket_count;	/* Hash buckets. */
	uint32_t st_page_size;		/* Assumed page size. */
	uint32_t st_searches;		/* Hash chains searched. */
	uint32_t st_longest_chain;	/* Longest chain searched. */
	uint64_t st_chain_examined;	/* Chain entries checked. */
	uint64_t st_bucket_nowait;	/* Bucket latches without waiting. */
	uint64_t st_bucket_wait;	/* Bucket latches that waited. */
	uint64_t st_bucket_max_nowait;	/* No-waits of the most waited one. */
	uint64_t st_bucket_max_wait;	/* Waits of the most waited one. */
	uint64_t st_region_nowait;	/* Region locks without waiting. */
	uint64_t st_region_wait;	/* Region locks that waited. */
	uint64_t st_frozen;		/* Buffers frozen. */
	uint64_t st_thawed;		/* Buffers thawed. */
	uint64_t st_frozen_freed;	/* Frozen buffers freed. */
	uint64_t st_allocs;		/* Page allocations. */
	uint64_t st_alloc_buckets;	/* Buckets examined in allocations. */
	uint64_t st_alloc_max_buckets;	/* Most buckets for one allocation. */
	uint64_t st_alloc_pages;	/* Pages examined in allocations. */
	uint64_t st_alloc_max_pages;	/* Most pages for one allocation. */
	uint64_t st_io_waits;		/* Threads waited on page I/O. */
	uint64_t st_sync_interrupts;	/* Syncs interrupted. */
	size_t	 st_region_size;	/* Size of one cache region. */
};

/* Per-file cache statistics. */
struct __db_mpool_fstat {
	char	*st_file_name;		/* File name. */
	uint32_t st_page_size;		/* Page size. */
	uint32_t st_mapped;		/* Pages from a mapped file. */
	uint64_t st_hits;		/* Pages found in the cache. */
	uint64_t st_misses;		/* Pages not found in the cache. */
	uint64_t st_created;		/* Pages created in the cache. */
	uint64_t st_read_in;		/* Pages read in. */
	uint64_t st_written_out;	/* Pages written out. */
};

/* -------------------------------------------------------------------------
 * The database handle.
 */

/* DB->set_flags and DB->get_flags. */
#define	DB_ENCRYPT		0x00000001	/* Encrypted pages. */
#define	DB_NOT_DURABLE		0x00000002	/* Changes are not logged. */
#define	DB_DUPSORT		0x00000004	/* Sorted duplicates. */
#define	DB_CHKSUM		0x00000008	/* Checksummed pages. */
#define	DB_DUP			0x00000010	/* Duplicates. */
#define	DB_INORDER		0x00000020	/* Queue: consume in order. */
#define	DB_RECNUM		0x00000040	/* B-tree record counts. */
#define	DB_RENUMBER		0x00000080	/* Recno renumbers on delete. */
#define	DB_REVSPLITOFF		0x00000100	/* No reverse splits. */
#define	DB_SNAPSHOT		0x00000200	/* Recno reads its source whole. */

/*
 * Cursor and handle operation codes (the low byte of a get, put or delete
 * flag word; DB_CURRENT, DB_FIRST, DB_LAST, DB_NEXT, DB_PREV and DB_SET
 * are above) and the modifier bits of a get.
 */
#define	DB_AFTER		1	/* Put after the current item. */
#define	DB_APPEND		2	/* Queue/recno: append. */
#define	DB_BEFORE		3	/* Put before the current item. */
#define	DB_CONSUME		4	/* Queue: take the first record. */
#define	DB_CONSUME_WAIT		5	/* ... waiting for one. */
#define	DB_GET_BOTH		8	/* Exact key and data. */
#define	DB_GET_BOTHC		9	/* Internal: next exact pair. */
#define	DB_GET_BOTH_RANGE	10	/* Exact key, data at or after. */
#define	DB_GET_RECNO		11	/* Record number of the item. */
#define	DB_KEYFIRST		13	/* New duplicate first. */
#define	DB_KEYLAST		14	/* New duplicate last. */
#define	DB_NEXT_DUP		17	/* Next duplicate of the key. */
#define	DB_NEXT_NODUP		18	/* First item of the next key. */
#define	DB_NODUPDATA		19	/* Sorted duplicates: no equal pair. */
#define	DB_NOOVERWRITE		20	/* Only a new key. */
#define	DB_NOSYNC		21	/* DB->close: do not flush. */
#define	DB_OVERWRITE_DUP	22	/* Sorted duplicates: overwrite. */
#define	DB_POSITION		23	/* DBcursor->dup: keep the position. */
#define	DB_PREV_DUP		25	/* Previous duplicate of the key. */
#define	DB_PREV_NODUP		26	/* Last item of the previous key. */
#define	DB_SET_RANGE		28	/* Smallest key at or after. */
#define	DB_SET_RECNO		29	/* Item of a record number. */
#define	DB_UPDATE_SECONDARY	30	/* Internal: a write of a secondary. */

#define	DB_MULTIPLE		0x00000800	/* Bulk get/put/del of data. */
#define	DB_RMW			0x00001000	/* Reads take write locks. */
#define	DB_IGNORE_LEASE		0x00002000	/* No master lease check. */
#define	DB_MULTIPLE_KEY		0x00004000	/* Bulk key/data pairs. */

/* DB->open: no automatic transaction even when the environment has one. */
#define	DB_NO_AUTO_COMMIT	0x00001000

/* DB->cursor flags (with DB_TXN_SNAPSHOT and the isolation flags). */
#define	DB_CURSOR_BULK		0x00000001	/* Bulk updates (B-tree). */
#define	DB_CURSOR_TRANSIENT	0x00000004	/* Internal: works in place. */
#define	DB_WRITECURSOR		0x00000008	/* CDS: a cursor that writes. */
#define	DB_WRITELOCK		0x00000010	/* CDS: take the write lock. */

/* DB->join flag. */
#define	DB_JOIN_NOSORT		0x00000001
/* Join cursor get: the primary key alone, without the primary's record. */
#define	DB_JOIN_ITEM		12

/*
 * DB->compact: the caller's steering and result record (36 bytes) and
 * flags.  Outputs are only increased, so a caller starts from zeroes.
 */
typedef struct __db_compact {
	uint32_t fill_percent;		/* In: target fill, 1-100; 0 any. */
	uint32_t lock_timeout;		/* In: lock timeout of own txns. */
	uint32_t max_pages;		/* In/out: page budget; 0 unlimited. */
	uint32_t pages_freed;		/* Out: pages freed. */
	uint32_t pages_examined;	/* Out: pages looked at. */
	uint32_t levels_removed;	/* Out: tree levels removed. */
	uint32_t deadlocks;		/* Out: passes retried on deadlock. */
	uint32_t pages_truncated;	/* Out: pages cut off the file. */
	uint32_t truncate_pgno;		/* Internal: the truncation point. */
} DB_COMPACT;
#define	DB_COMPACT_LIST_ONLY	0x00000001	/* Free list only. */
#define	DB_COMPACT_SHRINK	0x00000002	/* Give the file's tail back. */

/* DB->associate_foreign delete actions. */
#define	DB_FOREIGN_ABORT	0x00000001	/* Refuse the delete. */
#define	DB_FOREIGN_CASCADE	0x00000002	/* Delete the referrers. */
#define	DB_FOREIGN_NULLIFY	0x00000004	/* Let a callback change them. */

/* DB->associate flag besides DB_CREATE: secondary keys never change. */
#define	DB_IMMUTABLE_KEY	0x00000002

/*
 * Bulk buffers (DB_MULTIPLE, DB_MULTIPLE_KEY): a user-memory DBT whose
 * buffer is read from its end backwards in 32-bit words: (offset, length)
 * pairs, or (key offset, key length, data offset, data length) groups,
 * ended by an offset of -1; queue and recno keys are (record number,
 * offset, length) groups ended by record number 0.  Offsets are from the
 * start of the buffer.
 */
#define	DB_MULTIPLE_INIT(pointer, dbt)					\
	(pointer = (uint8_t *)(dbt)->data +				\
	    (dbt)->ulen - sizeof(uint32_t))
#define	DB_MULTIPLE_NEXT(pointer, dbt, retdata, retdlen) do {		\
	uint32_t *__p = (uint32_t *)(pointer);				\
	if (*__p == (uint32_t)-1) {					\
		retdata = NULL;						\
		pointer = NULL;						\
		break;							\
	}								\
	retdata = (uint8_t *)(dbt)->data + *__p--;			\
	retdlen = *__p--;						\
	pointer = __p;							\
} while (0)
#define	DB_MULTIPLE_KEY_NEXT(pointer, dbt, retkey, retklen,		\
    retdata, retdlen) do {						\
	uint32_t *__p = (uint32_t *)(pointer);				\
	if (*__p == (uint32_t)-1) {					\
		retdata = NULL;						\
		retkey = NULL;						\
		pointer = NULL;						\
		break;							\
	}								\
	retkey = (uint8_t *)(dbt)->data + *__p--;			\
	retklen = *__p--;						\
	retdata = (uint8_t *)(dbt)->data + *__p--;			\
	retdlen = *__p--;						\
	pointer = __p;							\
} while (0)
#define	DB_MULTIPLE_RECNO_NEXT(pointer, dbt, recno, retdata, retdlen)	\
	do {								\
	uint32_t *__p = (uint32_t *)(pointer);				\
	if (*__p == (uint32_t)0) {					\
		recno = 0;						\
		retdata = NULL;						\
		pointer = NULL;						\
		break;							\
	}								\
	recno = *__p--;							\
	retdata = (uint8_t *)(dbt)->data + *__p--;			\
	retdlen = *__p--;						\
	pointer = __p;							\
} while (0)

/* DB->stat of a hash database (the caller frees it). */
struct __hash_statistics {
	uint32_t magic;		/* Metadata magic number. */
	uint32_t version;	/* Metadata version. */
	uint32_t meta_flags;	/* Metadata hash flags. */
	uint32_t keys;		/* Keys. */
	uint32_t data_items;	/* Data items. */
	uint32_t pages;		/* Pages in the file. */
	uint32_t page_size;	/* Page size. */
	uint32_t fill_factor;	/* Fill factor. */
	uint32_t buckets;	/* Buckets. */
	uint32_t free_list_pages;/* Pages on the free list. */
	uint64_t bucket_free_bytes;/* Free bytes on buckets' first pages. */
	uint32_t overflow_pages;/* Overflow pages of big items. */
	uint64_t overflow_free_bytes;
	uint32_t bucket_overflow_pages;/* Chain pages behind the first. */
	uint64_t bucket_overflow_free_bytes;
	uint32_t duplicate_pages;/* Off-page duplicate tree pages. */
	uint64_t duplicate_free_bytes;
};
typedef struct __hash_statistics HASH_STATISTICS;

/*
 * B-tree and recno statistics (DB->stat), in memory the application
 * frees, and the estimate of DB->key_range.
 */
#define	DB_STAT_FAST		0x00000001	/* No walk of the tree. */
#define	DB_STAT_PRINT_ALL	0x00000004	/* Also the handle. */

struct __bt_statistics {
	uint32_t st_magic;		/* Metadata magic number. */
	uint32_t st_version;		/* Metadata version. */
	uint32_t st_meta_flags;		/* Metadata B-tree flags. */
	uint32_t st_key_count;		/* Unique keys, or live records. */
	uint32_t st_data_count;		/* Data items. */
	uint32_t st_page_count;		/* Pages in the file. */
	uint32_t st_page_size;		/* Page size. */
	uint32_t st_min_keys;		/* Minimum keys per page. */
	uint32_t st_record_length;	/* Fixed record length. */
	uint32_t st_record_pad;		/* Fixed record pad byte. */
	uint32_t st_levels;		/* Levels of the tree. */
	uint32_t st_internal_pages;	/* Internal pages. */
	uint32_t st_leaf_pages;		/* Leaf pages. */
	uint32_t st_dup_pages;		/* Off-page duplicate pages. */
	uint32_t st_overflow_pages;	/* Overflow pages. */
	uint32_t st_empty_pages;	/* Leaf or duplicate pages, no items. */
	uint32_t st_free_pages;		/* Pages on the free list. */
	uint64_t st_internal_free_bytes;
	uint64_t st_leaf_free_bytes;
	uint64_t st_dup_free_bytes;
	uint64_t st_overflow_free_bytes;
};
typedef struct __bt_statistics BT_STATISTICS;

/* Queue statistics (DB->stat of a queue), in memory the application frees. */
struct __queue_statistics {
	uint32_t magic;		/* Metadata magic number. */
	uint32_t version;	/* Metadata version. */
	uint32_t meta_flags;	/* Metadata flags word. */
	uint32_t keys;		/* Live records. */
	uint32_t records;	/* Live records. */
	uint32_t page_size;	/* Page size. */
	uint32_t extent_size;	/* Pages per extent file; 0 none. */
	uint32_t pages;		/* Data pages walked. */
	uint32_t record_length;	/* Fixed record length. */
	uint32_t record_pad;	/* Fixed record pad byte. */
	uint32_t free_bytes;	/* Bytes of slots without a record. */
	uint32_t first_recno;	/* The head. */
	uint32_t cur_recno;	/* The next record number appended. */
};
typedef struct __queue_statistics QUEUE_STATISTICS;

struct __key_range {
	double less;			/* Fraction of keys before the key. */
	double equal;			/* ... equal to it. */
	double greater;			/* ... after it. */
};

/* The handle's flags word. */
#define	DB_AM_CHKSUM		0x00000001	/* Pages carry checksums. */
#define	DB_AM_COMPENSATE	0x00000002	/* No locker, no handle lock. */
#define	DB_AM_COMPRESS		0x00000004	/* Prefix-compressed B-tree. */
#define	DB_AM_CREATED		0x00000008	/* This open created the file. */
#define	DB_AM_CREATED_MSTR	0x00000010	/* ... and the master database. */
#define	DB_AM_DBM_ERROR		0x00000020	/* Error state of dbm calls. */
#define	DB_AM_DELIMITER		0x00000040	/* Recno delimiter set. */
#define	DB_AM_DISCARD		0x00000080	/* Drop dirty pages at close. */
#define	DB_AM_DUP		0x00000100	/* Duplicates. */
#define	DB_AM_DUPSORT		0x00000200	/* Sorted duplicates. */
#define	DB_AM_ENCRYPT		0x00000400	/* Pages are encrypted. */
#define	DB_AM_FIXEDLEN		0x00000800	/* Fixed-length records. */
#define	DB_AM_INMEM		0x00001000	/* In-memory database. */
#define	DB_AM_INORDER		0x00002000	/* Queue consumes in order. */
#define	DB_AM_IN_RENAME		0x00004000	/* The file is a rename dummy. */
#define	DB_AM_NOT_DURABLE	0x00008000	/* Changes are not logged. */
#define	DB_AM_OPEN_CALLED	0x00010000	/* DB->open has run. */
#define	DB_AM_PAD		0x00020000	/* Recno pad byte set. */
#define	DB_AM_PGDEF		0x00040000	/* Page size from the file system. */
#define	DB_AM_RDONLY		0x00080000	/* Opened read-only. */
#define	DB_AM_READ_UNCOMMITTED	0x00100000	/* Dirty reads allowed. */
#define	DB_AM_RECNUM		0x00200000	/* B-tree record counts. */
#define	DB_AM_RECOVER		0x00400000	/* Opened by recovery. */
#define	DB_AM_RENUMBER		0x00800000	/* Recno renumbers on delete. */
#define	DB_AM_REVSPLITOFF	0x01000000	/* No reverse splits. */
#define	DB_AM_SECONDARY		0x02000000	/* A secondary index. */
#define	DB_AM_SNAPSHOT		0x04000000	/* Recno reads its source whole. */
#define	DB_AM_SUBDB		0x08000000	/* A subdatabase (or its master). */
#define	DB_AM_SWAP		0x10000000	/* File of the other byte order. */
#define	DB_AM_TXN		0x20000000	/* Opened in a transaction. */
#define	DB_AM_VERIFYING		0x40000000	/* Opened by verification. */

/* Access methods a handle's settings still allow (am_allowed). */
#define	AM_ALLOW_BTREE		0x1
#define	AM_ALLOW_HASH		0x2
#define	AM_ALLOW_QUEUE		0x4
#define	AM_ALLOW_RECNO		0x8

struct __fname;
struct __db_locker;
struct __key_range;
struct __dbc_am_state;		/* An access method's cursor state. */
struct __db_foreign_info;	/* A primary that uses a foreign database. */

/*
 * A cursor queue of a handle: a doubly linked tail queue through the
 * cursors' links (next cursor, address of the previous link's next).
 */
typedef struct __dbc_queue {
	DBC	 *tqh_first;
	DBC	**tqh_last;
} DBC_QUEUE;
typedef struct __dbc_links {
	DBC	 *tqe_next;
	DBC	**tqe_prev;
} DBC_LINKS;

/* The secondaries of a primary, linked through secondary_links. */
typedef struct __db_list_head {
	DB	 *lh_first;
} DB_SECONDARY_LIST;
typedef struct __db_list_links {
	DB	 *le_next;
	DB	**le_prev;
} DB_SECONDARY_LINKS;

/*
 * A handle's place in its environment's list of open handles (guarded by
 * the environment's handle-list mutex; prev is NULL off the list).
 */
typedef struct __db_dblist_links {
	DB	 *next;
	DB	**prev;
} DB_DBLIST_LINKS;

/* The lock object of a page, record or handle: 28 bytes, host order. */
typedef struct __db_ilock {
	db_pgno_t	pgno;
	uint8_t		fileid[DB_FILE_ID_SIZE];
#define	DB_HANDLE_LOCK	1
#define	DB_RECORD_LOCK	2
#define	DB_PAGE_LOCK	3
	uint32_t	type;
} DB_LOCK_ILOCK;

/*
 * DB --
 *	A database handle, from db_create to DB->close.  The settings and the
 *	engine's own state come first, then the operations, alphabetical by
 *	name except dump, which comes last.  A handle is configured by one
 *	thread before it is opened.
 */
struct __db {
	uint32_t page_size;		/* 0 until set or chosen at open. */
	DB_CACHE_PRIORITY priority;	/* Of pages put back; 0: the file's. */
	int  (*append_recno)(DB *, DBT *, db_recno_t);
	void (*feedback)(DB *, int, int);
	int  (*dup_compare)(DB *, const DBT *, const DBT *);
	void	*app_private;		/* The application's; never read. */
	void	*api_internal;		/* The C++ object wrapping the handle. */
	DB_ENV	*dbenv;
	struct __env *env;
	DBTYPE	 type;			/* DB_UNKNOWN until open. */
	DB_MPOOLFILE *cache_file;	/* The handle's buffer-pool file. */
	db_mutex_t thread_mutex;	/* 0: not free-threaded. */
	char	*fname;			/* Own copy, or NULL. */
	char	*dname;			/* Own copy, or NULL. */
	const char *data_dir;		/* Owned by the DB_ENV, or NULL. */
	uint32_t open_flags;		/* As given to DB->open. */
	uint8_t	 fileid[DB_FILE_ID_SIZE];
	uint32_t curadj_id;		/* Shared by the handles of a file. */
	DB_DBLIST_LINKS dblist_links;	/* In the environment's open handles. */
	struct __fname *log_filename;	/* Registry entry, or NULL. */
	uint32_t meta_pgno;		/* 0: the file's own database. */
	struct __db_locker *locker;	/* The handle's own locker. */
	struct __db_locker *handle_locker; /* The holder of handle_lock. */
	DB_LOCK	 handle_lock;
	int64_t	 timestamp;		/* Replication time at creation. */
	uint32_t rep_generation;	/* Replication generation then. */
	void	*bt_internal;		/* B-tree and recno part. */
	void	*h_internal;		/* Hash part. */
	void	*p_internal;		/* Partitions, or NULL. */
	void	*q_internal;		/* Queue part. */

	/* The engine's own state of an open. */
	struct __db_fh *kept_fh;	/* Kept open for file-lock locking. */
	DB_TXN	*open_txn;		/* Holds a pending trade of handle_lock. */
	int	 file_id_assigned;	/* fileid is the database's own. */
	int	 keep_fileid;		/* Closing keeps the id in the cache. */
	void	*ret_buf;		/* Reusable buffer of item returns. */
	uint32_t ret_buf_len;

	/* Cursors (free-threaded handles: under thread_mutex). */
	DBC_QUEUE free_queue;		/* Closed, kept for reuse. */
	DBC_QUEUE active_queue;		/* Open. */
	DBC_QUEUE join_queue;		/* Join cursors. */
	DBT	 ret_pkey;		/* Returns of the handle's operations. */
	DBT	 ret_key;
	DBT	 ret_data;

	/* Secondary indexes: a primary's list, a secondary's links. */
	DB_SECONDARY_LIST secondaries;
	DB_SECONDARY_LINKS secondary_links;
	uint32_t s_refcnt;		/* Users of a secondary handle. */
	int  (*secondary_callback)(DB *, const DBT *, const DBT *, DBT *);
	DB	*primary;		/* The primary of a secondary. */
#define	DB_ASSOC_IMMUTABLE_KEY	0x1	/* Secondary keys never change. */
#define	DB_ASSOC_CREATE		0x2	/* Built when the primary is. */
	uint32_t assoc_flags;
	struct __db_locker *associate_locker; /* While a secondary is built. */
	int  (*saved_get)(DB *, DB_TXN *, DBT *, DBT *, uint32_t);
	int  (*saved_close)(DB *, uint32_t);

	/* Foreign indexes: users of this database, the one this uses. */
	struct __db_foreign_info *foreign_users;
	DB	*foreign_db;
	uint32_t initial_flags;		/* flags after db_create. */

	/* Free cursors of DB->get, one slot per thread; atomic, no mutex. */
	void	*op_cursors;

	int  (*associate)(DB *, DB_TXN *, DB *,
		int (*)(DB *, const DBT *, const DBT *, DBT *), uint32_t);
	int  (*associate_foreign)(DB *, DB *,
		int (*)(DB *, const DBT *, DBT *, const DBT *, int *),
		uint32_t);
	int  (*close)(DB *, uint32_t);
	int  (*compact)(DB *, DB_TXN *, DBT *, DBT *, void *, uint32_t, DBT *);
	int  (*cursor)(DB *, DB_TXN *, DBC **, uint32_t);
	int  (*del)(DB *, DB_TXN *, DBT *, uint32_t);
	void (*err)(DB *, int, const char *, ...);
	void (*errx)(DB *, const char *, ...);
	int  (*exists)(DB *, DB_TXN *, DBT *, uint32_t);
	int  (*fd)(DB *, int *);
	int  (*get)(DB *, DB_TXN *, DBT *, DBT *, uint32_t);
	int  (*get_alloc)(DB *, void *(**)(size_t),
		void *(**)(void *, size_t), void (**)(void *));
	int  (*get_append_recno)(DB *, int (**)(DB *, DBT *, db_recno_t));
	int  (*get_bt_compare)(DB *, int (**)(DB *, const DBT *, const DBT *));
	int  (*get_bt_compress)(DB *,
		int (**)(DB *, const DBT *, const DBT *, const DBT *,
		const DBT *, DBT *),
		int (**)(DB *, const DBT *, const DBT *, DBT *, DBT *, DBT *));
	int  (*get_bt_minkey)(DB *, uint32_t *);
	int  (*get_bt_prefix)(DB *,
		size_t (**)(DB *, const DBT *, const DBT *));
	int  (*get_byteswapped)(DB *, int *);
	int  (*get_cachesize)(DB *, uint32_t *, uint32_t *, int *);
	int  (*get_create_dir)(DB *, const char **);
	int  (*get_dbname)(DB *, const char **, const char **);
	int  (*get_dup_compare)(DB *,
		int (**)(DB *, const DBT *, const DBT *));
	int  (*get_encrypt_flags)(DB *, uint32_t *);
	DB_ENV *(*get_env)(DB *);
	void (*get_errcall)(DB *,
		void (**)(const DB_ENV *, const char *, const char *));
	void (*get_errfile)(DB *, FILE **);
	void (*get_errpfx)(DB *, const char **);
	int  (*get_feedback)(DB *, void (**)(DB *, int, int));
	int  (*get_flags)(DB *, uint32_t *);
	int  (*get_h_compare)(DB *, int (**)(DB *, const DBT *, const DBT *));
	int  (*get_h_ffactor)(DB *, uint32_t *);
	int  (*get_h_hash)(DB *, uint32_t (**)(DB *, const void *, uint32_t));
	int  (*get_h_nelem)(DB *, uint32_t *);
	int  (*get_lorder)(DB *, int *);
	DB_MPOOLFILE *(*get_mpf)(DB *);
	void (*get_msgcall)(DB *, void (**)(const DB_ENV *, const char *));
	void (*get_msgfile)(DB *, FILE **);
	int  (*get_multiple)(DB *);
	int  (*get_open_flags)(DB *, uint32_t *);
	int  (*get_pagesize)(DB *, uint32_t *);
	int  (*get_partition_callback)(DB *, uint32_t *,
		uint32_t (**)(DB *, DBT *));
	int  (*get_partition_dirs)(DB *, const char ***);
	int  (*get_partition_keys)(DB *, uint32_t *, DBT **);
	int  (*get_priority)(DB *, DB_CACHE_PRIORITY *);
	int  (*get_q_extentsize)(DB *, uint32_t *);
	int  (*get_re_delim)(DB *, int *);
	int  (*get_re_len)(DB *, uint32_t *);
	int  (*get_re_pad)(DB *, int *);
	int  (*get_re_source)(DB *, const char **);
	int  (*get_transactional)(DB *);
	int  (*get_type)(DB *, DBTYPE *);
	int  (*join)(DB *, DBC **, DBC **, uint32_t);
	int  (*key_range)(DB *, DB_TXN *, DBT *, struct __key_range *,
		uint32_t);
	int  (*open)(DB *, DB_TXN *, const char *, const char *, DBTYPE,
		uint32_t, int);
	int  (*pget)(DB *, DB_TXN *, DBT *, DBT *, DBT *, uint32_t);
	int  (*put)(DB *, DB_TXN *, DBT *, DBT *, uint32_t);
	int  (*remove)(DB *, const char *, const char *, uint32_t);
	int  (*rename)(DB *, const char *, const char *, const char *,
		uint32_t);
	int  (*set_alloc)(DB *, void *(*)(size_t),
		void *(*)(void *, size_t), void (*)(void *));
	int  (*set_append_recno)(DB *, int (*)(DB *, DBT *, db_recno_t));
	int  (*set_bt_compare)(DB *, int (*)(DB *, const DBT *, const DBT *));
	int  (*set_bt_compress)(DB *,
		int (*)(DB *, const DBT *, const DBT *, const DBT *,
		const DBT *, DBT *),
		int (*)(DB *, const DBT *, const DBT *, DBT *, DBT *, DBT *));
	int  (*set_bt_minkey)(DB *, uint32_t);
	int  (*set_bt_prefix)(DB *,
		size_t (*)(DB *, const DBT *, const DBT *));
	int  (*set_cachesize)(DB *, uint32_t, uint32_t, int);
	int  (*set_create_dir)(DB *, const char *);
	int  (*set_dup_compare)(DB *, int (*)(DB *, const DBT *, const DBT *));
	int  (*set_encrypt)(DB *, const char *, uint32_t);
	void (*set_errcall)(DB *,
		void (*)(const DB_ENV *, const char *, const char *));
	void (*set_errfile)(DB *, FILE *);
	void (*set_errpfx)(DB *, const char *);
	int  (*set_feedback)(DB *, void (*)(DB *, int, int));
	int  (*set_flags)(DB *, uint32_t);
	int  (*set_h_compare)(DB *, int (*)(DB *, const DBT *, const DBT *));
	int  (*set_h_ffactor)(DB *, uint32_t);
	int  (*set_h_hash)(DB *, uint32_t (*)(DB *, const void *, uint32_t));
	int  (*set_h_nelem)(DB *, uint32_t);
	int  (*set_lorder)(DB *, int);
	void (*set_msgcall)(DB *, void (*)(const DB_ENV *, const char *));
	void (*set_msgfile)(DB *, FILE *);
	int  (*set_pagesize)(DB *, uint32_t);
	int  (*set_paniccall)(DB *, void (*)(DB_ENV *, int));
	int  (*set_partition)(DB *, uint32_t, DBT *,
		uint32_t (*)(DB *, DBT *));
	int  (*set_partition_dirs)(DB *, const char **);
	int  (*set_priority)(DB *, DB_CACHE_PRIORITY);
	int  (*set_q_extentsize)(DB *, uint32_t);
	int  (*set_re_delim)(DB *, int);
	int  (*set_re_len)(DB *, uint32_t);
	int  (*set_re_pad)(DB *, int);
	int  (*set_re_source)(DB *, const char *);
	int  (*sort_multiple)(DB *, DBT *, DBT *, uint32_t);
	int  (*stat)(DB *, DB_TXN *, void *, uint32_t);
	int  (*stat_print)(DB *, uint32_t);
	int  (*sync)(DB *, uint32_t);
	int  (*truncate)(DB *, DB_TXN *, uint32_t *, uint32_t);
	int  (*upgrade)(DB *, const char *, uint32_t);
	int  (*verify)(DB *, const char *, const char *, FILE *, uint32_t);
	int  (*dump)(DB *, const char *,
		int (*)(void *, const void *), void *, int, int);

	uint32_t am_allowed;		/* AM_ALLOW_* still possible. */
	uint32_t flags;			/* DB_AM_* */
};

/*
 * DBC --
 *	A cursor, owned by its handle and used by one thread at a time.  The
 *	public operations come first in alphabetical order, then the older
 *	c_ aliases of seven of them, then the access method's own operations,
 *	which the generic layer calls.
 */
struct __dbc {
	DB	*dbp;			/* Associated dbp. */
	DB_ENV	*dbenv;
	struct __env *env;
	struct __db_thread_info *thread_info;
	DB_TXN	*txn;			/* Associated txn. */
	DB_CACHE_PRIORITY priority;	/* Of pages the cursor puts back. */
	DBC_LINKS links;		/* In one of the handle's queues. */

	DBT	*ret_pkey;		/* Library memory of returned items: */
	DBT	*ret_key;		/* the own_ items or the handle's. */
	DBT	*ret_data;
	DBT	 own_pkey;
	DBT	 own_key;
	DBT	 own_data;

	struct __db_locker *default_locker; /* Default locker ID. */
	struct __db_locker *locker;	/* Locker of the cursor's locks. */
	DBT	 lock_item;		/* Points at lock_object. */
	DB_LOCK_ILOCK lock_object;	/* Object of page and CDS locks. */
	DB_LOCK	 mylock;		/* Concurrent data store lock. */

	DBTYPE	 dbtype;		/* Type; an OPD cursor's own. */
	struct __dbc_am_state *internal; /* Access-method state. */

	int  (*close)(DBC *);
	int  (*cmp)(DBC *, DBC *, int *, uint32_t);
	int  (*count)(DBC *, db_recno_t *, uint32_t);
	int  (*del)(DBC *, uint32_t);
	int  (*dup)(DBC *, DBC **, uint32_t);
	int  (*get)(DBC *, DBT *, DBT *, uint32_t);
	int  (*get_priority)(DBC *, DB_CACHE_PRIORITY *);
	int  (*pget)(DBC *, DBT *, DBT *, DBT *, uint32_t);
	int  (*put)(DBC *, DBT *, DBT *, uint32_t);
	int  (*set_priority)(DBC *, DB_CACHE_PRIORITY);

	int  (*c_close)(DBC *);
	int  (*c_count)(DBC *, db_recno_t *, uint32_t);
	int  (*c_del)(DBC *, uint32_t);
	int  (*c_dup)(DBC *, DBC **, uint32_t);
	int  (*c_get)(DBC *, DBT *, DBT *, uint32_t);
	int  (*c_pget)(DBC *, DBT *, DBT *, DBT *, uint32_t);
	int  (*c_put)(DBC *, DBT *, DBT *, uint32_t);

	int  (*am_bulk)(DBC *, DBT *, uint32_t);
	int  (*am_close)(DBC *, db_pgno_t, int *);
	int  (*am_del)(DBC *, uint32_t);
	int  (*am_destroy)(DBC *);
	int  (*am_get)(DBC *, DBT *, DBT *, uint32_t, db_pgno_t *);
	int  (*am_put)(DBC *, DBT *, DBT *, uint32_t, db_pgno_t *);
	int  (*am_writelock)(DBC *);

	uint32_t flags;			/* DBC_* */
};

/* -------------------------------------------------------------------------
 * Sequences: a persistent signed 64-bit counter kept as the data item of
 * one key of an open database (sequence/sequence.cpp).  The stored record
 * is 32 bytes, little-endian: version (u32, 2), flags (u32), value, max,
 * min (i64 each).  A handle is used by one thread at a time unless opened
 * with DB_THREAD, which gives it a mutex guarding record and cache.
 */
#define	DB_SEQ_DECREMENT	0x00000001	/* Values go down. */
#define	DB_SEQ_INCREMENT	0x00000002	/* Values go up. */
#define	DB_SEQ_RANGE_GIVEN	0x00000004	/* The range was set. */
#define	DB_SEQ_WRAPAROUND	0x00000008	/* Wrap at the range's end. */
#define	DB_SEQ_OVERFLOWED	0x00000010	/* The 64-bit space is used up. */

/* DB_SEQUENCE->open: fail when the record exists (with DB_CREATE). */
#define	DB_CREATE_EXCLUSIVE	0x00000040

typedef struct __db_seq_record {
	uint32_t version;
	uint32_t flags;
	int64_t	 value;			/* Next value nobody reserved. */
	int64_t	 max;
	int64_t	 min;
} SEQUENCE_RECORD;

typedef struct __db_seq_stat {
	uint64_t waits;			/* Waits for the handle's mutex. */
	uint64_t no_waits;
	int64_t	 current;		/* The stored value. */
	int64_t	 cached;		/* The next value of this handle. */
	int64_t	 last_cached;		/* The last value of its block. */
	int64_t	 min;
	int64_t	 max;
	int32_t	 cache_size;
	uint32_t flags;
} DB_SEQUENCE_STAT;

struct __db_sequence {
	DB	*dbp;			/* Not owned. */
	db_mutex_t mutex;		/* 0 unless opened with DB_THREAD. */
	SEQUENCE_RECORD *record_ptr;	/* The record in use, host order. */
	SEQUENCE_RECORD record;		/* Own copy; the settings before open. */
	int32_t	 cache_size;		/* Values reserved per update. */
	int64_t	 last_value;		/* Last value of the reserved block. */
	DBT	 key;			/* Owned copy; data set while open. */
	DBT	 record_dbt;		/* Reads and writes the stored record. */
	void	*cxx_wrapper;

	int  (*close)(DB_SEQUENCE *, uint32_t);
	int  (*get)(DB_SEQUENCE *, DB_TXN *, int32_t, int64_t *, uint32_t);
	int  (*get_cachesize)(DB_SEQUENCE *, int32_t *);
	int  (*get_db)(DB_SEQUENCE *, DB **);
	int  (*get_flags)(DB_SEQUENCE *, uint32_t *);
	int  (*get_key)(DB_SEQUENCE *, DBT *);
	int  (*get_range)(DB_SEQUENCE *, int64_t *, int64_t *);
	int  (*initial_value)(DB_SEQUENCE *, int64_t);
	int  (*open)(DB_SEQUENCE *, DB_TXN *, DBT *, uint32_t);
	int  (*remove)(DB_SEQUENCE *, DB_TXN *, uint32_t);
	int  (*set_cachesize)(DB_SEQUENCE *, int32_t);
	int  (*set_flags)(DB_SEQUENCE *, uint32_t);
	int  (*set_range)(DB_SEQUENCE *, int64_t, int64_t);
	int  (*stat)(DB_SEQUENCE *, DB_SEQUENCE_STAT **, uint32_t);
	int  (*stat_print)(DB_SEQUENCE *, uint32_t);
};

/* -------------------------------------------------------------------------
 * Exported functions: the only names the shared library exports.
 */
DB_EXPORT int	 db_env_create(DB_ENV **, uint32_t);
DB_EXPORT const char *db_strerror(int);
DB_EXPORT char	*db_version(int *, int *, int *);
DB_EXPORT int	 db_env_set_func_malloc(void *(*)(size_t));
DB_EXPORT int	 db_env_set_func_realloc(void *(*)(void *, size_t));
DB_EXPORT int	 db_env_set_func_free(void (*)(void *));
DB_EXPORT int	 log_compare(const DB_LSN *, const DB_LSN *);
DB_EXPORT int	 db_create(DB **, DB_ENV *, uint32_t);
DB_EXPORT int	 db_sequence_create(DB_SEQUENCE **, DB *, uint32_t);
/* The page hooks of B-tree and recno files (byte order, page checks). */
DB_EXPORT int	 __bam_pgin(DB *, db_pgno_t, void *, DBT *);
DB_EXPORT int	 __bam_pgout(DB *, db_pgno_t, void *, DBT *);
/* The page hooks of hash and queue files (byte order, unwritten pages). */
DB_EXPORT int	 __ham_pgin(DB *, db_pgno_t, void *, DBT *);
DB_EXPORT int	 __ham_pgout(DB *, db_pgno_t, void *, DBT *);
DB_EXPORT int	 __qam_pgin_out(DB_ENV *, db_pgno_t, void *, DBT *);

/* -------------------------------------------------------------------------
 * The hsearch, ndbm and dbm compatibility interfaces: one in-memory hash
 * table of strings for the process, and hash database files NAME.db
 * opened without an environment.  An ndbm handle is a cursor on its
 * database.  Errors are reported through errno.
 */
typedef struct __db_hentry {
	char	*key;			/* NUL-terminated key. */
	char	*data;			/* NUL-terminated value. */
} ENTRY;
typedef enum { FIND = 0, ENTER = 1 } ACTION;

typedef struct {
	char	*dptr;			/* The bytes. */
	int	 dsize;			/* Their length. */
} datum;
typedef DBC DBM;
#define	DBM_INSERT	0		/* Store: keep an existing key. */
#define	DBM_REPLACE	1		/* Store: replace it. */

DB_EXPORT int	 __db_hcreate(size_t);
DB_EXPORT ENTRY	*__db_hsearch(ENTRY, ACTION);
DB_EXPORT void	 __db_hdestroy(void);

DB_EXPORT DBM	*__db_ndbm_open(const char *, int, int);
DB_EXPORT void	 __db_ndbm_close(DBM *);
DB_EXPORT datum	 __db_ndbm_fetch(DBM *, datum);
DB_EXPORT datum	 __db_ndbm_firstkey(DBM *);
DB_EXPORT datum	 __db_ndbm_nextkey(DBM *);
DB_EXPORT int	 __db_ndbm_delete(DBM *, datum);
DB_EXPORT int	 __db_ndbm_store(DBM *, datum, datum, int);
DB_EXPORT int	 __db_ndbm_error(DBM *);
DB_EXPORT int	 __db_ndbm_clearerr(DBM *);
DB_EXPORT int	 __db_ndbm_rdonly(DBM *);
DB_EXPORT int	 __db_ndbm_dirfno(DBM *);
DB_EXPORT int	 __db_ndbm_pagfno(DBM *);

DB_EXPORT int	 __db_dbm_init(char *);
DB_EXPORT int	 __db_dbm_close(void);
DB_EXPORT datum	 __db_dbm_fetch(datum);
DB_EXPORT datum	 __db_dbm_firstkey(void);
DB_EXPORT datum	 __db_dbm_nextkey(datum);
DB_EXPORT int	 __db_dbm_delete(datum);
DB_EXPORT int	 __db_dbm_store(datum, datum);

/*
 * The compressed integer: 1 to 9 bytes, the leading one-bits of the first
 * byte giving the length, the value most significant byte first.
 */
DB_EXPORT int	 __db_compress_count_int(uint64_t);
DB_EXPORT int	 __db_compress_int(uint8_t *, uint64_t);
DB_EXPORT int	 __db_decompress_count_int(const uint8_t *);
DB_EXPORT int	 __db_decompress_int(const uint8_t *, uint64_t *);
DB_EXPORT int	 __db_decompress_int32(const uint8_t *, uint32_t *);

/*
 * Verification with an output callback in place of a FILE (for language
 * interfaces), the page dump of an open handle, and an empty hook to stop
 * a debugger at; for debugging.
 */
DB_EXPORT int	 __db_verify_internal(DB *, const char *, const char *,
		    void *, int (*)(void *, const void *), uint32_t);
DB_EXPORT int	 __db_dumptree(DB *, DB_TXN *, const char *, const char *);
DB_EXPORT void	 __db_loadme(void);

#ifdef __cplusplus
}
#endif

#endif /* !KESTREL48D_H */
