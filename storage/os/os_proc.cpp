/*
 * os/os_proc.cpp --
 *	Time, process and thread identity, a per-process unique number,
 *	sleeping, environment variables, the processor count, the platform
 *	tests and the process abort.
 */
#include "kdb_int.h"
#include "os/os_int.h"

#include <atomic>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

/*
 * __os_gettime --
 *	The current time: the monotonic clock (never goes backwards, not
 *	related to the calendar) or the wall clock (seconds since the epoch).
 */
void
__os_gettime(const ENV *env, db_timespec *tp, int monotonic)
{
	(void)env;
	if (clock_gettime(monotonic ? CLOCK_MONOTONIC : CLOCK_REALTIME,
	    tp) != 0) {
		tp->tv_sec = 0;
		tp->tv_nsec = 0;
	}
}

/*
 * __os_ctime --
 *	The C library's ctime text of *tod, "Www Mmm dd hh:mm:ss yyyy\n", in
 *	time_buf (26 bytes): at most 25 characters, terminated at index 25.
 */
char *
__os_ctime(const time_t *tod, char *time_buf)
{
	char tmp[64];
	struct tm tm;

	if (localtime_r(tod, &tm) == NULL ||
	    strftime(tmp, sizeof(tmp), "%a %b %e %H:%M:%S %Y\n", &tm) == 0)
		tmp[0] = '\0';
	(void)snprintf(time_buf, 26, "%.25s", tmp);
	time_buf[25] = '\0';
	return (time_buf);
}

/*
 * The thread id is recorded on every mutex acquisition, transaction begin
 * and locker creation; asking the kernel each time would cost more than
 * the work itself.  A forked child's only thread is the one that called
 * fork, whose cached id belongs to the parent, so the child drops it.
 */
__thread uint32_t __os_tid_cached __attribute__((tls_model("initial-exec")));
static pthread_once_t __os_tid_atfork_once = PTHREAD_ONCE_INIT;

static void
__os_tid_forget(void)
{
	__os_tid_cached = 0;
}

static void
__os_tid_atfork_init(void)
{
	(void)pthread_atfork(NULL, NULL, __os_tid_forget);
}

uint32_t
__os_tid_fetch(void)
{
	(void)pthread_once(&__os_tid_atfork_once, __os_tid_atfork_init);
	__os_tid_cached = (uint32_t)gettid();
	return (__os_tid_cached);
}

__thread uint32_t __os_thread_ordinal_plus1
    __attribute__((tls_model("initial-exec")));

uint32_t
__os_thread_ordinal_fetch(void)
{
	static std::atomic<uint32_t> next(0);

	__os_thread_ordinal_plus1 =
	    next.fetch_add(1, std::memory_order_relaxed) + 1;
	return (__os_thread_ordinal_plus1 - 1);
}

/*
 * __os_id --
 *	The process id (the one cached in the environment when a handle is
 *	given) and the system's thread id; either out argument may be NULL.
 *	It is also the default thread-identification hook of a DB_ENV.
 */
void
__os_id(DB_ENV *dbenv, int *pidp, uint32_t *tidp)
{
	if (pidp != NULL) {
		if (dbenv != NULL && dbenv->env != NULL)
			*pidp = dbenv->env->pid_cache;
		else
			*pidp = (int)getpid();
	}
	if (tidp != NULL)
		*tidp = __os_tid();
}

/*
 * __os_unique_id --
 *	A 32-bit number that differs between processes and between calls:
 *	process id, monotonic time and a stack address mixed, then the C
 *	library's generator, seeded on first use.
 */
void
__os_unique_id(ENV *env, uint32_t *idp)
{
	static int seeded;
	db_timespec ts;
	uint32_t id;
	int pid;

	__os_id(env == NULL ? NULL : env->dbenv, &pid, NULL);
	__os_gettime(env, &ts, 1);

	id = (uint32_t)pid ^ (uint32_t)ts.tv_sec ^ (uint32_t)ts.tv_nsec ^
	    (uint32_t)(uintptr_t)&pid;

	if (!seeded) {
		srand((unsigned)id);
		seeded = 1;
	}
	id ^= (uint32_t)rand();
	*idp = id;
}

/*
 * __os_yield --
 *	Sleep secs seconds and usecs microseconds, in whole milliseconds plus
 *	one, so that a call with 0 and 0 still gives the processor away.
 */
void
__os_yield(ENV *env, unsigned long secs, unsigned long usecs)
{
	struct timespec req, rem;
	unsigned long long ms;

	(void)env;
	for (; usecs > 999999; usecs -= 1000000)
		++secs;
	ms = (unsigned long long)secs * 1000 + usecs / 1000 + 1;
	req.tv_sec = (time_t)(ms / 1000);
	req.tv_nsec = (long)(ms % 1000) * 1000000L;
	while (nanosleep(&req, &rem) != 0 && errno == EINTR)
		req = rem;
}

/*
 * __os_cpu_count --
 *	The number of processors online, at least 1.
 */
uint32_t
__os_cpu_count(ENV *env)
{
	long n;

	(void)env;
	n = sysconf(_SC_NPROCESSORS_ONLN);
	return (n < 1 ? 1 : (uint32_t)n);
}

/*
 * __os_getenv --
 *	Copy the value of the environment variable name into the buffer at
 *	*bpp of buflen bytes, or set *bpp to NULL when it is not set.  A value
 *	that does not fit with its terminator is an error (EINVAL, *bpp NULL).
 */
int
__os_getenv(ENV *env, const char *name, char **bpp, size_t buflen)
{
	const char *p;
	size_t len;

	if ((p = getenv(name)) == NULL) {
		*bpp = NULL;
		return (0);
	}
	if ((len = strlen(p)) < buflen) {
		memcpy(*bpp, p, len + 1);
		return (0);
	}
	*bpp = NULL;
	__db_errx(env,
	    "%s: buffer too small to hold environment variable %s", name, p);
	return (EINVAL);
}

/*
 * __os_abort --
 *	End the process abnormally, leaving a core where the system keeps
 *	one.  Never returns.
 */
void
__os_abort(ENV *env)
{
	(void)env;
	abort();
	/* NOTREACHED: in case SIGABRT is caught and the handler returns. */
	(void)raise(SIGABRT);
	exit(1);
}

/*
 * Platform tests.  This system supports the process registry and
 * replication, bypassing the cache, and reads extended file space as
 * zeros.
 */
int
__os_is_nt_family(void)
{
	return (1);
}

int
__os_fs_nonzero_fill(void)
{
	return (0);
}

int
__os_direct_io_supported(void)
{
	return (1);
}

int
__os_register_supported(void)
{
	return (__os_is_nt_family());
}

int
__os_replication_supported(void)
{
	return (__os_is_nt_family());
}
