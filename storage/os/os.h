/*
 * os/os.h --
 *	The storage engine's operating-system layer: private memory and the
 *	allocator hooks (os/os_alloc.cpp), file handles and file I/O
 *	(os/os_file.cpp), file locks (os/os_flock.cpp), file names and
 *	directories (os/os_name.cpp), shared-region mapping (os/os_map.cpp),
 *	time, process identity, errors and the other system facts
 *	(os/os_proc.cpp, os/os_errno.cpp, os/os_addrinfo.cpp), the small
 *	helpers of the utility programs (os/os_util.cpp) and the
 *	fault-injection hooks used by the tests (os/os_fault.cpp).
 *
 *	Files: os_alloc.cpp, os_file.cpp, os_flock.cpp, os_name.cpp,
 *	os_map.cpp, os_proc.cpp, os_errno.cpp, os_addrinfo.cpp, os_util.cpp
 *	and os_fault.cpp (above); os_int.h holds what only these files share.
 *
 *	Every function returns a C error number (0 on success) unless its
 *	comment says otherwise.  The ENV argument may be NULL: then there is
 *	no verbose output, no panic check and no environment file list.
 *
 *	Included through kdb_int.h before every other subsystem header, so it
 *	uses only the forward typedefs made there (ENV, DB_FH, REGINFO).
 */
#ifndef KDB_OS_OS_H
#define KDB_OS_OS_H

#include <stdint.h>
#include <stddef.h>
#include <time.h>

struct addrinfo;
typedef struct __db_env DB_ENV;
typedef struct __db_region REGION;

#if defined(__GNUC__)
#define	DB_OS_NORETURN_DECL	__attribute__((noreturn))
#else
#define	DB_OS_NORETURN_DECL
#endif

/*
 * Byte filled into fresh and freed library-owned memory, and the guard
 * byte that follows every library-owned block.
 */
#define DB_OS_GUARD_BYTE	0xdb

/* Bytes a library-owned block adds to the caller's size: header + guard. */
#define DB_OS_ALLOC_OVERHEAD	(sizeof(uint64_t) + 1)

/*
 * DB_FH --
 *	An open file.  Allocated zeroed by __os_open or __os_openhandle and
 *	freed by __os_closehandle, whatever that call returns.
 *
 *	fh_next, fh_prev	link on the environment's list of open
 *				handles (ENV fdlist); guarded by the ENV
 *				mutex mtx_env.
 *	mtx_fh			mutex id that makes a seek and the
 *				following read or write one step in
 *				__os_io; 0 for none.  Set by the owner of
 *				the handle.
 *	ref			reference count, kept by the handle's
 *				users (the buffer pool shares one handle).
 *	fd			the descriptor; -1 when not open.
 *	name			the path given to the open call; owned.
 *	pgno, pgsize, offset	the last successful seek; written by the
 *				thread that seeks (callers serialise).
 *	seek_count, read_count, write_count
 *				statistics, updated without a lock.
 *	flags			DB_FH_*; set at open, DB_FH_UNLINK may be
 *				set later by the owner.
 */
struct __db_fh {
	DB_FH *fh_next;
	DB_FH **fh_prev;

	uint32_t mtx_fh;
	int32_t ref;

	int fd;
	char *name;

	uint32_t pgno;
	uint32_t pgsize;
	uint32_t offset;

	uint32_t seek_count;
	uint32_t read_count;
	uint32_t write_count;

#define	DB_FH_ENVLIST		0x01	/* Linked on the environment list. */
#define	DB_FH_NOSYNC		0x02	/* Written through: no flush needed. */
#define	DB_FH_OPENED		0x04	/* The handle is valid. */
#define	DB_FH_UNLINK		0x08	/* Remove the file on close. */
#define	DB_FH_REGIONFILE	0x10	/* Opened for a region. */
	uint8_t flags;
};

/*
 * DB_FH_LIST --
 *	Head of a list of open handles (the ENV's fdlist): the first handle
 *	and the address of the last link, so that appending is O(1).  An
 *	empty list has first NULL and last pointing at first; a zeroed head
 *	is also accepted as empty.
 */
typedef struct __db_fh_list {
	DB_FH *first;
	DB_FH **last;
} DB_FH_LIST;

