/*
 * os/os_fault.cpp --
 *	Fault injection for the operating-system layer.  Tests arm a fault
 *	for one kind of system call (allocation, open, read, write, flush,
 *	truncate, seek, unlink, rename, region mapping) so that the Nth call
 *	of that kind fails with a chosen error, or ends the process as a
 *	crash at that point would, and may cap every transfer so that the
 *	read and write loops see short transfers.  The file, name, mapping
 *	and allocation code (os_file.cpp, os_name.cpp, os_map.cpp,
 *	os_alloc.cpp) ask __os_fault_check just before each system call.
 *
 *	The record of syncs: while it is on, every file and directory sync
 *	that is asked of the system is noted in order with the path synced, so
 *	that a test can see what was made durable and when; a hook, when set,
 *	runs just before each such sync.
 *
 *	The record of file events: while a hook is set, every open, write,
 *	truncation, sync, rename and removal the layer makes succeed is handed
 *	to it (os_file.cpp and os_name.cpp call the notes below), so that a
 *	test can keep what a disk would hold and rebuild the directory as a
 *	power cut could leave it.
 *
 *	With nothing armed a check is one relaxed atomic load.  The state is
 *	process-wide; it is meant to be set by a test between operations, not
 *	while other threads are inside the library.
 */
#include "kdb_int.h"
#include "os/os_int.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

struct os_fault {
	uint32_t calls;		/* Calls of this kind seen while armed. */
	uint32_t hits;		/* Calls that were made to fail. */
	uint32_t nth;		/* First failing call, 1-based; 0 = off. */
	uint32_t times;		/* Failing calls; 0 = every call from nth. */
	int error;		/* Error to inject, or DB_OS_FAULT_CRASH. */
};

os_fault faults[DB_OS_FAULT_KINDS];
int faults_armed;		/* Any kind armed, or an I/O limit set. */
size_t io_limit;		/* 0 = transfers are not cut. */

struct os_sync_entry {
	std::string path;
	int is_dir;
};

int syncs_recording;		/* The record of syncs is on. */
std::mutex syncs_mutex;		/* Guards the record and the hook. */
std::vector<os_sync_entry> syncs;
void (*sync_hook)(void *, const char *);
void *sync_hook_arg;

uint64_t (*event_hook)(void *, const DB_OS_EVENT *);
void *event_hook_arg;

/* The identity of a file: its device and inode folded into one word. */
uint64_t
file_identity(const struct stat &sb)
{
	return ((uint64_t)sb.st_ino ^ ((uint64_t)sb.st_dev << 48));
}

}  // namespace

/*
 * __os_fault_set --
 *	Arm kind so that its call number nth (counted from now, 1 = the next
 *	call) and the times - 1 calls after it fail with error; times 0 makes
 *	every call from nth on fail.  nth 0 disarms the kind.
 */
void
__os_fault_set(db_os_fault_t kind, uint32_t nth, uint32_t times, int error)
{
	os_fault *f;

	if ((unsigned)kind >= DB_OS_FAULT_KINDS)
		return;
	f = &faults[kind];
	__atomic_store_n(&f->calls, 0, __ATOMIC_RELAXED);
	__atomic_store_n(&f->hits, 0, __ATOMIC_RELAXED);
	f->times = times;
	f->error = error;
	__atomic_store_n(&f->nth, nth, __ATOMIC_RELEASE);
	__atomic_store_n(&faults_armed, 1, __ATOMIC_RELEASE);
}

/*
 * __os_fault_set_io_limit --
 *	Cut every read and write system call to at most max_bytes bytes;
 *	0 removes the limit.
 */
void
__os_fault_set_io_limit(size_t max_bytes)
{
	__atomic_store_n(&io_limit, max_bytes, __ATOMIC_RELEASE);
	if (max_bytes != 0)
		__atomic_store_n(&faults_armed, 1, __ATOMIC_RELEASE);
}

/*
 * __os_fault_clear --
 *	Disarm every kind, remove the transfer limit and zero the counters.
 */
