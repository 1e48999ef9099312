/*
 * os/os_int.h --
 *	Private helpers shared by the files of the operating-system layer:
 *	the verbose-tracing test, the retry rule and the panic check.
 *	Included after kdb_int.h by the files of os/ only.
 */
#ifndef KDB_OS_OS_INT_H
#define KDB_OS_OS_INT_H

/*
 * FILEOPS_VERBOSE --
 *	Whether "fileops:" lines are printed: open, close, truncate and the
 *	name operations under DB_VERB_FILEOPS or DB_VERB_FILEOPS_ALL (all 0),
 *	reads, writes, seeks, flushes and locks only under DB_VERB_FILEOPS_ALL
 *	(all 1).
 */
static inline int
__os_fileops_verbose(const ENV *env, int all)
{
	if (env == NULL || env->dbenv == NULL)
		return (0);
	return ((env->dbenv->verbose &
	    (all ? DB_VERB_FILEOPS_ALL :
	    (DB_VERB_FILEOPS | DB_VERB_FILEOPS_ALL))) != 0);
}

/* Errors that the retry rule repeats a failing system call on. */
static inline int
__os_retryable(int ret)
{
	return (ret == EAGAIN || ret == EBUSY || ret == EINTR || ret == EIO);
}

/*
 * RETRY_CHK --
 *	Run the system call expression `op', which is true on failure, under
 *	the retry rule: repeat it while its error is EAGAIN, EBUSY, EINTR or
 *	EIO, up to DB_RETRY attempts in all.  `ret' gets 0 or the last error.
 *	RETRY_CHK_EINTR_ONLY repeats only on EINTR: for calls whose EIO means
 *	that data was lost (fsync) and must not be turned into a success by
 *	asking again.
 */
#define	RETRY_CHK(op, ret) do {						\
	int __retries = DB_RETRY;					\
	do {								\
		errno = 0;						\
		(ret) = (op) ? __os_posix_err(__os_get_syserr()) : 0;	\
	} while ((ret) != 0 && __os_retryable(ret) && --__retries > 0);	\
} while (0)

#define	RETRY_CHK_EINTR_ONLY(op, ret) do {				\
	int __retries = DB_RETRY;					\
	do {								\
		errno = 0;						\
		(ret) = (op) ? __os_posix_err(__os_get_syserr()) : 0;	\
	} while ((ret) == EINTR && --__retries > 0);			\
} while (0)

/*
 * __os_panic_check --
 *	0, or the refusal of an operation in a panicked environment.
 */
static inline int
__os_panic_check(ENV *env)
{
	return (env == NULL ? 0 : __env_panic_check(env));
}

/*
 * FAULT_CALL --
 *	Evaluate to true (a failed call, errno set) when an injected fault of
 *	`kind' hits; otherwise to the result of the system call expression.
 */
#define	FAULT_HIT(kind)							\
	(__os_fault_check_errno(kind) != 0)

static inline int
__os_fault_check_errno(db_os_fault_t kind)
{
	int ret;

	if ((ret = __os_fault_check(kind)) != 0)
		errno = ret;
	return (ret);
}

/*
 * FSYNC_FAULT_HIT --
 *	FAULT_HIT for a sync: true (errno set) when an injected failure
 *	hits; *skipp set when the sync is to succeed without being made.
 */
static inline int
__os_fsync_fault_hit(int *skipp)
{
	int ret;

	*skipp = 0;
	if ((ret = __os_fault_check(DB_OS_FAULT_FSYNC)) == DB_OS_FAULT_SKIP) {
		*skipp = 1;
		return (0);
	}
	if (ret != 0)
		errno = ret;
	return (ret != 0);
}

#ifdef __cplusplus
extern "C" {
#endif

/* A broken guard byte: report it and end the process (os_alloc.cpp). */
void __os_guard_failure(ENV *env) DB_OS_NORETURN_DECL;
/* The platform test behind the registry and replication (os_proc.cpp). */
int __os_is_nt_family(void);
/* The fault layer's hooks in the file calls (os_fault.cpp). */
size_t __os_fault_io_limit(size_t len);
void __os_fault_sync_note(const char *path, int is_dir);
int __os_fault_events_on(void);
uint64_t __os_fault_event_fd(db_os_event_t kind, int fd, const char *path,
    uint64_t offset, const void *data, size_t len, uint64_t token);
uint64_t __os_fault_event_path(db_os_event_t kind, const char *path,
    const char *path2, uint64_t token);

#ifdef __cplusplus
}
#endif

#endif /* !KDB_OS_OS_INT_H */
