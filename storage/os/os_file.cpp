/*
 * os/os_file.cpp --
 *	Files and file handles: open and close, reads and writes at the
 *	current position and at a given position, seek, flush, truncate, the
 *	size of a file and its 20-byte identifier.  File locks are in
 *	os_flock.cpp, operations on names in os_name.cpp.
 *
 *	Every handle that __os_open or __os_openhandle makes is kept on the
 *	environment's list of open handles (ENV fdlist, under mtx_env) until
 *	__os_closehandle frees it.
 *
 *	System calls follow the retry rule (os_int.h); every one is preceded
 *	by a fault-injection check (os_fault.cpp), and read and write calls
 *	may be cut short by the injected transfer limit.  Every change that
 *	succeeds is noted in the record of file events when a test keeps one.
 */
#include "kdb_int.h"
#include "os/os_int.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/* ------------------------------------------------------------------------
 * System calls with their fault-injection points.
 */
static int
sys_open(const char *path, int oflags, int mode)
{
	int fd;

	if (FAULT_HIT(DB_OS_FAULT_OPEN))
		return (-1);
	fd = open(path, oflags, mode);
	if (fd != -1 && __os_fault_events_on())
		(void)__os_fault_event_fd(DB_OS_EV_OPEN, fd, path,
		    (oflags & O_TRUNC) != 0, NULL, 0, 0);
	return (fd);
}

static ssize_t
sys_read(int fd, void *buf, size_t len)
{
	if (FAULT_HIT(DB_OS_FAULT_READ))
		return (-1);
	return (read(fd, buf, __os_fault_io_limit(len)));
}

static ssize_t
sys_pread(int fd, void *buf, size_t len, off_t off)
{
	if (FAULT_HIT(DB_OS_FAULT_READ))
		return (-1);
	return (pread(fd, buf, __os_fault_io_limit(len), off));
}

static ssize_t
sys_write(int fd, const void *buf, size_t len)
{
	ssize_t n;

	if (FAULT_HIT(DB_OS_FAULT_WRITE))
		return (-1);
	n = write(fd, buf, __os_fault_io_limit(len));
	if (n > 0 && __os_fault_events_on())
		(void)__os_fault_event_fd(DB_OS_EV_WRITE, fd, NULL,
		    UINT64_MAX, buf, (size_t)n, 0);
	return (n);
}

static ssize_t
sys_pwrite(int fd, const void *buf, size_t len, off_t off)
{
	ssize_t n;

	if (FAULT_HIT(DB_OS_FAULT_WRITE))
		return (-1);
	n = pwrite(fd, buf, __os_fault_io_limit(len), off);
	if (n > 0 && __os_fault_events_on())
		(void)__os_fault_event_fd(DB_OS_EV_WRITE, fd, NULL,
		    (uint64_t)off, buf, (size_t)n, 0);
	return (n);
}

/* ------------------------------------------------------------------------
 * The environment's list of open handles.
 */
static int
fh_list_add(ENV *env, DB_FH *fhp)
{
	DB_FH_LIST *l;

	if (MUTEX_LOCK(env, env->mtx_env) != 0)
		return (DB_RUNRECOVERY);
	l = &env->fdlist;
	if (l->last == NULL)
		l->last = &l->first;
	fhp->fh_next = NULL;
	fhp->fh_prev = l->last;
	*l->last = fhp;
	l->last = &fhp->fh_next;
	F_SET(fhp, DB_FH_ENVLIST);
	if (MUTEX_UNLOCK(env, env->mtx_env) != 0)
		return (DB_RUNRECOVERY);
	return (0);
}

/*
 * fh_list_remove --
 *	Take the handle off the environment's list.  The handle is about to be
 *	freed whatever happens, so it is unlinked even when the mutex cannot
 *	be had (the environment is then panicked): leaving it listed would
 *	leave a dangling pointer for whoever walks the list next.
 */