void
__os_fault_clear(void)
{
	int i;

	__atomic_store_n(&faults_armed, 0, __ATOMIC_RELEASE);
	__atomic_store_n(&io_limit, 0, __ATOMIC_RELEASE);
	for (i = 0; i < DB_OS_FAULT_KINDS; ++i) {
		__atomic_store_n(&faults[i].nth, 0, __ATOMIC_RELEASE);
		__atomic_store_n(&faults[i].calls, 0, __ATOMIC_RELAXED);
		__atomic_store_n(&faults[i].hits, 0, __ATOMIC_RELAXED);
	}
}

/* __os_fault_calls --
 *	Calls of kind counted since it was armed. */
uint32_t
__os_fault_calls(db_os_fault_t kind)
{
	if ((unsigned)kind >= DB_OS_FAULT_KINDS)
		return (0);
	return (__atomic_load_n(&faults[kind].calls, __ATOMIC_RELAXED));
}

/* __os_fault_hits --
 *	Calls of kind that were made to fail since it was armed. */
uint32_t
__os_fault_hits(db_os_fault_t kind)
{
	if ((unsigned)kind >= DB_OS_FAULT_KINDS)
		return (0);
	return (__atomic_load_n(&faults[kind].hits, __ATOMIC_RELAXED));
}

/*
 * __os_fault_check --
 *	Called just before a system call of the given kind: returns 0 to let
 *	the call go ahead, or the error the call is to fail with.  A crash
 *	fault ends the process here with _exit, so that nothing is flushed or
 *	cleaned up, as in a real crash.
 */
int
__os_fault_check(db_os_fault_t kind)
{
	os_fault *f;
	uint32_t n, nth;

	if (!__atomic_load_n(&faults_armed, __ATOMIC_RELAXED) ||
	    (unsigned)kind >= DB_OS_FAULT_KINDS)
		return (0);
	f = &faults[kind];
	if ((nth = __atomic_load_n(&f->nth, __ATOMIC_ACQUIRE)) == 0)
		return (0);
	n = __atomic_add_fetch(&f->calls, 1, __ATOMIC_RELAXED);
	if (n < nth || (f->times != 0 && n - nth >= f->times))
		return (0);
	__atomic_add_fetch(&f->hits, 1, __ATOMIC_RELAXED);
	if (f->error == DB_OS_FAULT_CRASH)
		_exit(DB_OS_FAULT_EXIT_STATUS);
	return (f->error);
}

/*
 * __os_fault_io_limit --
 *	The byte count a read or write system call of len bytes may move.
 */
size_t
__os_fault_io_limit(size_t len)
{
	size_t limit;

	if (!__atomic_load_n(&faults_armed, __ATOMIC_RELAXED))
		return (len);
	limit = __atomic_load_n(&io_limit, __ATOMIC_ACQUIRE);
	return (limit != 0 && len > limit ? limit : len);
}

/*
 * __os_fault_sync_record --
 *	Start (on non-zero: the record is emptied first) or stop noting
 *	syncs.
 */
void
__os_fault_sync_record(int on)
{
	std::lock_guard<std::mutex> guard(syncs_mutex);

	if (on)
		syncs.clear();
	__atomic_store_n(&syncs_recording, on ? 1 : 0, __ATOMIC_RELEASE);
}

/* __os_fault_sync_count --
 *	Syncs noted since the record was started. */
uint32_t
__os_fault_sync_count(void)
{
	std::lock_guard<std::mutex> guard(syncs_mutex);

	return ((uint32_t)syncs.size());
}

/*
 * __os_fault_sync_entry --
 *	Copy the path of the i'th sync noted (0-based) into buf, and whether
 *	it was a directory into *is_dirp; ENOENT past the end.
 */
int
__os_fault_sync_entry(uint32_t i, char *buf, size_t len, int *is_dirp)
{
	std::lock_guard<std::mutex> guard(syncs_mutex);

	if (i >= syncs.size())
		return (ENOENT);
	(void)snprintf(buf, len, "%s", syncs[i].path.c_str());
	*is_dirp = syncs[i].is_dir;
	return (0);
}

/*
 * __os_fault_set_sync_hook --
 *	Run hook(arg, path) just before every file or directory sync; NULL
 *	removes it.  The hook runs in the syncing thread, with whatever locks
 *	that thread holds, and must not call into the library.
 */
void
__os_fault_set_sync_hook(void (*hook)(void *, const char *), void *arg)
{
	std::lock_guard<std::mutex> guard(syncs_mutex);

	sync_hook_arg = arg;
	__atomic_store_n(&sync_hook, hook, __ATOMIC_RELEASE);
}

