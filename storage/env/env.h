/*
 * env/env.h --
 *	The environment: the internal record ENV behind every DB_ENV handle,
 *	the shared regions (REGENV at the start of "__db.001", the REGION
 *	descriptors, each process's REGINFO view), the region allocator, file
 *	names, thread tracking and the entry/exit protocol of the public
 *	operations.
 *
 *	Files: env_method.cpp (db_env_create, method table, set methods),
 *	env_config.cpp (DB_CONFIG), env_open.cpp (open, close, remove, refresh),
 *	env_region.cpp (primary region, descriptors, other regions, removal),
 *	env_alloc.cpp (the region allocator), env_name.cpp (file names and
 *	temporary files), env_failchk.cpp (thread table and failure check),
 *	env_register.cpp (process registry), env_stat.cpp (statistics
 *	printing), env_recover.cpp (the recovery driver).  env_int.h holds
 *	what only these files share.
 *
 *	Region offsets: links inside a shared region are signed 8-byte offsets
 *	from the region's base (REGINFO addr), -1 or 0 for "none" as each field
 *	says; in a private environment the "offset" is the plain address.  Use
 *	R_ADDR and R_OFFSET, never raw arithmetic.
 *
 *	Every integer in a region is in host byte order: regions are never
 *	shared between machines.
 */
#ifndef KDB_ENV_ENV_H
#define KDB_ENV_ENV_H

#include <stdint.h>
#include <stddef.h>

struct __db_cipher;		/* crypto/crypto.h: DB_CIPHER */
struct __db_locktab;		/* lock: the lock manager handle */
struct __db_log;		/* log: the log handle */
struct __db_mpool;		/* mp: the buffer-pool handle (DB_MPOOL) */
struct __db_rep;		/* rep: the replication handle (DB_REP) */
struct __db_txnmgr;		/* txn: the transaction manager */
struct __db_locker;		/* lock: a locker */
struct __db_mutex_iq;		/* mutex: requests queued before the region */

typedef int64_t roff_t;		/* A region offset. */

/* -------------------------------------------------------------------------
 * Region types (REGION type, REGINFO type).
 */
typedef enum {
	REGION_TYPE_INVALID = 0,
	REGION_TYPE_ENV = 1,
	REGION_TYPE_LOCK = 2,
	REGION_TYPE_LOG = 3,
	REGION_TYPE_MPOOL = 4,
	REGION_TYPE_MUTEX = 5,
	REGION_TYPE_TXN = 6
} reg_type_t;

/* The magic number a finished primary region carries. */
#define	DB_REGION_MAGIC		0x120897

/* Name of the primary region file and the other region files. */
#define	DB_REGION_PREFIX	"__db"
#define	DB_REGION_ENV		"__db.001"
#define	DB_REGION_FMT		"__db.%03d"
#define	DB_REGION_NAME_PRIVATE	"process-private"

/* Size of the system-memory record that a 16-byte "__db.001" holds. */
#define	DB_SYSMEM_RECORD_SIZE	16

/*
 * REGENV --
 *	The header of the primary region, at its first byte; 128 bytes.
 *	Byte order: host.  The allocatable area of the primary region starts
 *	right after it.
 *
 *	 off field	     guard
 *	   0 magic	     written once by the creator at the end of open;
 *			     read without a lock (set / not set only)
 *	   4 panic	     written without a lock (set / not set only)
 *	   8 majver	     set at creation, read-only after
 *	  12 minver	     "
 *	  16 patchver	     "
 *	  20 envid	     "
 *	  24 signature	     "
 *	  32 timestamp	     "
 *	  40 init_flags	     "
 *	  44 mtx_regenv	     set by the creator at open, read-only after
 *	  48 refcnt	     mtx_regenv
 *	  52 region_cnt	     set at creation, read-only after
 *	  56 region_off	     set at creation, read-only after
 *	  64 cipher_off	     set by the encryption set-up under mtx_regenv
 *	  72 thread_off	     set by the creator at open, read-only after
 *	  80 rep_off	     set by replication under mtx_regenv
 *	  88 flags	     replication (its region mutex)
 *	  96 op_timestamp    replication
 *	 104 rep_timestamp   replication
 *	 112 registry_panic  written without a lock by the process registry
 *	 116 mtx_failchk     set by the creator at open, read-only after; held
 *			     by the one failure check that runs at a time
 */