static int
fh_list_remove(ENV *env, DB_FH *fhp)
{
	DB_FH_LIST *l;
	int locked;

	locked = MUTEX_LOCK(env, env->mtx_env) == 0;
	l = &env->fdlist;
	if (fhp->fh_next != NULL)
		fhp->fh_next->fh_prev = fhp->fh_prev;
	else
		l->last = fhp->fh_prev;
	*fhp->fh_prev = fhp->fh_next;
	fhp->fh_next = NULL;
	fhp->fh_prev = NULL;
	F_CLR(fhp, DB_FH_ENVLIST);
	if (!locked || MUTEX_UNLOCK(env, env->mtx_env) != 0)
		return (DB_RUNRECOVERY);
	return (0);
}

/*
 * fh_new --
 *	A zeroed handle that owns a copy of the path, listed on the
 *	environment when there is one.
 */
static int
fh_new(ENV *env, const char *path, DB_FH **fhpp)
{
	DB_FH *fhp;
	int ret;

	*fhpp = NULL;
	if ((ret = __os_calloc(env, 1, sizeof(DB_FH), &fhp)) != 0)
		return (ret);
	fhp->fd = -1;
	if ((ret = __os_strdup(env, path, &fhp->name)) != 0)
		goto err;
	if (env != NULL && (ret = fh_list_add(env, fhp)) != 0)
		goto err;
	*fhpp = fhp;
	return (0);

err:	__os_free(env, fhp->name);
	__os_free(env, fhp);
	return (ret);
}

/* The mode of a new file: the caller's, owner-only when none is given. */
static int
create_mode(int mode)
{
	return (mode == 0 ? DB_OS_MODE_DEFAULT : mode);
}

/*
 * __os_open --
 *	Open or create the file at path and return a new handle.
 *
 *	Creation, tested in this order: DB_OS_CREATE with DB_OS_EXCL creates
 *	a new file only; DB_OS_TRUNC without DB_OS_CREATE truncates an
 *	existing file only; DB_OS_TRUNC creates or truncates; DB_OS_CREATE
 *	opens or creates; otherwise the file must exist.  A new file gets
 *	`mode' (0: owner read and write), as filtered by the process umask.
 *	A DB_OS_TEMP file is removed from its directory as soon as it is
 *	open, so it disappears with its last descriptor even if the process
 *	dies.  Descriptors are close-on-exec, so that a child program never
 *	inherits them or the locks held through them.
 *
 *	DB_OS_DIRECT is accepted and has no effect: the engine's buffers are
 *	not aligned to the device's sectors, which bypassing the system
 *	cache would require.
 */
int
__os_open(ENV *env, const char *path, uint32_t page_size, uint32_t flags,
    int mode, DB_FH **fhpp)
{
	DB_FH *fhp;
	int i, oflags, ret;

	(void)page_size;
	*fhpp = NULL;
	fhp = NULL;

	if ((ret = __db_flags_check(env, "__os_open", flags,
	    DB_OS_FLAGS_ALL)) != 0)
		return (ret);

	if (__os_fileops_verbose(env, 0))
		__db_msg(env, "fileops: open %s", path);

	if ((ret = fh_new(env, path, &fhp)) != 0)
		return (ret);

	oflags = O_CLOEXEC | (LF_ISSET(DB_OS_RDONLY) ? O_RDONLY : O_RDWR);
	if (LF_ISSET(DB_OS_CREATE) && LF_ISSET(DB_OS_EXCL))
		oflags |= O_CREAT | O_EXCL;
	else if (LF_ISSET(DB_OS_TRUNC) && !LF_ISSET(DB_OS_CREATE))
		oflags |= O_TRUNC;
	else if (LF_ISSET(DB_OS_TRUNC))
		oflags |= O_CREAT | O_TRUNC;
	else if (LF_ISSET(DB_OS_CREATE))
		oflags |= O_CREAT;
	if (LF_ISSET(DB_OS_DSYNC)) {
		oflags |= O_DSYNC;
		F_SET(fhp, DB_FH_NOSYNC);
	}

	/*
	 * Running out of descriptors or space may pass: wait 2, 4 and 6
	 * seconds between up to four attempts.
	 */
	for (i = 1;; ++i) {
		RETRY_CHK(((fhp->fd =
		    sys_open(path, oflags, create_mode(mode))) == -1), ret);
		if (ret == 0)
			break;
		if ((ret == ENFILE || ret == EMFILE || ret == ENOSPC) &&
		    i <= 3) {
			__os_yield(env, (unsigned long)(2 * i), 0);
			continue;
		}
		goto err;
	}

	(void)posix_fadvise(fhp->fd, 0, 0,
	    LF_ISSET(DB_OS_SEQ) ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_RANDOM);
	if (LF_ISSET(DB_OS_TEMP) && unlink(path) == 0)
		(void)__os_fault_event_path(DB_OS_EV_UNLINK, path, NULL, 0);
	if (LF_ISSET(DB_OS_REGION))
		F_SET(fhp, DB_FH_REGIONFILE);
	F_SET(fhp, DB_FH_OPENED);
	*fhpp = fhp;
	return (0);

err:	(void)__os_closehandle(env, fhp);
	return (ret);
}