/*
 * __os_fault_sync_note --
 *	Called just before a sync of path is asked of the system (before the
 *	fault check, so that a failed sync is noted too): run the hook
 *	and note the sync when the record is on.
 */
void
__os_fault_sync_note(const char *path, int is_dir)
{
	void (*hook)(void *, const char *);
	void *arg;

	if (!__atomic_load_n(&syncs_recording, __ATOMIC_ACQUIRE) &&
	    __atomic_load_n(&sync_hook, __ATOMIC_ACQUIRE) == NULL)
		return;
	{
		std::lock_guard<std::mutex> guard(syncs_mutex);

		hook = sync_hook;
		arg = sync_hook_arg;
		if (__atomic_load_n(&syncs_recording, __ATOMIC_ACQUIRE))
			syncs.push_back(os_sync_entry{
			    path == NULL ? std::string() : path, is_dir});
	}
	if (hook != NULL)
		hook(arg, path);
}

/*
 * __os_fault_set_event_hook --
 *	Hand every file event to hook(arg, event) from now on; NULL removes
 *	it.  The hook runs in the thread that made the change, with whatever
 *	locks that thread holds, and must not call into the library.
 */
void
__os_fault_set_event_hook(uint64_t (*hook)(void *, const DB_OS_EVENT *),
    void *arg)
{
	std::lock_guard<std::mutex> guard(syncs_mutex);

	event_hook_arg = arg;
	__atomic_store_n(&event_hook, hook, __ATOMIC_RELEASE);
}

/* __os_fault_events_on --
 *	Whether file events are being handed to a hook. */
int
__os_fault_events_on(void)
{
	return (__atomic_load_n(&event_hook, __ATOMIC_ACQUIRE) != NULL);
}

static uint64_t
event_hand(DB_OS_EVENT *ev)
{
	uint64_t (*hook)(void *, const DB_OS_EVENT *);

	if ((hook = __atomic_load_n(&event_hook, __ATOMIC_ACQUIRE)) == NULL)
		return (0);
	return (hook(event_hook_arg, ev));
}

/*
 * __os_fault_event_fd --
 *	Note an event of the file open on fd: an open of path (offset 1 when
 *	it truncated the file), a write of len bytes of data at offset (-1:
 *	the bytes just before the current position), a truncation at
 *	offset, the start or the end (token) of a sync.
 */
uint64_t
__os_fault_event_fd(db_os_event_t kind, int fd, const char *path,
    uint64_t offset, const void *data, size_t len, uint64_t token)
{
	DB_OS_EVENT ev;
	struct stat sb;
	off_t pos;
	int fl;

	if (!__os_fault_events_on() || fstat(fd, &sb) != 0)
		return (0);
	memset(&ev, 0, sizeof(ev));
	ev.kind = kind;
	ev.path = path;
	ev.file = file_identity(sb);
	ev.token = token;
	switch (kind) {
	case DB_OS_EV_OPEN:
		ev.trunc = offset != 0;
		break;
	case DB_OS_EV_WRITE:
		if (offset == UINT64_MAX) {
			if ((pos = lseek(fd, 0, SEEK_CUR)) < (off_t)len)
				return (0);
			offset = (uint64_t)pos - len;
		}
		ev.offset = offset;
		ev.data = data;
		ev.len = len;
		fl = fcntl(fd, F_GETFL);
		ev.dsync = fl != -1 && (fl & O_DSYNC) != 0;
		break;
	default:
		ev.offset = offset;
		break;
	}
	return (event_hand(&ev));
}

/*
 * __os_fault_event_path --
 *	Note an event of a name: a rename of path to path2, a removal of
 *	path, the start or the end (token) of a sync of directory path.
 */
uint64_t
__os_fault_event_path(db_os_event_t kind, const char *path,
    const char *path2, uint64_t token)
{
	DB_OS_EVENT ev;
	struct stat sb;

	if (!__os_fault_events_on())
		return (0);
	memset(&ev, 0, sizeof(ev));
	ev.kind = kind;
	ev.path = path;
	ev.path2 = path2;
	ev.token = token;
	if (kind == DB_OS_EV_RENAME && stat(path2, &sb) == 0)
		ev.file = file_identity(sb);
	return (event_hand(&ev));
}