/* Open flags of __os_open; every other bit is refused. */
#define	DB_OS_ABSMODE	0x001	/* Mode is absolute (kept for callers). */
#define	DB_OS_CREATE	0x002	/* Create when missing. */
#define	DB_OS_DIRECT	0x004	/* Bypass the system cache if possible. */
#define	DB_OS_DSYNC	0x008	/* Write through; sets DB_FH_NOSYNC. */
#define	DB_OS_EXCL	0x010	/* With DB_OS_CREATE: fail if it exists. */
#define	DB_OS_RDONLY	0x020	/* Read access only. */
#define	DB_OS_REGION	0x040	/* A region file: sets DB_FH_REGIONFILE. */
#define	DB_OS_SEQ	0x080	/* Sequential-scan hint. */
#define	DB_OS_TEMP	0x100	/* Remove the file when it is closed. */
#define	DB_OS_TRUNC	0x200	/* Truncate on open. */
#define	DB_OS_FLAGS_ALL	0x3ff

/* Default mode of files the engine creates when the caller passes 0. */
#define	DB_OS_MODE_DEFAULT	0600

/* Operations of __os_io. */
#define	DB_IO_READ	1
#define	DB_IO_WRITE	2

/* Size of a file identifier (__os_fileid). */
#define	DB_FILE_ID_LEN	20

/* Largest path the layer builds itself (".del." names, dirlist). */
#define	DB_MAXPATHLEN	1024

/* Attempts of the retry rule for failing system calls. */
#define	DB_RETRY	100

/* Time value filled by __os_gettime: seconds and nanoseconds. */
typedef struct timespec db_timespec;

/* The address-information record of __os_getaddrinfo. */
typedef struct addrinfo ADDRINFO;

/*
 * The process-wide replaceable allocators, set by db_env_set_func_malloc,
 * db_env_set_func_realloc and db_env_set_func_free before any environment
 * is created; NULL selects the C library.  Read without a lock.
 */
typedef struct __db_globals {
	void *(*j_malloc)(size_t);
	void *(*j_realloc)(void *, size_t);
	void (*j_free)(void *);
} DB_GLOBALS;

/*
 * Fault injection, for tests that need a system call to fail at a chosen
 * point.  Each kind counts the calls that reach the system; with a fault
 * armed, call number `nth' (1 = the next one) and the `times' - 1 calls
 * after it (times 0: every call from then on) fail with `error', without
 * reaching the system.  The error DB_OS_FAULT_CRASH ends the process at
 * once with exit status DB_OS_FAULT_EXIT_STATUS instead, as a crash at
 * that point would.  A transfer limit cuts every read or write call to at
 * most that many bytes, so that the loops above the system calls see
 * short transfers.  The record of syncs notes every file and directory
 * sync in order; the fsync kind counts and fails both.
 */
typedef enum {
	DB_OS_FAULT_ALLOC = 0,	/* malloc/realloc of both families */
	DB_OS_FAULT_OPEN,	/* open(2) of __os_open, __os_openhandle */
	DB_OS_FAULT_READ,	/* read/pread */
	DB_OS_FAULT_WRITE,	/* write/pwrite */
	DB_OS_FAULT_FSYNC,	/* fsync/fdatasync */
	DB_OS_FAULT_TRUNCATE,	/* ftruncate */
	DB_OS_FAULT_SEEK,	/* lseek */
	DB_OS_FAULT_UNLINK,	/* unlink */
	DB_OS_FAULT_RENAME,	/* rename */
	DB_OS_FAULT_MAP,	/* mmap/shmat of regions */
	DB_OS_FAULT_RANDOM,	/* getrandom or /dev/urandom of a seed */
	DB_OS_FAULT_KINDS
} db_os_fault_t;

#define	DB_OS_FAULT_CRASH	INT32_MIN
#define	DB_OS_FAULT_EXIT_STATUS	86
/*
 * The error DB_OS_FAULT_SKIP, for the fsync kind only, makes the sync
 * succeed without reaching the system: a benchmark's baseline measures
 * an operation without one of its syncs.
 */
#define	DB_OS_FAULT_SKIP	(INT32_MIN + 1)

/*
 * The record of file events, for tests that rebuild a directory as a disk
 * could hold it after a power cut.  While a hook is set, every change the
 * layer makes to files and names reaches it once the system call has
 * succeeded, and every file or directory sync twice: at its start (the
 * hook's return value is the sync's token) and, when the sync succeeded,
 * at its end with that token, so that a sync covers exactly the writes
 * noted before it began.  Files are named by their identity (device and
 * inode), names by their path as the layer was given it.
 */