/*
 * __os_openhandle --
 *	Open path with the C library's open flags and return a new handle.
 *	Interruptions and busy errors are repeated (up to DB_RETRY of them)
 *	without using up one of the three attempts; running out of
 *	descriptors or space waits 2 and 4 seconds between attempts.
 */
int
__os_openhandle(ENV *env, const char *path, int oflags, int mode,
    DB_FH **fhpp)
{
	DB_FH *fhp;
	int i, nrepeat, ret;

	*fhpp = NULL;
	if ((ret = fh_new(env, path, &fhp)) != 0)
		return (ret);

	for (i = 1, nrepeat = 1; i <= 3; ++i) {
		errno = 0;
		if ((fhp->fd = sys_open(path, oflags | O_CLOEXEC,
		    create_mode(mode))) != -1) {
			ret = 0;
			break;
		}
		ret = __os_posix_err(__os_get_syserr());
		if ((ret == EINTR || ret == EAGAIN || ret == EBUSY) &&
		    ++nrepeat < DB_RETRY) {
			--i;
			continue;
		}
		if (ret == ENFILE || ret == EMFILE || ret == ENOSPC) {
			if (i < 3)
				__os_yield(env, (unsigned long)(2 * i), 0);
			continue;
		}
		break;
	}
	if (ret != 0) {
		(void)__os_closehandle(env, fhp);
		return (ret);
	}
	F_SET(fhp, DB_FH_OPENED);
	*fhpp = fhp;
	return (0);
}

/*
 * __os_closehandle --
 *	Close and free a handle; the handle is freed whatever the result.
 *	close is not repeated on EINTR: the descriptor is released whatever
 *	close returns, and a second close could hit a descriptor that another
 *	thread has just opened.
 */
int
__os_closehandle(ENV *env, DB_FH *fhp)
{
	int ret, t_ret;

	ret = 0;
	if (env != NULL) {
		if (fhp->name != NULL && __os_fileops_verbose(env, 0))
			__db_msg(env, "fileops: %s: close", fhp->name);
		if (F_ISSET(fhp, DB_FH_ENVLIST))
			ret = fh_list_remove(env, fhp);
	}

	if (F_ISSET(fhp, DB_FH_OPENED) && fhp->fd != -1) {
		errno = 0;
		if (close(fhp->fd) != 0 &&
		    (t_ret = __os_posix_err(__os_get_syserr())) != EINTR) {
			__db_err_system(env, t_ret, "CloseHandle");
			DB_TRET(t_ret);
		}
		fhp->fd = -1;
		F_CLR(fhp, DB_FH_OPENED);
	}

	if (F_ISSET(fhp, DB_FH_UNLINK) && fhp->name != NULL)
		(void)__os_unlink(env, fhp->name, 0);

	__os_free(env, fhp->name);
	__os_free(env, fhp);
	return (ret);
}

/*
 * __os_read --
 *	Read up to len bytes at the current position, stopping early only at
 *	the end of the file or a failure.  *nrp is the number of bytes read,
 *	also after a failure.
 */
