/*
 * log/log_inmem.cpp --
 *	The in-memory log: the log buffer is a ring that holds the log files
 *	back to back, oldest first, each starting at the ring position its
 *	FILESTART records.  A file disappears when a record would overwrite
 *	its start.  The functions run with region_mutex held and assert it,
 *	except __log_inmem_first and __log_inmem_last, which the log's open
 *	also calls, alone, through __log_find_file (a log cursor and a
 *	replication client take the mutex first), and __log_inmem_free_all,
 *	run as the region goes away.
 *
 * INVARIANTS:
 *	1. The files of inmem_files lie in the ring in order, from the
 *	   first entry's b_off to LOG b_off; the rest of the ring is free.
 *	2. The position of an LSN is (its file's b_off + offset) modulo
 *	   buffer_size.
 *	3. Room for a record always includes LOG_INMEM_EOF_MARK more bytes,
 *	   for the zero end-of-file mark written when the next file starts.
 */
#include "kdb_int.h"
#include "log/log_int.h"

int (*__log_txn_lowest_active_hook)(ENV *, DB_LSN *);

#define	FS_ADDR(dblp, off)	((FILESTART *)R_ADDR(&(dblp)->reginfo, off))

/* Ring distance from position x to position y. */
static size_t
__log_inmem_dist(const LOG *lp, size_t x, size_t y)
{
	return (x < y ? y - x : y + lp->buffer_size - x);
}

static void
__log_fs_append(DB_LOG *dblp, LOG_LIST *list, FILESTART *fs)
{
	roff_t off;

	off = R_OFFSET(&dblp->reginfo, fs);
	/* Invariant 1: a file joins the ring once, after the newer files. */
	DB_DEBUG_ASSERT(dblp->env, fs->links.next == 0 &&
	    fs->links.prev == 0 && list->first != off &&
	    (list->last == 0 || FS_ADDR(dblp, list->last)->file < fs->file));
	fs->links.next = 0;
	fs->links.prev = list->last;
	if (list->last != 0)
		FS_ADDR(dblp, list->last)->links.next = off;
	else
		list->first = off;
	list->last = off;
}

static void
__log_fs_push(DB_LOG *dblp, LOG_LIST *list, FILESTART *fs)
{
	roff_t off;

	off = R_OFFSET(&dblp->reginfo, fs);
	DB_DEBUG_ASSERT(dblp->env, fs->links.next == 0 &&
	    fs->links.prev == 0 && list->first != off);
	fs->links.prev = 0;
	fs->links.next = list->first;
	if (list->first != 0)
		FS_ADDR(dblp, list->first)->links.prev = off;
	else
		list->last = off;
	list->first = off;
}

static void
__log_fs_remove(DB_LOG *dblp, LOG_LIST *list, FILESTART *fs)
{
	DB_DEBUG_ASSERT(dblp->env, fs->links.prev != 0 ||
	    list->first == R_OFFSET(&dblp->reginfo, fs));
	if (fs->links.prev != 0)
		FS_ADDR(dblp, fs->links.prev)->links.next = fs->links.next;
	else
		list->first = fs->links.next;
	if (fs->links.next != 0)
		FS_ADDR(dblp, fs->links.next)->links.prev = fs->links.prev;
	else
		list->last = fs->links.prev;
	fs->links.next = fs->links.prev = 0;
}

/* Bytes of the log from ring position pos to the end of the log. */
size_t
__log_inmem_dist_to_end(DB_LOG *dblp, size_t pos)
{
	LOG *lp = LOG_PRIMARY(dblp);

	return (pos == lp->b_off ? 0 : __log_inmem_dist(lp, pos, lp->b_off));
}

FILESTART *
__log_inmem_first(DB_LOG *dblp)
{
	LOG *lp = LOG_PRIMARY(dblp);

	return (lp->inmem_files.first == 0 ? NULL :
	    FS_ADDR(dblp, lp->inmem_files.first));
}

FILESTART *
__log_inmem_last(DB_LOG *dblp)
{
	LOG *lp = LOG_PRIMARY(dblp);

	return (lp->inmem_files.last == 0 ? NULL :
	    FS_ADDR(dblp, lp->inmem_files.last));
}

/*
 * __log_inmem_lsn_offset --
 *	The ring position of an LSN; DB_NOTFOUND once its file has left the
 *	ring.
 */
int
__log_inmem_lsn_offset(DB_LOG *dblp, const DB_LSN *lsn, size_t *offsetp)
{
	FILESTART *fs;
	LOG *lp;
	roff_t off;

	DB_DEBUG_ASSERT(dblp->env, LOG_REGION_HELD(dblp));
	lp = LOG_PRIMARY(dblp);
	for (off = lp->inmem_files.first; off != 0; off = fs->links.next) {
		fs = FS_ADDR(dblp, off);
		if (fs->file == lsn->file) {
			*offsetp = (fs->b_off + lsn->offset) % lp->buffer_size;
			return (0);
		}
	}
	return (DB_NOTFOUND);
}

void
__log_inmem_copy_out(DB_LOG *dblp, size_t offset, void *buf, size_t size)
{
	LOG *lp;
	size_t n;

	DB_DEBUG_ASSERT(dblp->env, LOG_REGION_HELD(dblp));
	lp = LOG_PRIMARY(dblp);
	if (offset + size <= lp->buffer_size) {
		memcpy(buf, dblp->buffer + offset, size);
		return;
	}
	n = lp->buffer_size - offset;
	memcpy(buf, dblp->buffer + offset, n);
	memcpy((uint8_t *)buf + n, dblp->buffer, size - n);
}

