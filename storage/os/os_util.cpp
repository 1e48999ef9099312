/*
 * os/os_util.cpp --
 *	Small helpers: the string splitter of the configuration-file reader,
 *	the writer of zero-filled pages, the conversion of C open flags for
 *	the ndbm interface, and what the engine's utility programs need (a
 *	process-id file and signal handling that lets them finish cleanly).
 */
#include "kdb_int.h"

#include <fcntl.h>
#include <signal.h>

/*
 * __db_Cstrsep --
 *	Return the token at *stringp and cut it at the first character of
 *	delim, moving *stringp past that character (NULL when the string
 *	ends first).  Empty tokens are returned as they occur; a null
 *	*stringp yields NULL.
 */
char *
__db_Cstrsep(char **stringp, const char *delim)
{
	char *s, *tok;

	if ((tok = *stringp) == NULL)
		return (NULL);
	for (s = tok; *s != '\0'; ++s)
		if (strchr(delim, *s) != NULL) {
			*s = '\0';
			*stringp = s + 1;
			return (tok);
		}
	*stringp = NULL;
	return (tok);
}

/*
 * __db_util_logset --
 *	Write "progname: pid ctime-text" to fname, replacing it.  0 on
 *	success; 1 after reporting the failure on the standard error stream.
 */
int
__db_util_logset(const char *progname, const char *fname)
{
	char time_buf[26];
	time_t now;
	FILE *fp;
	int pid;

	if ((fp = fopen(fname, "w")) != NULL) {
		(void)time(&now);
		__os_id(NULL, &pid, NULL);
		(void)fprintf(fp, "%s: %lu %s", progname, (unsigned long)pid,
		    __os_ctime(&now, time_buf));
		if (fclose(fp) == 0)
			return (0);
	}
	(void)fprintf(stderr, "%s: %s: %s\n", progname, fname,
	    strerror(errno));
	return (1);
}

/* The last signal caught by the utility handler; 0 for none. */
static volatile sig_atomic_t interrupt;

static void __db_util_signal_set(int signo, int is_dflt);

/*
 * __db_util_signal_handler --
 *	Record the signal (0 as SIGINT) for the utility to find at its next
 *	safe point; the handler stays installed.
 */
static void
__db_util_signal_handler(int signo)
{
	__db_util_signal_set(signo, 0);
	interrupt = signo == 0 ? SIGINT : signo;
}

/* __db_util_signal_set --
 *	Install the utility handler for signo, or its default action. */
static void
__db_util_signal_set(int signo, int is_dflt)
{
	struct sigaction sa;

	memset(&sa, 0, sizeof(sa));
	sa.sa_handler = is_dflt ? SIG_DFL : __db_util_signal_handler;
	(void)sigemptyset(&sa.sa_mask);
	(void)sigaction(signo, &sa, NULL);
}

/*
 * __db_util_siginit --
 *	Catch SIGINT and SIGTERM.
 */
void
__db_util_siginit(void)
{
	__db_util_signal_set(SIGINT, 0);
	__db_util_signal_set(SIGTERM, 0);
}

/*
 * __db_util_interrupted --
 *	Non-zero once a signal was caught.
 */
int
__db_util_interrupted(void)
{
	return (interrupt != 0);
}

/*
 * __db_util_sigresend --
 *	After cleaning up: end the process by the default action of the
 *	signal that was caught, if any.
 */
void
__db_util_sigresend(void)
{
	int signo;

	if ((signo = interrupt) != 0) {
		__db_util_signal_set(signo, 1);
		(void)raise(signo);
	}
}

/*
 * __db_pages_zero_write --
 *	Write zero-filled pages at every page number from pg_start to pg_end,
 *	both included; the first error stops the writes.
 */
int
__db_pages_zero_write(ENV *env, DB_FH *fhp, uint32_t pg_start,
    uint32_t pg_end, uint32_t page_size)
{
	uint8_t *buf;
	size_t nw;
	uint64_t pgno;
	int ret;

	if (pg_start > pg_end)
		return (0);
	if ((ret = __os_calloc(env, 1, page_size, &buf)) != 0)
		return (ret);
	for (pgno = pg_start; pgno <= pg_end; ++pgno)
		if ((ret = __os_io(env, DB_IO_WRITE, fhp, (uint32_t)pgno,
		    page_size, 0, page_size, buf, &nw)) != 0)
			break;
	__os_free(env, buf);
	return (ret);
}

/*
 * __db_posix_oflags_convert --
 *	The engine's open flags for C open flags: O_CREAT gives DB_CREATE,
 *	O_TRUNC DB_TRUNCATE; an access mode that does not allow writing
 *	gives DB_RDONLY; O_EXCL is dropped.
 */
uint32_t
__db_posix_oflags_convert(int oflags)
{
	uint32_t dbflags;

	dbflags = 0;
	if (oflags & O_CREAT)
		dbflags |= DB_CREATE;
	if (oflags & O_TRUNC)
		dbflags |= DB_TRUNCATE;
	switch (oflags & O_ACCMODE) {
	case O_WRONLY:
	case O_RDWR:
		break;
	default:
		dbflags |= DB_RDONLY;
		break;
	}
	return (dbflags);
}