typedef struct __db_regenv {
	uint32_t magic;
	uint32_t panic;
	uint32_t majver;
	uint32_t minver;
	uint32_t patchver;
	uint32_t envid;
	uint32_t signature;
	uint32_t pad0;
	int64_t	 timestamp;
#define	REGENV_INIT_CDB		0x01
#define	REGENV_INIT_CDB_ALLDB	0x02
#define	REGENV_INIT_LOCK	0x04
#define	REGENV_INIT_LOG		0x08
#define	REGENV_INIT_MPOOL	0x10
#define	REGENV_INIT_REP		0x20
#define	REGENV_INIT_TXN		0x40
	uint32_t init_flags;
	uint32_t mtx_regenv;
	uint32_t refcnt;
	uint32_t region_cnt;
	roff_t	 region_off;
	roff_t	 cipher_off;
	roff_t	 thread_off;
	roff_t	 rep_off;
#define	DB_REGENV_REPLOCKED	0x01
	uint32_t flags;
	uint32_t pad1;
	int64_t	 op_timestamp;
	int64_t	 rep_timestamp;
	uint32_t registry_panic;
	uint32_t mtx_failchk;
	uint8_t	 unused[8];
} REGENV;

/*
 * REGION --
 *	One region descriptor, 32 bytes, in the array at REGENV region_off.
 *	Changed by callers that hold the primary region's allocation mutex or
 *	that run before the environment is shared; read without a lock.
 *
 *	 off field	meaning
 *	   0 id		region id, 0 = slot unused; the environment is id 1
 *	   4 type	reg_type_t
 *	   8 size	region size in bytes
 *	  16 max	reserved, 0
 *	  24 segid	system-memory segment id, -1 for a file-backed region
 */
struct __db_region {
	uint32_t id;
	uint32_t type;
	uint64_t size;
	uint64_t max;
	int32_t	 segid;
	uint32_t pad;
};

/*
 * REGINFO --
 *	One process's view of one region.  Owned by the process and the
 *	subsystem that attached the region; not shared between threads while
 *	it is being attached or detached, read-only otherwise except
 *	`allocated', which changes under `mtx_alloc'.
 */
struct __db_reginfo_t {
	ENV	*env;			/* Owner. */
	uint32_t type;			/* reg_type_t */
	uint32_t id;			/* Region id, 0 = any / not joined. */
	REGION	*rp;			/* The descriptor. */
	char	*name;			/* Resolved file name, owned. */
	void	*addr;			/* Allocatable area; offset base. */
	void	*primary;		/* The region's main structure. */
	size_t	 max_alloc;		/* Private: the byte budget. */
	size_t	 allocated;		/* Private: bytes allocated now. */
	struct __priv_block *priv_blocks; /* Private: the live blocks. */
	uint32_t mtx_alloc;		/* Held around allocation. */
	void	*map_handle;		/* Mapping object (system memory). */
	REGION	 mapped;		/* The descriptor as this process
					   mapped it: unmapping uses it, as
					   the shared one may have been
					   destroyed by a forced remove. */
#define	REGION_CREATE		0x01	/* This call created the region. */
#define	REGION_CREATE_OK	0x02	/* The caller may create it. */
#define	REGION_JOIN_OK		0x04	/* Any region of this type will do. */
	uint32_t flags;
};

/*
 * Region offsets.  Valid offsets are never 0 in a shared region except for
 * the first byte of the allocatable area, which holds the allocator header,
 * so 0 doubles as "none" in the fields that say so.
 */
#define	R_ADDR(infop, off)						\
	(F_ISSET((infop)->env, ENV_PRIVATE) ? (void *)(intptr_t)(off) :	\
	    (void *)((uint8_t *)(infop)->addr + (off)))
#define	R_OFFSET(infop, p)						\
	(F_ISSET((infop)->env, ENV_PRIVATE) ? (roff_t)(intptr_t)(p) :	\
	    (roff_t)((uint8_t *)(p) - (uint8_t *)(infop)->addr))