int
__os_read(ENV *env, DB_FH *fhp, void *addr, size_t len, size_t *nrp)
{
	uint8_t *taddr;
	size_t offset;
	ssize_t nr;
	int ret;

	++fhp->read_count;
	if (__os_fileops_verbose(env, 1))
		__db_msg(env, "fileops: read %s: %lu bytes",
		    fhp->name, (unsigned long)len);

	ret = 0;
	for (taddr = (uint8_t *)addr, offset = 0;
	    offset < len; taddr += nr, offset += (size_t)nr) {
		if ((ret = __os_panic_check(env)) != 0)
			break;
		RETRY_CHK(((nr = sys_read(fhp->fd, taddr, len - offset)) < 0),
		    ret);
		if (ret != 0) {
			__db_err_system(env, ret, "read: 0x%lx, %lu",
			    (unsigned long)(uint32_t)(uintptr_t)taddr,
			    (unsigned long)(len - offset));
			break;
		}
		if (nr == 0)
			break;
	}
	*nrp = (size_t)(taddr - (uint8_t *)addr);
	return (ret);
}

/*
 * write_failed --
 *	Report a failed physical write and tell the application.
 */
static void
write_failed(ENV *env, int ret, const uint8_t *taddr, size_t left)
{
	DB_ENV *dbenv;

	__db_err_system(env, ret, "write: %#lx, %lu",
	    (unsigned long)(uint32_t)(uintptr_t)taddr, (unsigned long)left);
	if (env != NULL && (dbenv = env->dbenv) != NULL &&
	    dbenv->event_notify != NULL)
		dbenv->event_notify(dbenv, DB_EVENT_WRITE_FAILED, NULL);
}

/*
 * __os_physwrite --
 *	Write all len bytes at the current position.  *nwp is the number of
 *	bytes written: len on success, what reached the file before the
 *	failure otherwise.
 */
int
__os_physwrite(ENV *env, DB_FH *fhp, void *addr, size_t len, size_t *nwp)
{
	uint8_t *taddr;
	size_t offset;
	ssize_t nw;
	int ret;

	++fhp->write_count;
	if (__os_fileops_verbose(env, 1))
		__db_msg(env, "fileops: write %s: %lu bytes",
		    fhp->name, (unsigned long)len);

	ret = 0;
	for (taddr = (uint8_t *)addr, offset = 0;
	    offset < len; taddr += nw, offset += (size_t)nw) {
		if ((ret = __os_panic_check(env)) != 0)
			break;
		RETRY_CHK(((nw = sys_write(fhp->fd, taddr, len - offset)) < 0),
		    ret);
		/* A write that moves nothing would loop forever. */
		if (ret == 0 && nw == 0)
			ret = EIO;
		if (ret != 0) {
			write_failed(env, ret, taddr, len - offset);
			break;
		}
	}
	*nwp = offset;
	return (ret);
}

/*
 * __os_write --
 *	Write at the current position; where the system does not read
 *	extended file space as zeros, first fill the gap up to the position.
 */
int
__os_write(ENV *env, DB_FH *fhp, void *addr, size_t len, size_t *nwp)
{
	int ret;

	*nwp = 0;
	if (__os_fs_nonzero_fill() &&
	    (ret = __db_file_zero_extend(env, fhp)) != 0)
		return (ret);
	return (__os_physwrite(env, fhp, addr, len, nwp));
}

/*
 * __os_seek --
 *	Position the file at pgno * pgsize + relative and remember the three
 *	values; they change only when the seek succeeds.
 */
int
__os_seek(ENV *env, DB_FH *fhp, uint32_t pgno, uint32_t pgsize,
    uint32_t relative)
{
	off_t offset;
	int ret;

	++fhp->seek_count;
	offset = (off_t)pgsize * pgno + relative;
	if (__os_fileops_verbose(env, 1))
		__db_msg(env, "fileops: seek %s to %lu",
		    fhp->name, (unsigned long)offset);

	RETRY_CHK((FAULT_HIT(DB_OS_FAULT_SEEK) ||
	    lseek(fhp->fd, offset, SEEK_SET) == -1), ret);
	if (ret != 0) {
		__db_err_system(env, ret, "seek: %lu: (%lu * %lu) + %lu",
		    (unsigned long)(uint32_t)offset, (unsigned long)pgno,
		    (unsigned long)pgsize, (unsigned long)relative);
		return (ret);
	}
	fhp->pgno = pgno;
	fhp->pgsize = pgsize;
	fhp->offset = relative;
	return (0);
}

