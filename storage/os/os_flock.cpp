/*
 * os/os_flock.cpp --
 *	One-byte file locks, used by the process registry: a lock on the byte
 *	at a given offset of an open file, taken with or without waiting and
 *	released.
 *
 *	The locks are open-file-description locks: they belong to the open
 *	file (the DB_FH), not to the process, so that two handles of one
 *	process conflict with each other, closing some other descriptor of
 *	the same file does not drop them, and they disappear when the handle
 *	is closed or the process dies.  They are advisory, so a lock on the
 *	byte at `offset' itself never gets in the way of reads and writes of
 *	that byte.
 */
#include "kdb_int.h"
#include "os/os_int.h"

#include <fcntl.h>

/*
 * __os_fdlock --
 *	Take (acquire set) or release the lock on the byte at offset.  An
 *	acquire with nowait set fails at once with EAGAIN when another handle
 *	holds the byte; without nowait it waits.  Only interruptions are
 *	repeated.
 */
int
__os_fdlock(ENV *env, DB_FH *fhp, int64_t offset, int acquire, int nowait)
{
	struct flock fl;
	int cmd, ret;

	DB_ASSERT(env, F_ISSET(fhp, DB_FH_OPENED) && fhp->fd != -1);
	if (offset < 0)
		return (EINVAL);
	DB_ASSERT(env, offset < (int64_t)INT64_MAX);

	if (__os_fileops_verbose(env, 1))
		__db_msg(env, "fileops: flock %s %s offset %lu", fhp->name,
		    acquire ? "acquire" : "release", (unsigned long)offset);

	memset(&fl, 0, sizeof(fl));
	fl.l_type = acquire ? F_WRLCK : F_UNLCK;
	fl.l_whence = SEEK_SET;
	fl.l_start = (off_t)offset;
	fl.l_len = 1;
	fl.l_pid = 0;			/* Required for OFD locks. */
	cmd = acquire && !nowait ? F_OFD_SETLKW : F_OFD_SETLK;

	RETRY_CHK_EINTR_ONLY((fcntl(fhp->fd, cmd, &fl) == -1), ret);
	/* A held lock reads as EACCES on some systems, EAGAIN on others. */
	if (ret == EACCES)
		ret = EAGAIN;
	return (ret);
}