/* -------------------------------------------------------------------------
 * The region allocator (env_alloc.cpp).
 *
 * Shared lists of the allocator are doubly linked with self-relative
 * offsets, so that they work at any mapping address:
 *	head:	first	offset from the head to the first element, -1 empty
 *		last	offset from the head to the forward link of the last
 *			element (0 when empty: the head's own `first')
 *	link:	next	offset from the element to the next element, -1 end
 *		prev	offset from the element to the forward link pointing
 *			at it
 */
typedef struct __env_alloc_shhead {
	int64_t first;
	int64_t last;
} ALLOC_SH_HEAD;

typedef struct __env_alloc_shlink {
	int64_t next;
	int64_t prev;
} ALLOC_SH_LINK;

#define	DB_SIZE_Q_COUNT		11	/* Size classes: 1KB << 0 .. 10. */

/*
 * REGION_ALLOC_HEAD --
 *	At `addr' of a shared region; 264 bytes.  Guarded by the region's
 *	`mtx_alloc'.
 *
 *	 off field	meaning
 *	   0 addrq	every chunk, free or used, in address order
 *	  16 sizeq	free chunks per size class, longest first
 *	 192 pow2_size	allocation requests per size class
 *	 236 success	successful allocations
 *	 240 failure	failed allocations
 *	 244 freed	frees
 *	 248 longest	most chunks examined by one allocation
 *	 256 unused	0
 */
typedef struct __env_alloc_head {
	ALLOC_SH_HEAD addrq;
	ALLOC_SH_HEAD sizeq[DB_SIZE_Q_COUNT];
	uint32_t pow2_size[DB_SIZE_Q_COUNT];
	uint32_t success;
	uint32_t failure;
	uint32_t freed;
	uint32_t longest;
	uint32_t pad;
	uint64_t unused;
} REGION_ALLOC_HEAD;

/*
 * REGION_ALLOC_CHUNK --
 *	The 48-byte header in front of every chunk; the user area follows.
 *
 *	 off field	meaning
 *	   0 addrq	position in the address list
 *	  16 sizeq	position in a size list (free chunks only)
 *	  32 len	whole length, header included, a multiple of 8
 *	  40 ulen	user bytes of an allocated chunk; 0 = free
 *
 *	After the ulen user bytes of an allocated chunk comes GUARD_BYTE.
 */
typedef struct __env_alloc_chunk {
	ALLOC_SH_LINK addrq;
	ALLOC_SH_LINK sizeq;
	uint64_t len;
	uint64_t ulen;
} REGION_ALLOC_CHUNK;

#define	GUARD_BYTE		0xdc	/* After the user bytes of a chunk. */
#define	FREED_BYTE		0xdb	/* Fill of freed chunks. */
#define	DB_ALLOC_SPLIT		112	/* Split/close-fit threshold. */

/* -------------------------------------------------------------------------
 * File names (env_name.cpp).
 */
typedef enum {
	FILE_KIND_NONE = 0,	/* Home directory: regions, DB_CONFIG, ... */
	FILE_KIND_DATA = 1,	/* Data directories, home, create dir. */
	FILE_KIND_LOG = 2,	/* Log directory. */
	FILE_KIND_TMP = 3,	/* Temporary directory (must exist). */
	FILE_KIND_RECOVER = 4	/* As DATA; a preferred dir must exist. */
} FILE_KIND;

/* The separator this system inserts between path components. */
#define	PATH_SEPARATOR		'/'

/* Template of temporary file names. */
#define	DB_TRAIL		"TKVXXXXX"

/* -------------------------------------------------------------------------
 * Thread tracking (env_failchk.cpp).
 */
typedef enum {
	THREAD_SLOT_FREE = 0,
	THREAD_OUT = 1,
	THREAD_ACTIVE = 2,
	THREAD_WAITING = 3,
	THREAD_WAITING_DEAD = 4,
	THREAD_FAILCHK = 5,
	THREAD_LOOKUP = 6	/* Argument only: find the caller's block. */
} DB_THREAD_STATE;

/*
 * PIN_RECORD --
 *	One page pinned by a thread: the region offset of the buffer header in
 *	its cache region (0 = empty slot) and that cache region's index.
 *	Written only by the owning thread.
 */
typedef struct __pin_record {
	roff_t	 pr_buffer;
	int32_t	 pr_region;
	int32_t	 pad;
} PIN_RECORD;

#define	PINMAX	4		/* Pin records inside a status block. */