/*
 * __os_io --
 *	One whole read or write of io_len bytes at pgno * pgsize + relative,
 *	without moving the file position, so that threads sharing the handle
 *	need no lock around it.  A read stops early only at the end of the
 *	file; *niop is the number of bytes moved, also after a failure.
 */
int
__os_io(ENV *env, int op, DB_FH *fhp, uint32_t pgno, uint32_t pgsize,
    uint32_t relative, uint32_t io_len, uint8_t *buf, size_t *niop)
{
	off_t offset;
	size_t done;
	ssize_t n;
	int ret;

	*niop = 0;
	if (op != DB_IO_READ && op != DB_IO_WRITE)
		return (EINVAL);

	offset = (off_t)pgsize * pgno + relative;
	if (op == DB_IO_READ)
		++fhp->read_count;
	else
		++fhp->write_count;
	if (__os_fileops_verbose(env, 1))
		__db_msg(env, "fileops: %s %s: %lu bytes at offset %lu",
		    op == DB_IO_READ ? "read" : "write", fhp->name,
		    (unsigned long)io_len, (unsigned long)offset);

	ret = 0;
	for (done = 0; done < io_len; done += (size_t)n) {
		if ((ret = __os_panic_check(env)) != 0)
			break;
		if (op == DB_IO_READ) {
			RETRY_CHK(((n = sys_pread(fhp->fd, buf + done,
			    io_len - done, offset + (off_t)done)) < 0), ret);
			if (ret != 0) {
				__db_err_system(env, ret, "read: 0x%lx, %lu",
				    (unsigned long)(uint32_t)(uintptr_t)
				    (buf + done),
				    (unsigned long)(io_len - done));
				break;
			}
			if (n == 0)
				break;
		} else {
			RETRY_CHK(((n = sys_pwrite(fhp->fd, buf + done,
			    io_len - done, offset + (off_t)done)) < 0), ret);
			if (ret == 0 && n == 0)
				ret = EIO;
			if (ret != 0) {
				write_failed(env, ret, buf + done,
				    io_len - done);
				break;
			}
		}
	}
	*niop = done;
	return (ret);
}

/*
 * __os_fsync --
 *	Flush the file's data to disk; nothing to do for a written-through
 *	(DB_FH_NOSYNC) handle.  A failed flush is not repeated except after
 *	an interruption: the system may drop the failed pages from its cache
 *	and report success the second time, which would hide the lost data.
 */
int
__os_fsync(ENV *env, DB_FH *fhp)
{
	uint64_t token;
	int ret, skip;

	if (F_ISSET(fhp, DB_FH_NOSYNC))
		return (0);
	if (__os_fileops_verbose(env, 1))
		__db_msg(env, "fileops: flush %s", fhp->name);

	__os_fault_sync_note(fhp->name, 0);
	token = __os_fault_event_fd(DB_OS_EV_SYNC_BEGIN, fhp->fd, NULL, 0,
	    NULL, 0, 0);
	RETRY_CHK_EINTR_ONLY((__os_fsync_fault_hit(&skip) ||
	    (!skip && fdatasync(fhp->fd) != 0)), ret);
	if (ret != 0)
		__db_err_system(env, ret, "FlushFileBuffers");
	else
		(void)__os_fault_event_fd(DB_OS_EV_SYNC_DONE, fhp->fd, NULL,
		    0, NULL, 0, token);
	return (ret);
}