void
__log_inmem_copy_in(DB_LOG *dblp, size_t offset, const void *buf,
    size_t size)
{
	LOG *lp;
	size_t n;

	DB_DEBUG_ASSERT(dblp->env, LOG_REGION_HELD(dblp));
	lp = LOG_PRIMARY(dblp);
	if (offset + size <= lp->buffer_size) {
		memcpy(dblp->buffer + offset, buf, size);
		return;
	}
	n = lp->buffer_size - offset;
	memcpy(dblp->buffer + offset, buf, n);
	memcpy(dblp->buffer, (const uint8_t *)buf + n, size - n);
}

/*
 * __log_inmem_new_file --
 *	Record that file `file' starts at the current ring position.
 */
int
__log_inmem_new_file(DB_LOG *dblp, uint32_t file)
{
	FILESTART *fs;
	LOG *lp;
	uint8_t zeros[LOG_INMEM_EOF_MARK];
	int ret;

	lp = LOG_PRIMARY(dblp);
	DB_DEBUG_ASSERT(dblp->env, LOG_REGION_HELD(dblp));
	/* A first file holding no more than its header is reused. */
	if ((fs = __log_inmem_first(dblp)) != NULL &&
	    __log_inmem_dist(lp, fs->b_off, lp->b_off) <= 72) {
		fs->file = file;
		fs->b_off = lp->b_off;
		return (0);
	}
	if (file > 1) {
		memset(zeros, 0, sizeof(zeros));
		__log_inmem_copy_in(dblp, lp->b_off, zeros, sizeof(zeros));
		lp->b_off = (lp->b_off + sizeof(zeros)) % lp->buffer_size;
	}
	if (lp->free_inmem_files.first != 0) {
		fs = FS_ADDR(dblp, lp->free_inmem_files.first);
		__log_fs_remove(dblp, &lp->free_inmem_files, fs);
	} else {
		if ((ret = __env_region_alloc(&dblp->reginfo,
		    sizeof(FILESTART), &fs)) != 0)
			return (ret);
		memset(fs, 0, sizeof(*fs));
	}
	fs->file = file;
	fs->b_off = lp->b_off;
	/* Invariant 2: every ring position lies inside the buffer. */
	DB_DEBUG_ASSERT(dblp->env, fs->b_off < lp->buffer_size);
	__log_fs_append(dblp, &lp->inmem_files, fs);
	return (0);
}

/*
 * __log_inmem_reserve --
 *	Make room for len bytes at the ring position: files whose start the
 *	record would overwrite leave the ring.  While transactions are kept,
 *	a file still needed by an active transaction cannot leave, and the
 *	record is refused.
 */
int
__log_inmem_reserve(DB_LOG *dblp, size_t len)
{
	ENV *env;
	FILESTART *fs;
	LOG *lp;
	DB_LSN active;
	int ret;

	env = dblp->env;
	lp = LOG_PRIMARY(dblp);
	DB_DEBUG_ASSERT(dblp->env, LOG_REGION_HELD(dblp));
	len += LOG_INMEM_EOF_MARK;

	while (__log_txn_lowest_active_hook != NULL &&
	    __log_inmem_dist(lp, lp->b_off, lp->a_off) <= len) {
		active = lp->active_lsn;
		if ((ret = MUTEX_UNLOCK(env, lp->region_mutex)) != 0)
			return (ret);
		lp->active_lsn = lp->lsn;
		ret = __log_txn_lowest_active_hook(env, &lp->active_lsn);
		if (MUTEX_LOCK(env, lp->region_mutex) != 0)
			return (DB_RUNRECOVERY);
		if (ret != 0)
			return (ret);
		lp->active_lsn.offset = 0;
		if (log_compare(&lp->active_lsn, &active) == 0) {
			__db_errx(env,
    "In-memory log buffer is full (an active transaction spans the buffer)");
			return (DB_LOG_BUFFER_FULL);
		}
		if ((ret = __log_inmem_lsn_offset(dblp, &lp->active_lsn,
		    &lp->a_off)) != 0)
			return (ret);
	}

	/* Drop every old file whose start the record would overwrite. */
	while ((fs = __log_inmem_first(dblp)) != NULL &&
	    fs->file != lp->lsn.file &&
	    len >= __log_inmem_dist(lp, lp->b_off, fs->b_off)) {
		__log_fs_remove(dblp, &lp->inmem_files, fs);
		__log_fs_push(dblp, &lp->free_inmem_files, fs);
		lp->f_lsn.file = fs->file + 1;
		lp->f_lsn.offset = 0;
	}
	return (0);
}

/* Drop every file after `file' (truncation). */
void
__log_inmem_drop_after(DB_LOG *dblp, uint32_t file)
{
	FILESTART *fs;
	LOG *lp;

	lp = LOG_PRIMARY(dblp);
	DB_DEBUG_ASSERT(dblp->env, LOG_REGION_HELD(dblp));
	while ((fs = __log_inmem_last(dblp)) != NULL && fs->file > file) {
		__log_fs_remove(dblp, &lp->inmem_files, fs);
		__log_fs_push(dblp, &lp->free_inmem_files, fs);
	}
}

/* Give the FILESTARTs back to a private region. */
void
__log_inmem_free_all(DB_LOG *dblp)
{
	FILESTART *fs;
	LOG *lp;
	LOG_LIST *lists[2];
	int i;

	lp = LOG_PRIMARY(dblp);
	lists[0] = &lp->inmem_files;
	lists[1] = &lp->free_inmem_files;
	for (i = 0; i < 2; ++i)
		while (lists[i]->first != 0) {
			fs = FS_ADDR(dblp, lists[i]->first);
			__log_fs_remove(dblp, lists[i], fs);
			__env_region_free(&dblp->reginfo, fs);
		}
}