/*
 * DB_THREAD_STATUS (DB_THREAD_INFO) --
 *	A thread's status block, allocated from the primary region and never
 *	moved or freed while the environment exists.
 *
 *	dbth_procid, dbth_threadid	written when the block is created or
 *				taken over, under mtx_regenv
 *	dbth_state		written by the owning thread without a lock;
 *				by the failure check for dead threads
 *	dbth_chain		bucket chain (self-relative offsets, -1 none):
 *				linked at the head under mtx_regenv, never
 *				unlinked
 *	dbth_pincount, dbth_pinslots, dbth_pinoff
 *				the owning thread (the buffer pool)
 *	dbth_pininit		the first PINMAX pin records
 */
struct __db_thread_info {
	int32_t	 dbth_procid;
	uint32_t dbth_threadid;
	int32_t	 dbth_state;		/* DB_THREAD_STATE */
	uint32_t pad;
	ALLOC_SH_LINK dbth_chain;
	uint16_t dbth_pincount;
	uint16_t dbth_pinslots;
	uint32_t pad2;
	roff_t	 dbth_pinoff;
	PIN_RECORD dbth_pininit[PINMAX];
};
typedef DB_THREAD_INFO DB_THREAD_STATUS;

/*
 * DB_THREAD_TABLE --
 *	The thread table, allocated from the primary region, at REGENV
 *	thread_off.  tt_count changes under mtx_regenv; the rest is set when
 *	the table is created and read-only after.
 */
typedef struct __db_thread_table {
	uint32_t tt_count;		/* Blocks allocated so far. */
	uint32_t tt_max;		/* Reuse threshold (thread_count). */
	uint32_t tt_nbuckets;		/* Hash buckets. */
	uint32_t pad;
	roff_t	 tt_hashoff;		/* The ALLOC_SH_HEAD bucket array. */
} DB_THREAD_TABLE;

/* -------------------------------------------------------------------------
 * Recovery dispatch tables: handlers indexed by log-record type.
 */
typedef int (*DB_RECOVER_FN)(ENV *, DBT *, DB_LSN *, db_recops, void *);
typedef struct __db_recovery_table {
	DB_RECOVER_FN *dtab;		/* Handlers, NULL for none. */
	size_t	dtab_size;		/* Slots in dtab. */
} DB_RECOVERY_TABLE;

/* List head of the open DB handles (first, address of the last link). */
typedef struct __db_dblist {
	DB	*first;
	DB     **last;
} DB_DBLIST;

/* -------------------------------------------------------------------------
 * ENV --
 *	The internal record behind one DB_ENV, allocated with it.  Fields are
 *	set before open by the owning thread (configuration is single
 *	threaded) and, after open, are read-only unless the comment names a
 *	guard.
 */
struct __env {
	DB_ENV	*dbenv;			/* Back pointer. */
	uint32_t mtx_env;		/* ENV handle mutex. */

	/*
	 * Overwrites a file's contents before __os_unlink removes it under
	 * DB_ENV_OVERWRITE (__env_file_overwrite): handed down so that the
	 * OS layer never calls up into the environment.  NULL: no overwrite.
	 */
	int	(*file_overwrite)(ENV *, const char *);

	/*
	 * The extent files of a queue database (__qam_extent_name_list), for
	 * log archiving's list of data files: handed down so that the log
	 * never calls up into the queue.  NULL: queues have no extents.
	 */
	int	(*queue_extent_names)(ENV *, const char *, char ***);

	char	*db_home;		/* Home directory, owned copy. */
	uint32_t open_flags;		/* DB_ENV->open flags with implied. */
	int	 db_mode;		/* Mode of files the engine creates. */

	int	 pid_cache;		/* Process id taken at creation. */

	DB_FH	*lockfhp;		/* "__db.001" while attaching. */

	struct __db_locker *env_locker;	/* Environment-level locker. */

	/* [0] the system's own records, [1] the application's. */
	DB_RECOVERY_TABLE recover_table[2];

	int	 dir_mode;		/* Mode of intermediate directories. */

	uint32_t thr_nbucket;		/* Thread hash buckets. */
	ALLOC_SH_HEAD *thr_hashtab;	/* Thread hash table (region). */