/*
 * __os_writeback --
 *	Ask the system to begin writing len bytes of the file from offset
 *	off to disk, without waiting for the writes to end (only, on a busy
 *	disk, for room in its queue): a later flush of the file then waits
 *	for little more than the bytes written since.  A hint only: it makes
 *	nothing durable, so its failure, or a system without the call, is
 *	of no consequence and is not reported.
 */
void
__os_writeback(DB_FH *fhp, uint64_t off, uint64_t len)
{
#ifdef SYNC_FILE_RANGE_WRITE
	if (fhp != NULL && fhp->fd >= 0 && len != 0 &&
	    !F_ISSET(fhp, DB_FH_NOSYNC))
		(void)sync_file_range(fhp->fd, (off_t)off, (off_t)len,
		    SYNC_FILE_RANGE_WRITE);
#else
	(void)fhp;
	(void)off;
	(void)len;
#endif
}

/*
 * __os_dir_sync --
 *	Flush the directory that holds path (the current directory when path
 *	has no separator), so that a file created, renamed or removed there
 *	keeps its new name across a system crash: a file's own flush makes
 *	its data durable, not its directory entry.
 */
int
__os_dir_sync(ENV *env, const char *path)
{
	const char *sep;
	char dir[DB_MAXPATHLEN];
	uint64_t token;
	size_t len;
	int fd, ret, skip;

	if ((sep = __db_rpath(path)) == NULL)
		(void)snprintf(dir, sizeof(dir), ".");
	else {
		len = sep == path ? 1 : (size_t)(sep - path);
		if (len >= sizeof(dir)) {
			__db_errx(env, "%s: directory name too long", path);
			return (ENAMETOOLONG);
		}
		memcpy(dir, path, len);
		dir[len] = '\0';
	}
	if (__os_fileops_verbose(env, 1))
		__db_msg(env, "fileops: flush directory %s", dir);

	RETRY_CHK(((fd = open(dir, O_RDONLY | O_DIRECTORY)) == -1), ret);
	if (ret != 0) {
		__db_err_system(env, ret, "open directory %s", dir);
		return (ret);
	}
	__os_fault_sync_note(dir, 1);
	token = __os_fault_event_path(DB_OS_EV_DIRSYNC_BEGIN, dir, NULL, 0);
	RETRY_CHK_EINTR_ONLY((__os_fsync_fault_hit(&skip) ||
	    (!skip && fsync(fd) != 0)), ret);
	if (ret != 0)
		__db_err_system(env, ret, "flush directory %s", dir);
	else
		(void)__os_fault_event_path(DB_OS_EV_DIRSYNC_DONE, dir, NULL,
		    token);
	(void)close(fd);
	return (ret);
}

/*
 * __os_truncate --
 *	Set the end of the file at pgno * pgsize.
 */
int
__os_truncate(ENV *env, DB_FH *fhp, uint32_t pgno, uint32_t pgsize)
{
	uint32_t mbytes, bytes;
	off_t offset;
	int ret;

	offset = (off_t)pgsize * pgno;
	if (__os_fileops_verbose(env, 0))
		__db_msg(env, "fileops: truncate %s to %lu",
		    fhp->name, (unsigned long)offset);

	/*
	 * Where extended space does not read as zeros, a truncation that
	 * would grow the file leaves it as it is.
	 */
	if (__os_fs_nonzero_fill()) {
		if ((ret = __os_ioinfo(env, NULL, fhp,
		    &mbytes, &bytes, NULL)) != 0)
			return (ret);
		if ((off_t)mbytes * 1048576 + bytes < offset)
			return (0);
	}

	if ((ret = __os_panic_check(env)) != 0)
		return (ret);
	RETRY_CHK((FAULT_HIT(DB_OS_FAULT_TRUNCATE) ||
	    ftruncate(fhp->fd, offset) != 0), ret);
	if (ret != 0)
		__db_err_system(env, ret, "SetFilePointer: %lu",
		    (unsigned long)offset);
	else
		(void)__os_fault_event_fd(DB_OS_EV_TRUNCATE, fhp->fd, NULL,
		    (uint64_t)offset, NULL, 0, 0);
	return (ret);
}