typedef enum {
	DB_OS_EV_OPEN = 0,	/* path opened as file; trunc: O_TRUNC */
	DB_OS_EV_WRITE,		/* len bytes of data at offset of file */
	DB_OS_EV_TRUNCATE,	/* file's end set at offset */
	DB_OS_EV_SYNC_BEGIN,	/* a sync of file starts */
	DB_OS_EV_SYNC_DONE,	/* ... and succeeded; token from the start */
	DB_OS_EV_DIRSYNC_BEGIN,	/* a sync of directory path starts */
	DB_OS_EV_DIRSYNC_DONE,	/* ... and succeeded */
	DB_OS_EV_RENAME,	/* path renamed to path2 (file) */
	DB_OS_EV_UNLINK		/* path removed */
} db_os_event_t;

typedef struct __db_os_event {
	db_os_event_t kind;
	const char *path;	/* OPEN, DIRSYNC_*, RENAME, UNLINK */
	const char *path2;	/* RENAME: the new name */
	uint64_t file;		/* OPEN, WRITE, TRUNCATE, SYNC_*, RENAME */
	uint64_t offset;	/* WRITE, TRUNCATE */
	const void *data;	/* WRITE */
	size_t len;		/* WRITE */
	int trunc;		/* OPEN: the file was truncated */
	int dsync;		/* WRITE: through a written-through handle */
	uint64_t token;		/* SYNC_DONE, DIRSYNC_DONE */
} DB_OS_EVENT;