	/*
	 * Which processes the failure check this handle runs takes for
	 * dead, fixed when it starts (__env_failchk_alive); NULL outside one.
	 */
	struct __env_failchk_view *failchk_view;

	struct __db_mutex_iq *mutex_iq;	/* Mutexes queued before the region. */
	uint32_t mutex_iq_next;
	uint32_t mutex_iq_max;

	uint32_t mtx_dblist;		/* Guards dblist and db_ref. */
	int	 db_ref;		/* Open DB handles. */
	DB_DBLIST dblist;		/* Open DB handles. */
	/*
	 * Cursors on the active queues of the handles in dblist, changed
	 * atomically under the handle's thread mutex as a cursor joins or
	 * leaves its queue: a cursor that changes a page and is the only one
	 * listed has no other to adjust (__bam_curadj_adjust).
	 */
	uint32_t listed_cursors;
	DB_FH_LIST fdlist;		/* Open file handles; mtx_env. */

	uint32_t mtx_mt;		/* Guards mt_index and mt_state. */
	int	 mt_index;		/* Mersenne Twister index. */
	uint32_t *mt_state;		/* Mersenne Twister state. */

	struct __db_cipher *crypto_handle;
	struct __db_locktab *lk_handle;
	struct __db_log *lg_handle;
	struct __db_mpool *mp_handle;
	DB_MUTEX_MANAGER *mutex_handle;
	struct __db_rep *rep_handle;
	struct __db_txnmgr *tx_handle;

	int	(*dbt_usercopy)(DBT *, uint32_t, void *, uint32_t, uint32_t);

	REGINFO	*reginfo;		/* The primary region. */

	int	 test_abort;
	int	 test_check;
	int	 test_copy;

	int	 open_failed;		/* An open of this handle failed after
					   it began to configure it. */

#define	ENV_CDB			0x00000001
#define	ENV_DBLOCAL		0x00000002
#define	ENV_LITTLE_ENDIAN_HOST	0x00000004
#define	ENV_LOCKDOWN		0x00000008
#define	ENV_NO_OUTPUT_SET	0x00000010
#define	ENV_OPEN_CALLED		0x00000020
#define	ENV_PRIVATE		0x00000040
#define	ENV_RECOVER_FATAL	0x00000080
#define	ENV_REF_COUNTED		0x00000100
#define	ENV_SYSTEM_MEM		0x00000200
#define	ENV_THREAD		0x00000400
	uint32_t flags;
};

/* Tests of the open state that the method checks use. */
#define	ENV_OPENED(env)		F_ISSET((env), ENV_OPEN_CALLED)

/* The primary region's header, NULL when the region is not attached. */
#define	ENV_REGENV(env)							\
	((env)->reginfo == NULL ? (REGENV *)NULL :			\
	    (REGENV *)(env)->reginfo->primary)

/*
 * Whether the environment panicked, and the entry check of every public
 * operation: 0 to go on, else the code the operation returns without
 * doing anything.  Inline: every call of the interface makes the check.
 */
static inline int
__env_panic_isset(const ENV *env)
{
	const REGENV *renv;

	if (env == NULL || (renv = ENV_REGENV(env)) == NULL)
		return (0);
	return (renv->panic != 0);
}

static inline int
__env_panic_check(ENV *env)
{
	if (__env_panic_isset(env) &&
	    !F_ISSET(env->dbenv, DB_ENV_NOPANIC))
		return (__env_panic_report(env));
	return (0);
}

/*
 * __env_roff_valid --
 *	Whether len bytes at a region offset read from a shared region lie
 *	inside this process's mapping of it: offsets written by another
 *	process are input, checked before use.  Private regions hold plain
 *	addresses of this process.
 */
static inline int
__env_roff_valid(const REGINFO *infop, roff_t off, uint64_t len)
{
	uint64_t usable;

	if (F_ISSET(infop->env, ENV_PRIVATE))
		return (1);
	usable = infop->mapped.size;
	if (infop->type == REGION_TYPE_ENV)
		usable = usable < sizeof(REGENV) ? 0 : usable - sizeof(REGENV);
	return (off >= 0 && len <= usable && (uint64_t)off <= usable - len);
}

/*
 * REGION_SPAN --
 *	A span a joining process reads from a region's header: len bytes at
 *	off, named for the message when it does not fit the region.
 */