/*
 * __os_ioinfo --
 *	The file's size as whole mebibytes and the bytes beyond them, and the
 *	I/O size (8192); every out argument may be NULL; path is not used.
 */
int
__os_ioinfo(ENV *env, const char *path, DB_FH *fhp, uint32_t *mbytesp,
    uint32_t *bytesp, uint32_t *iosizep)
{
	struct stat sb;
	int ret;

	(void)env;
	(void)path;
	RETRY_CHK((fstat(fhp->fd, &sb) != 0), ret);
	if (ret != 0)
		return (ret);
	if (mbytesp != NULL)
		*mbytesp = (uint32_t)((uint64_t)sb.st_size >> 20);
	if (bytesp != NULL)
		*bytesp = (uint32_t)((uint64_t)sb.st_size & 0xfffff);
	if (iosizep != NULL)
		*iosizep = 8192;
	return (0);
}

/*
 * __os_fileid --
 *	The 20-byte identifier of the file at fname, in host byte order:
 *
 *		bytes  0-3	inode number, low word
 *		bytes  4-7	inode number, high word
 *		bytes  8-11	with unique_okay, a number from __os_unique_id;
 *				else the device number folded to 32 bits
 *		bytes 12-19	zero
 *
 *	Without unique_okay the identifier is the same for every open of the
 *	same file and differs between files that exist at the same time.
 */
int
__os_fileid(ENV *env, const char *fname, int unique_okay, uint8_t *fidp)
{
	struct stat sb;
	DB_FH *fhp;
	uint32_t w[3];
	int ret;

	DB_ASSERT(env, fname != NULL);
	memset(fidp, 0, DB_FILE_ID_LEN);

	if ((ret = __os_open(env, fname, 0, DB_OS_RDONLY, 0400, &fhp)) != 0)
		return (ret);
	RETRY_CHK((fstat(fhp->fd, &sb) != 0), ret);
	DB_TRET(__os_closehandle(env, fhp));
	if (ret != 0)
		return (ret);

	w[0] = (uint32_t)(uint64_t)sb.st_ino;
	w[1] = (uint32_t)((uint64_t)sb.st_ino >> 32);
	if (unique_okay)
		__os_unique_id(env, &w[2]);
	else
		w[2] = (uint32_t)(uint64_t)sb.st_dev ^
		    (uint32_t)((uint64_t)sb.st_dev >> 32);
	memcpy(fidp, w, sizeof(w));
	return (0);
}

/*
 * __db_file_zero_extend --
 *	Fill the file with zeros from its end up to the handle's last seek
 *	position, in pieces of 64 KiB, and seek back there.  Used only where
 *	extended file space does not read as zeros.
 */
int
__db_file_zero_extend(ENV *env, DB_FH *fhp)
{
	uint64_t size, target;
	uint32_t mbytes, bytes;
	size_t nw, piece;
	uint8_t *buf;
	int ret, written;

	buf = NULL;
	target = (uint64_t)fhp->pgno * fhp->pgsize + fhp->offset;
	if ((ret = __os_ioinfo(env, NULL, fhp, &mbytes, &bytes, NULL)) != 0)
		return (ret);
	size = (uint64_t)mbytes * 1048576 + bytes;
	if (size >= target)
		return (0);

	if ((ret = __os_calloc(env, 1, 65536, &buf)) != 0)
		return (ret);
	if ((ret = __os_seek(env, fhp, mbytes, 1048576, bytes)) != 0)
		goto err;
	for (written = 0; size < target; size += piece, written = 1) {
		piece = target - size < 65536 ? (size_t)(target - size) : 65536;
		if (piece < 65536 && written &&
		    (ret = __os_fsync(env, fhp)) != 0)
			goto err;
		if ((ret = __os_physwrite(env, fhp, buf, piece, &nw)) != 0)
			goto err;
	}
	if ((ret = __os_fsync(env, fhp)) != 0)
		goto err;
	ret = __os_seek(env, fhp, (uint32_t)(target / 1048576), 1048576,
	    (uint32_t)(target % 1048576));

err:	__os_free(env, buf);
	return (ret);
}