#ifdef __cplusplus
extern "C" {
#endif

extern DB_GLOBALS __db_global_values;

/* Memory (os/os_alloc.cpp). */
int __os_malloc(ENV *env, size_t size, void *retp);
int __os_calloc(ENV *env, size_t count, size_t size, void *retp);
int __os_realloc(ENV *env, size_t size, void *retp);
void __os_free(ENV *env, void *ptr);
int __os_strdup(ENV *env, const char *str, void *retp);
int __os_umalloc(ENV *env, size_t size, void *retp);
int __os_urealloc(ENV *env, size_t size, void *retp);
void __os_ufree(ENV *env, void *ptr);
void *__os_copy_bytes(void *dst, const void *src, size_t len);
int db_env_set_func_malloc(void *(*fn)(size_t));
int db_env_set_func_realloc(void *(*fn)(void *, size_t));
int db_env_set_func_free(void (*fn)(void *));

/* Files and file handles (os/os_file.cpp). */
int __os_open(ENV *env, const char *path, uint32_t page_size,
    uint32_t flags, int mode, DB_FH **fhpp);
int __os_openhandle(ENV *env, const char *path, int oflags, int mode,
    DB_FH **fhpp);
int __os_closehandle(ENV *env, DB_FH *fhp);
int __os_read(ENV *env, DB_FH *fhp, void *addr, size_t len, size_t *nrp);
int __os_write(ENV *env, DB_FH *fhp, void *addr, size_t len, size_t *nwp);
int __os_physwrite(ENV *env, DB_FH *fhp, void *addr, size_t len,
    size_t *nwp);
int __os_seek(ENV *env, DB_FH *fhp, uint32_t pgno, uint32_t pgsize,
    uint32_t relative);
int __os_io(ENV *env, int op, DB_FH *fhp, uint32_t pgno, uint32_t pgsize,
    uint32_t relative, uint32_t io_len, uint8_t *buf, size_t *niop);
int __os_fsync(ENV *env, DB_FH *fhp);
int __os_dir_sync(ENV *env, const char *path);
void __os_writeback(DB_FH *fhp, uint64_t off, uint64_t len);
int __os_truncate(ENV *env, DB_FH *fhp, uint32_t pgno, uint32_t pgsize);
int __os_ioinfo(ENV *env, const char *path, DB_FH *fhp, uint32_t *mbytesp,
    uint32_t *bytesp, uint32_t *iosizep);
int __os_fileid(ENV *env, const char *fname, int unique_okay,
    uint8_t *fidp);
int __os_fdlock(ENV *env, DB_FH *fhp, int64_t offset, int acquire,
    int nowait);
int __db_file_zero_extend(ENV *env, DB_FH *fhp);

/* File names and directories (os/os_name.cpp). */
int __os_exists(ENV *env, const char *path, int *isdirp);
int __os_rename(ENV *env, const char *oldname, const char *newname,
    uint32_t silent);
int __os_unlink(ENV *env, const char *path, int overwrite_test);
int __os_mkdir(ENV *env, const char *name, int mode);
int __db_mkpath(ENV *env, const char *name);
int __os_dirlist(ENV *env, const char *dir, int returndir, char ***namesp,
    int *cntp);
void __os_dirfree(ENV *env, char **names, int cnt);
int __os_temp_dir_find(ENV *env, uint32_t flags);
int __os_abspath(const char *path);
char *__db_rpath(const char *path);
int __os_isroot(void);

/* Shared regions and mapped files (os/os_map.cpp). */
int __os_region_map(ENV *env, REGINFO *infop, REGION *rp);
int __os_region_unmap(ENV *env, REGINFO *infop, int destroy);
int __os_mapfile(ENV *env, const char *path, DB_FH *fhp, size_t len,
    int is_rdonly, void **addrp);
int __os_unmapfile(ENV *env, void *addr, size_t len);

/* Time, processes and system facts (os/os_proc.cpp). */
void __os_gettime(const ENV *env, db_timespec *tp, int monotonic);
char *__os_ctime(const time_t *tod, char *time_buf);
void __os_id(DB_ENV *dbenv, int *pidp, uint32_t *tidp);

/*
 * The calling thread's system id, asked of the kernel once per thread
 * (__os_tid_fetch) and kept; a forked child forgets the parent's.
 */
extern __thread uint32_t __os_tid_cached
    __attribute__((tls_model("initial-exec")));
uint32_t __os_tid_fetch(void);
static inline uint32_t
__os_tid(void)
{
	return (__os_tid_cached != 0 ? __os_tid_cached : __os_tid_fetch());
}

/*
 * The calling thread's ordinal in this process, 0 for the first thread
 * to ask, 1 for the next and so on.  Striped counters, lists and caches
 * take it modulo their stripe count, so that a few threads each write
 * cache lines of their own.
 */
extern __thread uint32_t __os_thread_ordinal_plus1
    __attribute__((tls_model("initial-exec")));
uint32_t __os_thread_ordinal_fetch(void);
static inline uint32_t
__os_thread_ordinal(void)
{
	return (__os_thread_ordinal_plus1 != 0 ?
	    __os_thread_ordinal_plus1 - 1 : __os_thread_ordinal_fetch());
}

void __os_unique_id(ENV *env, uint32_t *idp);
void __os_yield(ENV *env, unsigned long secs, unsigned long usecs);
uint32_t __os_cpu_count(ENV *env);
int __os_getenv(ENV *env, const char *name, char **bpp, size_t buflen);
void __os_abort(ENV *env) DB_OS_NORETURN_DECL;
int __os_fs_nonzero_fill(void);
int __os_direct_io_supported(void);
int __os_register_supported(void);
int __os_replication_supported(void);

/* Error numbers (os/os_errno.cpp). */
int __os_get_errno_raw(void);
int __os_get_errno(void);
void __os_set_errno(int evalue);
int __os_get_syserr(void);
int __os_get_socket_error(void);
int __os_posix_err(int error);
char *__os_error_text(int error, char *buf, size_t len);

/* Host names (os/os_addrinfo.cpp). */
int __os_getaddrinfo(ENV *env, const char *nodename, unsigned int port,
    const char *servname, const ADDRINFO *hints, ADDRINFO **res);
void __os_freeaddrinfo(ENV *env, ADDRINFO *ai);

/* Helpers of the utility programs (os/os_util.cpp). */
char *__db_Cstrsep(char **stringp, const char *delim);
int __db_util_logset(const char *progname, const char *fname);
void __db_util_siginit(void);
int __db_util_interrupted(void);
void __db_util_sigresend(void);
int __db_pages_zero_write(ENV *env, DB_FH *fhp, uint32_t pg_start,
    uint32_t pg_end, uint32_t page_size);
uint32_t __db_posix_oflags_convert(int oflags);

/* Fault injection for tests (os/os_fault.cpp). */
void __os_fault_set(db_os_fault_t kind, uint32_t nth, uint32_t times,
    int error);
void __os_fault_set_io_limit(size_t max_bytes);
void __os_fault_clear(void);
uint32_t __os_fault_calls(db_os_fault_t kind);
uint32_t __os_fault_hits(db_os_fault_t kind);
int __os_fault_check(db_os_fault_t kind);
void __os_fault_sync_record(int on);
uint32_t __os_fault_sync_count(void);
int __os_fault_sync_entry(uint32_t i, char *buf, size_t len, int *is_dirp);
void __os_fault_set_sync_hook(void (*hook)(void *, const char *),
    void *arg);
void __os_fault_set_event_hook(uint64_t (*hook)(void *, const DB_OS_EVENT *),
    void *arg);

#ifdef __cplusplus
}
#endif

#endif /* !KDB_OS_OS_H */