typedef struct __region_span {
	roff_t off;
	uint64_t len;
	const char *what;
} REGION_SPAN;

/*
 * Entry and exit protocol of a public operation:
 *
 *	DB_THREAD_INFO *ip;
 *	DB_RET(__env_enter(env, &ip));
 *	ret = ...;
 *	ENV_LEAVE(env, ip);
 *
 * __env_enter checks the panic state and marks the calling thread
 * THREAD_ACTIVE in its status block when the environment tracks threads;
 * ENV_LEAVE marks it THREAD_OUT.
 */
#define	ENV_LEAVE(env, ip)	__env_leave(env, ip)

#ifdef __cplusplus
extern "C" {
#endif

/* Environment handle and methods (env_method.cpp). */
int	__env_open_order_error(const ENV *env, const char *name, int after);
int	__env_subsystem_missing_error(const ENV *env, const char *name,
	    uint32_t subsystem);

/* Open, close, remove (env_open.cpp). */
int	__env_file_grow(ENV *env, DB_FH *fhp, size_t size);
int	__env_file_overwrite(ENV *env, const char *path);

/* Regions (env_region.cpp). */
void	__env_panic_flag_set(ENV *env, int on);
int	__env_region_join(ENV *env, REGINFO *infop, size_t size);
int	__env_region_release(ENV *env, REGINFO *infop, int destroy);
int	__env_region_spans_check(ENV *env, const REGINFO *infop,
	    const REGION_SPAN *spans, size_t n);

/* The region allocator (env_alloc.cpp). */
size_t	__env_region_alloc_overhead(ENV *env);
size_t	__env_region_alloc_size(size_t n);
int	__env_region_alloc(REGINFO *infop, size_t n, void *retp);
int	__env_region_alloc_audit(REGINFO *infop, size_t n);
void	__env_region_free(REGINFO *infop, void *ptr);
void	__env_region_free_private(REGINFO *infop);
void	__env_region_alloc_stats_print(REGINFO *infop, uint32_t flags);

/* File names and temporary files (env_name.cpp). */
int	__env_path_resolve(ENV *env, FILE_KIND kind, const char *file,
	    const char **dirp, char **namep);
int	__env_temp_file_open(ENV *env, uint32_t oflags, DB_FH **fhpp);

/* Thread tracking and failure checking (env_failchk.cpp). */
int	__env_thread_info_set(ENV *env, DB_THREAD_INFO **ipp,
	    DB_THREAD_STATE state);
char   *__env_thread_id_text(DB_ENV *dbenv, db_pid_t pid, db_threadid_t tid,
	    char *buf);
int	__env_failchk_alive(ENV *env, db_pid_t pid, db_threadid_t tid,
	    uint32_t flags);
/* Closes an environment handle; a database handle closes its private one. */
int	__env_handle_close(DB_ENV *dbenv, int rep_check);

/*
 * Entry and exit of a public operation (above): inline, as every call of
 * the interface makes them.
 */
/*
 * The thread's mark inside the library, where the environment tracks its
 * threads (*ipp stays NULL elsewhere); __env_leave takes it off.
 */
/*
 * A call into the library made from inside another one (the library's own
 * code calling a public method) finds the thread already marked inside:
 * the thread's outermost block and how many such calls are open are kept
 * per thread, so that only the outermost call's leave takes the mark off.
 */
struct __env_nesting {
	DB_THREAD_INFO *ip;
	unsigned depth;
};
inline thread_local struct __env_nesting __env_nest;

static inline int
__env_thread_enter(ENV *env, DB_THREAD_INFO **ipp)
{
	int ret;

	*ipp = NULL;
	if (env->thr_hashtab == NULL)
		return (0);
	if ((ret = __env_thread_info_set(env, ipp, THREAD_ACTIVE)) != 0 ||
	    *ipp == NULL)
		return (ret);
	if (*ipp == __env_nest.ip)
		++__env_nest.depth;
	else {
		__env_nest.ip = *ipp;
		__env_nest.depth = 0;
	}
	return (0);
}

static inline int
__env_enter(ENV *env, DB_THREAD_INFO **ipp)
{
	int ret;

	*ipp = NULL;
	if ((ret = __env_panic_check(env)) != 0)
		return (ret);
	return (__env_thread_enter(env, ipp));
}

static inline void
__env_leave(ENV *env, DB_THREAD_INFO *ip)
{
	(void)env;
	if (ip == NULL)
		return;
	if (ip == __env_nest.ip) {
		if (__env_nest.depth > 0) {
			--__env_nest.depth;
			return;
		}
		__env_nest.ip = NULL;
	}
	/*
	 * Checked in debug builds only: a panic may end a call on any path,
	 * and leaving must still work then.
	 */
	DB_DEBUG_ASSERT(env, ((ip)->dbth_state == THREAD_ACTIVE ||
	    (ip)->dbth_state == THREAD_FAILCHK));
	ip->dbth_state = THREAD_OUT;
}

/* Recovery driver, filled in with the log. */
int	__env_recovery_open_files(ENV *env, DB_LOGC *logc, void *txninfo,
	    DBT *rec, DB_LSN *lsnp, const DB_LSN *last_lsn, double nfiles,
	    int in_recovery);

/*
 * The frame of an environment's statistics method name (env_stat.cpp),
 * after the check that its subsystem is there: flags within allowed, the
 * thread inside the environment and, with rep_api in a replicated
 * environment, inside replication's API (*repp set).  __env_stat_leave
 * undoes what the enter did and hands back ret, or the first error of
 * the leave.
 */
int	__env_stat_enter(ENV *env, const char *name, uint32_t flags,
	    uint32_t allowed, int rep_api, DB_THREAD_INFO **ipp, int *repp);
int	__env_stat_leave(ENV *env, DB_THREAD_INFO *ip, int rep, int ret);
/*
 * The body of a subsystem's stat_print: summary when no detail was asked
 * for (or everything was), then with any detail all; a subsystem the
 * environment was not given (handle NULL) prints nothing.
 */
int	__env_stat_print_parts(ENV *env, const void *handle, uint32_t flags,
	    int (*summary)(ENV *, uint32_t), int (*all)(ENV *, uint32_t));

/* Statistics printing (env_stat.cpp). */
void	__db_dl(ENV *env, const char *msg, unsigned long value);
void	__db_dl_with_percent(ENV *env, const char *msg, unsigned long value,
	    int pct, const char *tag);
void	__db_dl_size(ENV *env, const char *msg, uint32_t gbytes,
	    uint32_t mbytes, uint32_t bytes);

/*
 * A statistics record printed from a table: one row per line, naming the
 * member (its offset and width: 1, 2, 4 or 8 bytes, read unsigned), how
 * the line shows it and its label.  Kinds:
 *	DB_STAT_DL	__db_dl: the count, as "12M" above ten million
 *	DB_STAT_NUM	"%lu\t<label>"
 *	DB_STAT_INT	"%ld\t<label>" (the member is signed)
 *	DB_STAT_HEX	"%#lx\t<label>"
 *	DB_STAT_OCT	"%#o\t<label>"
 *	DB_STAT_LSN	"file/offset\t<label>" (the member is a DB_LSN)
 *	DB_STAT_SIZE	__db_dl_size of a byte count
 *	DB_STAT_MB	__db_dl_size of megabytes (the member) and bytes
 *			(the second member)
 *	DB_STAT_WAITS	__db_dl_with_percent: the waits (the member) and
 *			their share of waits plus no-waits (the second)
 *	DB_STAT_FILESIZE "<n>Mb", "<n>Kb" or "<n>" and the label, by what
 *			divides the byte count evenly
 *	DB_STAT_ISSET	" Set\t<label>", or "!Set" for a member (a pointer)
 *			that is 0
 *	DB_STAT_STRING	"<string>\t<label>" (the member is a char *), "!Set"
 *			for none
 */
typedef enum {
	DB_STAT_DL, DB_STAT_NUM, DB_STAT_INT, DB_STAT_HEX, DB_STAT_OCT,
	DB_STAT_LSN, DB_STAT_SIZE, DB_STAT_MB, DB_STAT_WAITS, DB_STAT_FILESIZE,
	DB_STAT_ISSET, DB_STAT_STRING
} db_stat_kind;

typedef struct __db_stat_row {
	db_stat_kind kind;
	uint16_t off, off2;
	uint8_t size, size2;
	/*
	 * 0: the line is always printed; else the bits of which one must be
	 * in the printer's mask (a line of some database types only).
	 */
	uint8_t when;
	const char *label;
} DB_STAT_ROW;

#define	DB_STAT_MEMBER_SIZE_(st, m)	((uint8_t)sizeof(((st *)0)->m))
/* A member's offset; one that a row cannot hold does not compile. */
#define	DB_STAT_MEMBER_OFF_(st, m)					\
	((uint16_t)(offsetof(st, m) +					\
	    0 * sizeof(char[offsetof(st, m) <= UINT16_MAX ? 1 : -1])))
#define	DB_STAT_ROW_IF(kind, st, m, label, when)			\
	{ DB_STAT_##kind, DB_STAT_MEMBER_OFF_(st, m), 0,		\
	  DB_STAT_MEMBER_SIZE_(st, m), 0, (uint8_t)(when), label }
#define	DB_STAT_ROW_OF(kind, st, m, label)				\
	DB_STAT_ROW_IF(kind, st, m, label, 0)
#define	DB_STAT_ROW2_OF(kind, st, m, m2, label)				\
	{ DB_STAT_##kind, DB_STAT_MEMBER_OFF_(st, m),			\
	  DB_STAT_MEMBER_OFF_(st, m2), DB_STAT_MEMBER_SIZE_(st, m),	\
	  DB_STAT_MEMBER_SIZE_(st, m2), 0, label }
#define	DB_STAT_NROWS(rows)	(sizeof(rows) / sizeof((rows)[0]))

/* Every row; __db_stat_print_rows_when: the rows when selects. */
void	__db_stat_print_rows(ENV *env, const void *rec,
	    const DB_STAT_ROW *rows, size_t nrows);
void	__db_stat_print_rows_when(ENV *env, const void *rec,
	    const DB_STAT_ROW *rows, size_t nrows, uint32_t when);
void	__db_fileid_print(ENV *env, const uint8_t *fileid,
	    const char *suffix);
void	__db_fh_print(ENV *env, const char *tag, DB_FH *fh, uint32_t flags);
void	__env_reginfo_print(ENV *env, REGINFO *infop, const char *name,
	    uint32_t flags);

/*
 * Checks a method makes before it acts: each returns 0 or the error the
 * method returns, as in DB_RET(__env_illegal_after_open(env, name)).
 */
static inline int
__env_illegal_after_open(const ENV *env, const char *name)
{
	return (F_ISSET(env, ENV_OPEN_CALLED) ?
	    __env_open_order_error(env, name, 1) : 0);
}

static inline int
__env_illegal_before_open(const ENV *env, const char *name)
{
	return (F_ISSET(env, ENV_OPEN_CALLED) ?
	    0 : __env_open_order_error(env, name, 0));
}

/* The subsystem's handle is NULL when the environment was not given it. */
static inline int
__env_requires_config(const ENV *env, const void *handle, const char *name,
    uint32_t subsys)
{
	return (handle == NULL ?
	    __env_subsystem_missing_error(env, name, subsys) : 0);
}

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(REGENV) == 128, "REGENV is 128 bytes");
static_assert(offsetof(REGENV, timestamp) == 32, "REGENV timestamp");
static_assert(offsetof(REGENV, init_flags) == 40, "REGENV init_flags");
static_assert(offsetof(REGENV, refcnt) == 48, "REGENV refcnt");
static_assert(offsetof(REGENV, region_off) == 56, "REGENV region_off");
static_assert(offsetof(REGENV, flags) == 88, "REGENV flags");
static_assert(offsetof(REGENV, registry_panic) == 112, "REGENV reg_panic");
static_assert(offsetof(REGENV, mtx_failchk) == 116, "REGENV mtx_failchk");
static_assert(sizeof(REGION) == 32, "REGION is 32 bytes");
static_assert(sizeof(REGION_ALLOC_HEAD) == 264, "allocator head");
static_assert(offsetof(REGION_ALLOC_HEAD, pow2_size) == 192, "pow2_size");
static_assert(offsetof(REGION_ALLOC_HEAD, success) == 236, "success");
static_assert(sizeof(REGION_ALLOC_CHUNK) == 48, "chunk header");
#endif

#endif /* !KDB_ENV_ENV_H */
