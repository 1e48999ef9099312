/*
 * log/log.cpp --
 *	The log region and the log files: creating and joining the region at
 *	environment open, finding the end of an existing log (a torn tail
 *	ends it; a damaged record with sound ones after it is an error, and
 *	then nothing is cleared), log file names, the check of a file's
 *	header record, truncating and zeroing the log, and closing the
 *	region.  Appending is log_put.cpp, flushing log_flush.cpp, reading
 *	log_get.cpp.
 *
 *	An environment configured with DB_LOG_IN_MEMORY keeps its log files
 *	in the ring of log/log_inmem.cpp instead of on disk.
 */
#include "kdb_int.h"
#include "log/log_int.h"

static int __log_region_init(ENV *env, DB_LOG *dblp);
static int __log_dir_check(DB_LOG *dblp);
static int __log_region_join_check(ENV *env, REGINFO *infop);
static int __log_find_end(DB_LOG *dblp);

/*
 * __log_version_readable --
 *	Whether records of a log format version can be read and recovered:
 *	the versions for which the recovery dispatch tables exist (8 and 10
 *	to 16).
 */
int
__log_version_readable(uint32_t version)
{
	return (version == 8 || (version >= 10 && version <= DB_LOGVERSION));
}

/*
 * __log_timestamp_bump --
 *	Mark that log files were removed or re-created: every process
 *	reopens its file handle before its next write.  The value is the wall
 *	clock in nanoseconds, and always moves forward.
 */
void
__log_timestamp_bump(LOG *lp)
{
	db_timespec now;
	int64_t t;

	__os_gettime(NULL, &now, 0);
	t = (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
	lp->timestamp = t > lp->timestamp ? t : lp->timestamp + 1;
}

uint32_t
__log_mutexes_needed(ENV *env)
{
	return (env->dbenv->tx_max + 5);
}

size_t
__log_region_size(ENV *env)
{
	DB_ENV *dbenv;

	dbenv = env->dbenv;
	return ((size_t)dbenv->lg_regionmax + dbenv->lg_bsize);
}

/*
 * __log_region_join_check --
 *	Check what a joining process reads from a log region another process
 *	built: LOG, the buffer, the stack of free file ids and the heads of
 *	the shared lists must lie in the region, the buffer's fill inside the
 *	buffer, and the mutex ids in the mutex array.
 */
static int
__log_region_join_check(ENV *env, REGINFO *infop)
{
	LOG *lp;
	int ret;

	if (F_ISSET(env, ENV_PRIVATE))
		return (0);
	lp = (LOG *)infop->primary;
	{
		REGION_SPAN head[] = { { R_OFFSET(infop, lp), sizeof(LOG),
		    "log header" } };

		if ((ret = __env_region_spans_check(env, infop, head, 1)) != 0)
			return (ret);
	}
	if (lp->buffer_size == 0 || lp->b_off > lp->buffer_size ||
	    lp->free_id_count > lp->free_id_slots) {
		__db_errx(env, "%s: region damaged: log buffer or id stack",
		    infop->name);
		return (EINVAL);
	}
	{
		/* A list head is 0 (empty) or an element in the region. */
#define	LOG_LIST_SPAN(l, type, what)						{ (l).first, (l).first == 0 ? 0 : sizeof(type), what },			{ (l).last, (l).last == 0 ? 0 : sizeof(type), what }
		REGION_SPAN spans[] = {
			{ lp->buffer_off, lp->buffer_size, "log buffer" },
			{ lp->free_id_stack, lp->free_id_stack == 0 ? 0 :
			    (uint64_t)lp->free_id_slots * sizeof(int32_t),
			    "free file id stack" },
			LOG_LIST_SPAN(lp->fname_list, FNAME, "file names"),
			LOG_LIST_SPAN(lp->commit_list, LOG_COMMIT,
			    "commit waiters"),
			LOG_LIST_SPAN(lp->free_commit_list, LOG_COMMIT,
			    "free commit waiters"),
			LOG_LIST_SPAN(lp->inmem_files, FILESTART,
			    "in-memory files"),
			LOG_LIST_SPAN(lp->free_inmem_files, FILESTART,
			    "free in-memory files"),
		};
#undef LOG_LIST_SPAN
		db_mutex_t ids[] = { lp->region_mutex, lp->fname_list_mutex,
		    lp->flush_mutex };

		if ((ret = __env_region_spans_check(env, infop, spans,
		    sizeof(spans) / sizeof(spans[0]))) != 0 ||
		    (ret = __mutex_ids_check(env, infop, ids,
		    sizeof(ids) / sizeof(ids[0]))) != 0)
			return (ret);
	}
	return (0);
}

/*
 * __log_dir_check --
 *	A log kept in files needs its directory: a missing one is reported
 *	when the environment is opened, not at the first read or write.
 */
static int
__log_dir_check(DB_LOG *dblp)
{
	ENV *env;
	char *name, *p;
	int isdir, ret;

	env = dblp->env;
	if (LOG_PRIMARY(dblp)->db_log_inmemory)
		return (0);
	if ((ret = __log_name(dblp, 1, &name, NULL, 0)) != 0)
		return (ret);
	if ((p = __db_rpath(name)) != NULL && p != name) {
		*p = '\0';
		if ((ret = __os_exists(env, name, &isdir)) == 0 && !isdir)
			ret = ENOTDIR;
		if (ret != 0)
			__db_err(env, ret, "log directory %s", name);
	}
	__os_free(env, name);
	return (ret);
}

/*
 * __log_region_open --
 *	Create or join the log region.  The creator builds LOG, finds the end
 *	of the existing log and readies file 1 when there is none.
 */
int
__log_region_open(ENV *env, int create_ok)
{
	DB_ENV *dbenv;
	DB_LOG *dblp;
	LOG *lp;
	int joined, locked, ret;

	dbenv = env->dbenv;
	lp = NULL;
	joined = locked = 0;

	if ((ret = __os_calloc(env, 1, sizeof(DB_LOG), &dblp)) != 0)
		return (ret);
	dblp->env = env;
	if (dbenv->lg_bsize == 0)
		dbenv->lg_bsize = (dbenv->lg_flags & DB_LOG_IN_MEMORY) ?
		    LG_BSIZE_INMEM : LG_BSIZE_DEFAULT;

	dblp->reginfo.env = env;
	dblp->reginfo.type = REGION_TYPE_LOG;
	dblp->reginfo.id = 0;
	dblp->reginfo.flags = REGION_JOIN_OK;
	if (create_ok)
		F_SET(&dblp->reginfo, REGION_CREATE_OK);
	if ((ret = __env_region_join(env,
	    &dblp->reginfo, __log_region_size(env))) != 0)
		goto err;
	joined = 1;

	if (F_ISSET(&dblp->reginfo, REGION_CREATE)) {
		if ((ret = __log_region_init(env, dblp)) != 0)
			goto err;
	} else {
		/* The creator's first allocation holds LOG. */
		dblp->reginfo.primary = (uint8_t *)dblp->reginfo.addr +
		    sizeof(REGION_ALLOC_HEAD) + sizeof(REGION_ALLOC_CHUNK);
		if ((ret = __log_region_join_check(env, &dblp->reginfo)) != 0)
			goto err;
	}
	lp = LOG_PRIMARY(dblp);
	dblp->buffer = (uint8_t *)R_ADDR(&dblp->reginfo, lp->buffer_off);
	if ((ret = __mutex_alloc(env, MUTEX_KIND_LOG_REGION,
	    DB_MUTEX_PROCESS_PRIVATE, &dblp->mutex)) != 0)
		goto err;
	env->lg_handle = dblp;
	if ((ret = __log_dir_check(dblp)) != 0)
		goto err;

	if (!F_ISSET(&dblp->reginfo, REGION_CREATE)) {
		if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
			goto err;
		locked = 1;
		if (dbenv->lg_max != 0) {
			if ((ret = __log_check_sizes(env,
			    dbenv->lg_max, 0)) != 0)
				goto err;
			lp->next_log_size = dbenv->lg_max;
		}
		if (lp->db_log_autoremove)
			F_SET(dblp, DBLOG_AUTOREMOVE);
		locked = 0;
		if ((ret = MUTEX_UNLOCK(env, lp->region_mutex)) != 0)
			goto err;
		dblp->reginfo.mtx_alloc = lp->region_mutex;
		return (0);
	}

	if (lp->log_size == 0)
		lp->log_size = lp->db_log_inmemory ?
		    LG_MAX_INMEM : LG_MAX_DEFAULT;
	if ((ret = __log_find_end(dblp)) != 0)
		goto err;
	if (lp->next_log_size == 0)
		lp->next_log_size = lp->log_size;
	if (lp->lsn.file == 1 && lp->lsn.offset == 0 &&
	    (ret = __log_start_new_file(dblp, NULL, 0, 0)) != 0)
		goto err;
	lp->ready_lsn = lp->lsn;
	lp->bulk_buf = 0;
	lp->bulk_off = 0;
	lp->bulk_len = 0;
	dblp->reginfo.mtx_alloc = lp->region_mutex;
	return (0);

err:	if (locked)
		(void)MUTEX_UNLOCK(env, lp->region_mutex);
	env->lg_handle = NULL;
	if (dblp->file_handle != NULL)
		(void)__os_closehandle(env, dblp->file_handle);
	if (joined) {
		/* A private region's allocations are this process's memory. */
		if (F_ISSET(env, ENV_PRIVATE) && dblp->reginfo.primary != NULL &&
		    (lp = LOG_PRIMARY(dblp))->buffer_off != 0)
			__env_region_free(&dblp->reginfo,
			    R_ADDR(&dblp->reginfo, lp->buffer_off));
		(void)__env_region_release(env, &dblp->reginfo, 0);
	}
	(void)__mutex_free(env, &dblp->mutex);
	__os_free(env, dblp);
	return (ret);
}

/*
 * __log_region_init --
 *	Build LOG in a region this process just created.
 */
static int
__log_region_init(ENV *env, DB_LOG *dblp)
{
	DB_ENV *dbenv;
	LOG *lp;
	void *p;
	int ret;

	dbenv = env->dbenv;
	if ((ret = __log_check_sizes(env, dbenv->lg_max, dbenv->lg_bsize)) != 0)
		return (ret);
	if ((ret = __env_region_alloc(&dblp->reginfo, sizeof(LOG), &lp)) != 0)
		goto mem_err;
	memset(lp, 0, sizeof(*lp));
	dblp->reginfo.primary = lp;

	if ((ret = __mutex_alloc(env, MUTEX_KIND_LOG_REGION, 0,
	    &lp->region_mutex)) != 0)
		return (ret);
	lp->fid_max = 0;
	lp->lsn.file = 1;
	lp->lsn.offset = 0;
	lp->commit_lsn = lp->lsn;
	if ((ret = __mutex_alloc(env, MUTEX_KIND_LOG_FILENAME, 0,
	    &lp->fname_list_mutex)) != 0 ||
	    (ret = __mutex_alloc(env, MUTEX_KIND_LOG_FLUSH, 0,
	    &lp->flush_mutex)) != 0)
		return (ret);

	if ((ret = __env_region_alloc(&dblp->reginfo, dbenv->lg_bsize, &p)) != 0)
		goto mem_err;
	lp->regionmax = dbenv->lg_regionmax;
	lp->buffer_off = R_OFFSET(&dblp->reginfo, p);
	lp->buffer_size = dbenv->lg_bsize;
	lp->filemode = (uint32_t)dbenv->lg_filemode;
	lp->next_log_size = dbenv->lg_max;
	lp->log_size = lp->next_log_size;

	lp->persist.magic = DB_LOGMAGIC;
	lp->persist.version = DB_LOGVERSION;
	lp->persist.reserved = 0;

	env->lg_handle = dblp;
	dblp->buffer = (uint8_t *)p;
	if (dbenv->lg_flags != 0 && (ret =
	    __log_set_config_int(dbenv, dbenv->lg_flags, 1, 1)) != 0)
		return (ret);
	__log_timestamp_bump(lp);
	return (0);

mem_err:
	__db_errx(env, "unable to allocate log region memory");
	return (ret);
}

/*
 * __log_zero_tail --
 *	After a crash the last file may hold the remains of a torn record
 *	after the end of the log.  Zero them, so that a reader that steps
 *	past the next record appended here finds the end-of-log mark and not
 *	stale bytes.  Nothing is written when the end already reads as zero,
 *	unless all is set: then records lie after a hole at the end and
 *	must go too.
 */
static int
__log_zero_tail(DB_LOG *dblp, const DB_LSN *end, int all)
{
	ENV *env;
	DB_FH *fhp;
	uint8_t probe[HDR_CRYPTO_SZ], zeros[4096];
	uint32_t mbytes, bytes, i;
	uint64_t size, off;
	size_t n, nw;
	int ret;

	env = dblp->env;
	fhp = NULL;
	if ((ret = __log_name(dblp, end->file, NULL, &fhp,
	    DB_OS_RDONLY)) != 0)
		return (ret);
	if ((ret = __os_io(env, DB_IO_READ, fhp, 0, 0, end->offset,
	    sizeof(probe), probe, &n)) != 0)
		goto err;
	for (i = 0; i < n && probe[i] == 0; ++i)
		;
	if (i == n && !all)
		goto err;
	{
		/* Reopen for writing under the name that was found. */
		DB_FH *wfhp;

		if ((ret = __os_open(env, fhp->name, 0, 0, 0, &wfhp)) != 0)
			goto err;
		(void)__os_closehandle(env, fhp);
		fhp = wfhp;
	}
	if ((ret = __os_ioinfo(env, NULL, fhp, &mbytes, &bytes, NULL)) != 0)
		goto err;
	size = (uint64_t)mbytes * LOG_MEGABYTE + bytes;
	memset(zeros, 0, sizeof(zeros));
	for (off = end->offset; off < size; off += n) {
		n = size - off < sizeof(zeros) ? (size_t)(size - off) :
		    sizeof(zeros);
		if ((ret = __os_io(env, DB_IO_WRITE, fhp, 0, 0, (uint32_t)off,
		    (uint32_t)n, zeros, &nw)) != 0)
			goto err;
	}
	ret = __os_fsync(env, fhp);

err:	DB_TRET(__os_closehandle(env, fhp));
	return (ret);
}

/* The first byte at or after from that is not zero, or to. */
static size_t
__log_next_nonzero(const uint8_t *p, size_t from, size_t to)
{
	uint64_t w;

	while (from < to && (from & 7) != 0 && p[from] == 0)
		++from;
	for (; from + 8 <= to; from += 8) {
		memcpy(&w, p + from, sizeof(w));
		if (w != 0)
			break;
	}
	while (from < to && p[from] == 0)
		++from;
	return (from);
}

#define	LOG_SCAN_CHUNK	(64 * 1024)

/* A checksum of zeros over a body of zeros. */
static int
__log_zero_record(const HDR *hdr, const DB_CIPHER *db_cipher,
    const uint8_t *body, size_t n)
{
	size_t i, sum;

	sum = db_cipher != NULL ? DB_HMAC_CHKSUM : DB_PLAIN_CHKSUM;
	for (i = 0; i < sum; ++i)
		if (hdr->chksum[i] != 0)
			return (0);
	return (__log_next_nonzero(body, 0, n) == n);
}

/*
 * __log_valid_after --
 *	Look for a record that passes every check after end, in end's file:
 *	a header whose length fits the file and whose prev lies at or after
 *	end and before the record itself, with a checksum that matches its
 *	body.  *foundp gets the first one's LSN, 0/0 when there is none.
 *	Such a record behind the end of the readable log means that a
 *	record in between was damaged, not torn by a crash in the last
 *	write.  A header's length is never 0, so stretches of zeros are
 *	passed over a word at a time.
 */
static int
__log_valid_after(DB_LOG *dblp, const DB_LSN *end, DB_LSN *foundp)
{
	DB_CIPHER *db_cipher;
	DB_FH *fhp;
	ENV *env;
	HDR hdr;
	uint8_t *buf, *rec;
	uint32_t mbytes, bytes, prev, len, reclen;
	uint64_t size, base, o;
	size_t hsize, cand, nr, i, p;
	int ret;

	env = dblp->env;
	db_cipher = env->crypto_handle;
	hsize = db_cipher != NULL ? HDR_CRYPTO_SZ : HDR_NORMAL_SZ;
	foundp->file = foundp->offset = 0;
	fhp = NULL;
	buf = rec = NULL;
	reclen = 0;
	if ((ret = __log_name(dblp, end->file, NULL, &fhp,
	    DB_OS_RDONLY)) != 0)
		return (ret == ENOENT ? 0 : ret);
	if ((ret = __os_ioinfo(env, NULL, fhp, &mbytes, &bytes, NULL)) != 0 ||
	    (ret = __os_malloc(env, LOG_SCAN_CHUNK + hsize, &buf)) != 0)
		goto err;
	size = (uint64_t)mbytes * LOG_MEGABYTE + bytes;
	if (size > UINT32_MAX)
		size = UINT32_MAX;

	for (base = (uint64_t)end->offset + 1; base + hsize <= size;
	    base += LOG_SCAN_CHUNK) {
		nr = (size_t)(size - base < LOG_SCAN_CHUNK + hsize - 1 ?
		    size - base : LOG_SCAN_CHUNK + hsize - 1);
		if ((ret = __os_io(env, DB_IO_READ, fhp, 0, 0, (uint32_t)base,
		    (uint32_t)nr, buf, &nr)) != 0)
			goto err;
		if (nr < hsize)
			break;
		cand = nr - hsize + 1;
		if (cand > LOG_SCAN_CHUNK)
			cand = LOG_SCAN_CHUNK;
		for (i = 0; i < cand; ++i) {
			/* A candidate has a non-zero byte in its length. */
			p = __log_next_nonzero(buf, i + 4, cand + 7);
			if (p == cand + 7)
				break;
			if (p > i + 7) {
				i = p - 8;
				continue;
			}
			o = base + i;
			prev = __logrec_get32(buf + i);
			len = __logrec_get32(buf + i + 4);
			if (len <= hsize || o + len > size ||
			    prev < end->offset || prev >= o)
				continue;
			__log_hdr_decode(buf + i, hsize, &hdr);
			if (db_cipher != NULL && hdr.orig_size > len - hsize)
				continue;
			if (len > reclen) {
				if ((ret = __os_realloc(env, len, &rec)) != 0)
					goto err;
				reclen = len;
			}
			if ((ret = __os_io(env, DB_IO_READ, fhp, 0, 0,
			    (uint32_t)o, len, rec, &nr)) != 0)
				goto err;
			/*
			 * Zeros under a zero checksum pass the check but are
			 * no record (a body starts with a non-zero type): a
			 * header's worth of other bytes, say a page image's
			 * tail, before never-written sectors reads so.
			 */
			if (nr == len && !__log_zero_record(&hdr, db_cipher,
			    rec + hsize, len - hsize) &&
			    __db_checksum_verify(env, &hdr,
			    db_cipher, hdr.chksum, rec + hsize, len - hsize,
			    db_cipher != NULL) == 0) {
				foundp->file = end->file;
				foundp->offset = (uint32_t)o;
				goto err;
			}
		}
	}

err:	if (rec != NULL)
		__os_free(env, rec);
	if (buf != NULL)
		__os_free(env, buf);
	DB_TRET(__os_closehandle(env, fhp));
	return (ret);
}

/* The size of the sectors a disk writes whole, or not at all. */
#define	LOG_SECTOR	512

/*
 * __log_tail_hole --
 *	Whether the damage between end, where the walk of the log stopped,
 *	and found, the next record that passes its checks, is a hole that a
 *	power cut left in the part of the log written after its last sync.
 *	A disk writes a sector whole or not at all, as the system's cache
 *	held it, so after a cut a sector of that tail holds what it held
 *	after some write, or nothing: its bytes read as zero from the end of
 *	an earlier write (or from its start) to its end.  A sync would have
 *	written it whole, so nothing from such a run on was ever synced and
 *	no commit after it was reported durable: the log ends there.
 *
 *	The run must start inside the damaged record and be one a record
 *	sequence cannot hold: a whole zero sector, or zeros reaching at least
 *	4 bytes past the record's end (where the next record's offset of its
 *	predecessor, never 0, would lie); with a header too damaged to give
 *	the record's length, zeros from end over at least the header's prev
 *	to the sector's end.  A header that a sector boundary cuts is read
 *	against prev, the offset of the record before end, which its first
 *	4 bytes must hold: zeros up to the boundary where prev has a
 *	non-zero byte (the rest of it as it must be), or a whole zero sector
 *	from the boundary on.  Damage of every other form, a changed byte in
 *	sectors that were written, stays fatal.
 */
static int
__log_tail_hole(DB_LOG *dblp, const DB_LSN *end, uint32_t prev,
    const DB_LSN *found, int *holep)
{
	DB_FH *fhp;
	ENV *env;
	uint8_t *buf, want[4];
	uint64_t len, rend, s, z, from, sec_end;
	uint32_t reclen;
	size_t i, k, nr, hsize;
	int ret;

	*holep = 0;
	env = dblp->env;
	if (found->file != end->file || found->offset <= end->offset)
		return (0);
	hsize = env->crypto_handle != NULL ? HDR_CRYPTO_SZ : HDR_NORMAL_SZ;
	fhp = NULL;
	buf = NULL;
	len = found->offset - end->offset;
	if ((ret = __log_name(dblp, end->file, NULL, &fhp,
	    DB_OS_RDONLY)) != 0)
		return (ret == ENOENT ? 0 : ret);
	if ((ret = __os_malloc(env, (size_t)len, &buf)) != 0 ||
	    (ret = __os_io(env, DB_IO_READ, fhp, 0, 0, end->offset,
	    (uint32_t)len, buf, &nr)) != 0 || nr != len)
		goto err;

	/*
	 * A header that its sector's end cuts, its first bytes zeros where
	 * the offset of its predecessor (prev, which the header must hold)
	 * has a non-zero byte, and the rest of that offset in the next
	 * sector as it must be: the sector holding the header's start was
	 * written before the record was, the next one after.
	 */
	k = LOG_SECTOR - end->offset % LOG_SECTOR;
	if (k < hsize && len >= 4) {
		__logrec_put32(want, prev);
		for (i = 0; i < k && buf[i] == 0; ++i)
			;
		if (i == k) {
			for (i = 0; i < k && i < 4 && want[i] == 0; ++i)
				;
			if (i < k && i < 4 && (k >= 4 ||
			    memcmp(buf + k, want + k, 4 - k) == 0)) {
				*holep = 1;
				goto err;
			}
		}
	}

	/* Offsets below are from end; the damaged record ends at rend. */
	reclen = len >= hsize ? __logrec_get32(buf + 4) : 0;
	rend = reclen > hsize && reclen <= len ? reclen : 0;
	if (rend == 0) {
		/*
		 * Zeros from end to the sector's end that cover at least the
		 * header's prev, which no record after a file's first holds
		 * as 0: the rest of the header lies in a later sector.
		 */
		sec_end = ((end->offset + 4 + LOG_SECTOR - 1) / LOG_SECTOR) *
		    LOG_SECTOR - end->offset;
		for (z = 0; z < sec_end && z < len && buf[z] == 0; ++z)
			;
		if (z == sec_end) {
			*holep = 1;
			goto err;
		}
		/*
		 * Or the header's first bytes as a write that ended inside
		 * them left its sector (a write of a full log buffer ends
		 * where the buffer does): the start of prev as it must be,
		 * then zeros to the sector's end over the whole length, which
		 * no record holds as 0.
		 */
		sec_end = LOG_SECTOR - end->offset % LOG_SECTOR;
		if (sec_end >= 8 && sec_end <= len) {
			for (z = sec_end; z > 0 && buf[z - 1] == 0; --z)
				;
			__logrec_put32(want, prev);
			if (z <= 4 && memcmp(buf, want, (size_t)z) == 0) {
				*holep = 1;
				goto err;
			}
		}
		/*
		 * Or a header that a sector boundary cuts, its first bytes
		 * written with the sector before and the sector after the
		 * boundary zeros whole: the length (or the part of it past
		 * the boundary), the checksum and the start of the body, none
		 * of which a record holds as zeros, never reached the disk.
		 */
		from = LOG_SECTOR - end->offset % LOG_SECTOR;
		if (from < hsize && from + LOG_SECTOR <= len) {
			for (z = from; z < from + LOG_SECTOR && buf[z] == 0; ++z)
				;
			*holep = z == from + LOG_SECTOR;
		}
		goto err;
	}
	for (s = end->offset / LOG_SECTOR * LOG_SECTOR;
	    s < (uint64_t)end->offset + rend; s += LOG_SECTOR) {
		sec_end = s + LOG_SECTOR - end->offset;
		if (sec_end > len)
			break;
		from = s > end->offset ? s - end->offset : 0;
		/* z: where the zeros that reach the sector's end start. */
		for (z = sec_end; z > from && buf[z - 1] == 0; --z)
			;
		if (z == sec_end)
			continue;
		if (z < rend && ((z == from && s >= end->offset) ||
		    sec_end >= rend + 4)) {
			*holep = 1;
			break;
		}
	}

err:	if (buf != NULL)
		__os_free(env, buf);
	DB_TRET(__os_closehandle(env, fhp));
	return (ret);
}

/*
 * __log_find_end --
 *	Find the end of the log: the LSN after the last readable record of
 *	the last usable file.  Runs while this process alone uses the region.
 */
static int
__log_find_end(DB_LOG *dblp)
{
	DB_LOGC *logc;
	DB_LSN lsn, last, found;
	DBT dbt;
	ENV *env;
	LOG *lp;
	logfile_validity status;
	uint32_t number, lastlen;
	int hole, ret;

	env = dblp->env;
	lp = LOG_PRIMARY(dblp);
	logc = NULL;

	if ((ret = __log_find_file(dblp, 0, &number, &status)) != 0)
		return (ret);
	if (number == 0)
		return (0);
	if (status == DB_LV_OLD_UNREADABLE) {
		lp->lsn.file = lp->s_lsn.file = number + 1;
		lp->lsn.offset = lp->s_lsn.offset = 0;
		goto done;
	}

	lp->lsn.file = number + 1;
	lp->lsn.offset = 0;
	if ((ret = __log_cursor_create(env, &logc)) != 0)
		return (ret);
	F_SET(logc, DB_LOGC_REGION_LOCKED);
	memset(&dbt, 0, sizeof(dbt));
	lsn.file = number;
	lsn.offset = 0;
	if ((ret = __logc_get_record(logc, &lsn, &dbt, DB_SET)) != 0)
		goto err;
	F_SET(logc, DB_LOGC_QUIET);
	last = lsn;
	lastlen = logc->len;
	while (__logc_get_record(logc, &lsn, &dbt, DB_NEXT) == 0) {
		if (dbt.size >= 4 &&
		    __logrec_get32((const uint8_t *)dbt.data) == 11)
			lp->cached_ckp_lsn = lsn;
		last = lsn;
		lastlen = logc->len;
	}
	lp->lsn.file = lp->s_lsn.file = last.file;
	lp->lsn.offset = lp->s_lsn.offset = last.offset + lastlen;
	lp->len = lastlen;
	lp->a_off = 0;
	lp->b_off = 0;
	lp->w_off = lp->lsn.offset;
	if ((ret = __logc_destroy(logc)) != 0) {
		logc = NULL;
		goto err;
	}
	logc = NULL;

	/*
	 * The walk stops at the first record that fails its checks.  When
	 * nothing after it passes them, that is the torn tail of a crash:
	 * the log ends there and the tail is cleared.  When records after
	 * it pass, the log is damaged: an error, and nothing is cleared;
	 * except where a hole of never-written sectors lies between, which
	 * only a power cut in the unsynced tail leaves: the log ends at the
	 * hole and everything after it is cleared.
	 */
	hole = 0;
	if ((ret = __log_valid_after(dblp, &lp->lsn, &found)) != 0)
		goto err;
	if (found.file != 0 && (ret = __log_tail_hole(dblp, &lp->lsn,
	    last.file == lp->lsn.file ? last.offset : 0, &found, &hole)) != 0)
		goto err;
	if (found.file != 0 && hole && (env->dbenv->verbose &
	    DB_VERB_RECOVERY))
		__db_msg(env,
    "log ends at a hole of unwritten sectors at LSN %lu/%lu; records from %lu/%lu cleared",
		    (unsigned long)lp->lsn.file, (unsigned long)lp->lsn.offset,
		    (unsigned long)found.file, (unsigned long)found.offset);
	if (found.file != 0 && !hole) {
		__db_errx(env,
	    "log record LSN %lu/%lu: checksum mismatch or invalid header",
		    (unsigned long)lp->lsn.file, (unsigned long)lp->lsn.offset);
		__db_errx(env,
		    "Log damaged: valid records follow from LSN %lu/%lu",
		    (unsigned long)found.file, (unsigned long)found.offset);
		__db_errx(env, "catastrophic recovery may be required");
		ret = __env_panic(env, DB_RUNRECOVERY);
		goto err;
	}
	if ((ret = __log_zero_tail(dblp, &lp->lsn, hole)) != 0)
		goto err;

done:	if (env->dbenv->verbose & DB_VERB_RECOVERY)
		__db_msg(env, "Finding last valid log LSN: file: %lu offset %lu",
		    (unsigned long)lp->lsn.file, (unsigned long)lp->lsn.offset);
err:	if (logc != NULL)
		DB_TRET(__logc_destroy(logc));
	return (ret);
}

/*
 * __log_name_number --
 *	The number of a log file name: "log." followed by decimal digits
 *	only; 0 for any other name.
 */
static uint32_t
__log_name_number(const char *name)
{
	const char *p;
	uint64_t n;

	if (strncmp(name, LOG_NAME_PREFIX, sizeof(LOG_NAME_PREFIX) - 1) != 0)
		return (0);
	p = name + sizeof(LOG_NAME_PREFIX) - 1;
	if (*p == '\0')
		return (0);
	for (n = 0; *p != '\0'; ++p) {
		if (*p < '0' || *p > '9')
			return (0);
		n = n * 10 + (uint64_t)(*p - '0');
		if (n > UINT32_MAX)
			return (0);
	}
	return ((uint32_t)n);
}

/*
 * __log_find_file --
 *	The first or the last log file and its status; number 0 and
 *	DB_LV_NONEXISTENT when there is none.
 */
int
__log_find_file(DB_LOG *dblp, int find_first, uint32_t *numberp,
    logfile_validity *statusp)
{
	ENV *env;
	logfile_validity status, last_status;
	char **names, *p, *dir;
	uint32_t number, candidate;
	int cnt, i, ret;

	env = dblp->env;
	names = NULL;
	dir = NULL;
	cnt = 0;
	ret = 0;
	candidate = 0;
	status = DB_LV_NONEXISTENT;
	last_status = DB_LV_NONEXISTENT;

	if (LOG_PRIMARY(dblp)->db_log_inmemory) {
		FILESTART *fs = find_first ? __log_inmem_first(dblp) :
		    __log_inmem_last(dblp);

		if (fs != NULL) {
			candidate = fs->file;
			status = DB_LV_NORMAL;
		}
		goto err;
	}
	if ((ret = __log_name(dblp, 1, &dir, NULL, 0)) != 0)
		goto err;
	if ((p = __db_rpath(dir)) == NULL) {
		__os_free(env, dir);
		dir = NULL;
		if ((ret = __os_strdup(env, ".", &dir)) != 0)
			goto err;
	} else
		*p = '\0';
	if ((ret = __os_dirlist(env, dir, 0, &names, &cnt)) != 0) {
		__db_err(env, ret, "%s", dir);
		goto err;
	}

	for (i = cnt - 1; i >= 0; --i) {
		if ((number = __log_name_number(names[i])) == 0)
			continue;
		if (!find_first && number < candidate)
			continue;
		if (find_first && candidate != 0 && number > candidate &&
		    last_status != DB_LV_OLD_UNREADABLE)
			continue;
		/*
		 * Only the search for the last file (finding the end of the
		 * log at region creation) adopts a file's header: a cursor
		 * looking for the first file must not change the sizes and
		 * version of the file being written.
		 */
		ret = __log_file_check(dblp, number, !find_first, NULL, 0,
		    &last_status, NULL);
		if (ret == ENOENT) {
			ret = 0;
			continue;
		}
		if (ret != 0) {
			__db_err(env, ret, "Invalid log file: %s", names[i]);
			goto err;
		}
		switch (last_status) {
		case DB_LV_INCOMPLETE:
			if (!find_first)
				continue;
			break;
		case DB_LV_NORMAL:
		case DB_LV_OLD_READABLE:
			break;
		case DB_LV_OLD_UNREADABLE:
			if (find_first && candidate != 0 &&
			    number < candidate)
				continue;
			break;
		case DB_LV_NONEXISTENT:
			continue;
		}
		candidate = number;
		status = last_status;
	}

err:	if (names != NULL)
		__os_dirfree(env, names, cnt);
	if (dir != NULL)
		__os_free(env, dir);
	*numberp = candidate;
	*statusp = candidate == 0 ? DB_LV_NONEXISTENT : status;
	return (ret);
}

/*
 * __log_file_check --
 *	Open log file `number' and check its header record.  Unusable old
 *	formats are a status, not an error; a damaged header (wrong length,
 *	bad magic, bad checksum, a future version) is an error.
 */
int
__log_file_check(DB_LOG *dblp, uint32_t number, int adopt_header,
    DB_FH **fhpp, uint32_t open_flags, logfile_validity *statusp,
    uint32_t *versionp)
{
	DB_CIPHER *db_cipher;
	DB_FH *fhp;
	ENV *env;
	HDR hdr;
	LOG_FILE_HEADER persist;
	logfile_validity status;
	uint8_t buf[HDR_CRYPTO_SZ + 2 * LOGP_SIZE], *body;
	size_t hdrsize, bodysize, nr;
	char *name;
	int ret;

	env = dblp->env;
	db_cipher = env->crypto_handle;
	fhp = NULL;
	name = NULL;
	status = DB_LV_NORMAL;
	if (open_flags == 0)
		open_flags = DB_OS_RDONLY | DB_OS_SEQ;

	if ((ret = __log_name(dblp, number, &name, &fhp, open_flags)) != 0)
		goto err;

	hdrsize = db_cipher != NULL ? HDR_CRYPTO_SZ : HDR_NORMAL_SZ;
	bodysize = LOGP_SIZE +
	    (db_cipher != NULL ? db_cipher->adj_size(LOGP_SIZE) : 0);
	if ((ret = __os_io(env, DB_IO_READ, fhp, 0, 0, 0,
	    (uint32_t)(hdrsize + bodysize), buf, &nr)) != 0) {
		__db_err(env, ret, "ignoring log file: %s", name);
		goto err;
	}
	body = buf + hdrsize;
	__log_hdr_decode(buf, hdrsize, &hdr);
	__log_persist_decode(body, &persist);
	if (nr < hdrsize + bodysize ||
	    (hdr.len == 0 && persist.magic == 0 && persist.log_size == 0)) {
		status = DB_LV_INCOMPLETE;
		goto err;
	}

	/*
	 * The header record has one length; any other is a damaged file,
	 * which must not be taken for a readable one.
	 */
	if (hdr.len != hdrsize + bodysize) {
		__db_errx(env, "log record size mismatch");
		__db_errx(env, "Invalid log file header: %s", name);
		ret = EINVAL;
		goto err;
	}
	if (db_cipher != NULL) {
		if ((ret = __db_checksum_verify(env, &hdr, db_cipher,
		    hdr.chksum, body, bodysize, 1)) != 0) {
			__db_errx(env, "log record checksum mismatch");
			ret = ret == -1 ? EINVAL : ret;
			goto err;
		}
		if ((ret = db_cipher->decrypt(env, db_cipher->cipher_state,
		    hdr.iv, body, bodysize)) != 0)
			goto err;
		__log_persist_decode(body, &persist);
	}

	if (persist.magic != DB_LOGMAGIC) {
		__db_errx(env, "Ignoring log file: %s: magic number %lx, not %lx",
		    name, (unsigned long)persist.magic,
		    (unsigned long)DB_LOGMAGIC);
		ret = EINVAL;
		goto err;
	}
	if (persist.version > DB_LOGVERSION) {
		__db_errx(env,
		    "Unacceptable log file %s: unsupported log version %lu",
		    name, (unsigned long)persist.version);
		ret = EINVAL;
		goto err;
	}
	/*
	 * The checksum is checked before the version decides anything: a
	 * damaged version must not have a file of this log skipped as
	 * historic.
	 */
	if (db_cipher == NULL && (ret = __db_checksum_verify(env, &hdr, NULL,
	    hdr.chksum, body, bodysize, 0)) != 0) {
		__db_errx(env, "log record checksum mismatch");
		__db_errx(env, "Invalid log file header: %s: log version %lu",
		    name, (unsigned long)persist.version);
		ret = ret == -1 ? EINVAL : ret;
		goto err;
	}
	if (!__log_version_readable(persist.version)) {
		status = DB_LV_OLD_UNREADABLE;
		__db_errx(env, "Skipping log file %s: historic log version %lu",
		    name, (unsigned long)persist.version);
		goto err;
	}
	if (persist.version < DB_LOGVERSION)
		status = DB_LV_OLD_READABLE;
	if (adopt_header) {
		LOG_PRIMARY(dblp)->log_size = persist.log_size;
		LOG_PRIMARY(dblp)->persist.version = persist.version;
	}
	if (versionp != NULL)
		*versionp = persist.version;

err:	if (name != NULL)
		__os_free(env, name);
	if (fhp != NULL) {
		if (ret == 0 && fhpp != NULL)
			*fhpp = fhp;
		else DB_TRET(__os_closehandle(env, fhp));
	}
	if (statusp != NULL)
		*statusp = status;
	return (ret);
}

/*
 * __log_name --
 *	Build the path of log file `number' and, with fhpp, open it.  A
 *	read-only open of a missing file also tries the old five-digit name
 *	and returns ENOENT quietly; any other open failure panics the
 *	environment.
 */
int
__log_name(DB_LOG *dblp, uint32_t number, char **namep, DB_FH **fhpp,
    uint32_t open_flags)
{
	ENV *env;
	LOG *lp;
	char buf[35], *oname;
	int mode, ret;

	env = dblp->env;
	lp = LOG_PRIMARY(dblp);
	oname = NULL;
	if (namep != NULL)
		*namep = NULL;

	(void)snprintf(buf, sizeof(buf), LOG_NAME_FMT, (int)number);
	if ((ret = __env_path_resolve(env, FILE_KIND_LOG, buf, NULL,
	    &oname)) != 0)
		return (ret);
	if (fhpp == NULL)
		goto done;

	if (lp != NULL && lp->filemode != 0) {
		mode = (int)lp->filemode;
		open_flags |= DB_OS_ABSMODE;
	} else
		mode = env->db_mode;
	if (lp != NULL)
		dblp->file_timestamp = lp->timestamp;
	if ((ret = __os_open(env, oname, 0, open_flags, mode, fhpp)) == 0)
		goto done;
	if (ret == ENOENT && (open_flags & DB_OS_RDONLY)) {
		char obuf[30], *old;

		(void)snprintf(obuf, sizeof(obuf), LOG_OLD_NAME_FMT,
		    (int)number);
		if (__env_path_resolve(env, FILE_KIND_LOG, obuf, NULL,
		    &old) != 0)
			goto err;
		if (__os_open(env, old, 0, open_flags, mode, fhpp) == 0) {
			__os_free(env, oname);
			oname = old;
			ret = 0;
			goto done;
		}
		__os_free(env, old);
		goto err;
	}
	if (ret == ENOENT)
		__db_err(env, ret, "%s: log file open failed", oname);
	else
		__db_err(env, ret, "%s: log file unreadable", oname);
	ret = __env_panic(env, ret);
	goto err;

done:	if (namep != NULL) {
		*namep = oname;
		oname = NULL;
	}
err:	if (oname != NULL)
		__os_free(env, oname);
	return (ret);
}

/*
 * __log_truncate_to_lsn --
 *	Make the record at lsn the last one of the log: later files are
 *	removed and the rest of lsn's file is zeroed.
 */
int
__log_truncate_to_lsn(ENV *env, DB_LSN *lsn, DB_LSN *ckp_lsn,
    DB_LSN *trunc_lsnp)
{
	DB_LOG *dblp;
	DB_LOGC *logc;
	DBT dbt;
	LOG *lp;
	DB_LSN rlsn;
	uint32_t n, bytes;
	int locked, ret;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	locked = 0;

	if ((ret = __log_cursor_create(env, &logc)) != 0)
		return (ret);
	memset(&dbt, 0, sizeof(dbt));
	rlsn = *lsn;
	ret = __logc_get_record(logc, &rlsn, &dbt, DB_SET);
	n = logc->len;
	DB_TRET(__logc_destroy(logc));
	if (ret != 0)
		return (ret);

	if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
		return (ret);
	locked = 1;
	if ((ret = __log_flush_locked(dblp, NULL, 0)) != 0)
		goto err;

	lp->lsn = *lsn;
	lp->len = n;
	lp->lsn.offset += n;
	if (lp->db_log_inmemory &&
	    (ret = __log_inmem_lsn_offset(dblp, &lp->lsn, &lp->b_off)) != 0)
		goto err;

	if (ckp_lsn != NULL && ckp_lsn->file != 0) {
		if (ckp_lsn->file == lp->lsn.file)
			bytes = lp->lsn.offset - ckp_lsn->offset;
		else
			bytes = (lp->log_size - ckp_lsn->offset) +
			    lp->log_size * (lp->lsn.file - ckp_lsn->file - 1) +
			    lp->lsn.offset;
		__log_bytes_add(&lp->stat.ckp_bytes, &lp->stat.ckp_mbytes,
		    bytes);
	}

	if ((ret = MUTEX_LOCK(env, lp->flush_mutex)) != 0)
		goto err;
	if (log_compare(&lp->s_lsn, lsn) > 0)
		lp->s_lsn = lp->lsn;
	if ((ret = MUTEX_UNLOCK(env, lp->flush_mutex)) != 0)
		goto err;

	lp->f_lsn.file = lp->f_lsn.offset = 0;
	lp->w_off = lp->lsn.offset;
	if (!lp->db_log_inmemory)
		lp->b_off = 0;
	if (trunc_lsnp != NULL)
		*trunc_lsnp = lp->lsn;
	ret = __log_zero_from_lsn(env, &lp->lsn);

err:	if (locked)
		DB_TRET(MUTEX_UNLOCK(env, lp->region_mutex));
	return (ret);
}

/*
 * __log_zero_from_lsn --
 *	Remove the log files after from's file and zero that file from
 *	from's offset to its end (the file keeps its size).  The caller holds
 *	region_mutex.
 */
int
__log_zero_from_lsn(ENV *env, DB_LSN *from)
{
	DB_FH *fhp;
	DB_LOG *dblp;
	LOG *lp;
	uint8_t zeros[4096];
	uint32_t mbytes, bytes, fn;
	uint64_t size, off;
	size_t n, nw;
	char *name;
	int ret;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	fhp = NULL;
	DB_DEBUG_ASSERT(env, LOG_REGION_HELD(dblp));

	if (log_compare(from, &lp->lsn) > 0) {
		__db_errx(env, "Warning: truncating to point beyond end of log");
		return (0);
	}
	if (lp->db_log_inmemory) {
		__log_inmem_drop_after(dblp, from->file);
		return (0);
	}
	if (dblp->file_handle != NULL) {
		ret = __os_closehandle(env, dblp->file_handle);
		dblp->file_handle = NULL;
		if (ret != 0)
			return (ret);
	}

	for (fn = from->file + 1;; ++fn) {
		if (__log_name(dblp, fn, &name, &fhp, DB_OS_RDONLY) != 0)
			break;
		(void)__os_closehandle(env, fhp);
		fhp = NULL;
		__log_timestamp_bump(lp);
		ret = __os_unlink(env, name, 0);
		__os_free(env, name);
		if (ret != 0)
			return (ret);
	}

	if ((ret = __log_name(dblp, from->file, NULL, &fhp, 0)) != 0)
		return (ret);
	/*
	 * Removed files must stay removed: one that came back after a
	 * system crash would be read as the continuation of the log.
	 */
	if (fn > from->file + 1 && (ret = __os_dir_sync(env, fhp->name)) != 0)
		goto err;
	if ((ret = __os_ioinfo(env, NULL, fhp, &mbytes, &bytes, NULL)) != 0)
		goto err;
	size = (uint64_t)mbytes * LOG_MEGABYTE + bytes;
	if (size < from->offset) {
		__db_errx(env,
		    "log file %lu is %lu bytes long, shorter than LSN %lu/%lu",
		    (unsigned long)from->file, (unsigned long)size,
		    (unsigned long)from->file, (unsigned long)from->offset);
		ret = EINVAL;
		goto err;
	}
	memset(zeros, 0, sizeof(zeros));
	for (off = from->offset; off < size; off += n) {
		n = size - off < sizeof(zeros) ? (size_t)(size - off) :
		    sizeof(zeros);
		if ((ret = __os_io(env, DB_IO_WRITE, fhp, 0, 0,
		    (uint32_t)off, (uint32_t)n, zeros, &nw)) != 0)
			goto err;
	}

err:	DB_TRET(__os_closehandle(env, fhp));
	return (ret);
}

int
__log_file_is_outdated(ENV *env, uint32_t number, int *outdatedp)
{
	DB_LOG *dblp;
	LOG *lp;
	char *name;
	int ret, exists;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	*outdatedp = 0;
	if (lp->db_log_inmemory) {
		FILESTART *fs;

		if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
			return (ret);
		fs = __log_inmem_first(dblp);
		*outdatedp = fs != NULL && fs->file > number;
		return (MUTEX_UNLOCK(env, lp->region_mutex));
	}
	if ((ret = __log_name(dblp, number, &name, NULL, 0)) != 0)
		return (ret);
	exists = __os_exists(env, name, NULL) == 0;
	__os_free(env, name);
	if (exists)
		return (0);
	if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
		return (ret);
	*outdatedp = number < lp->lsn.file;
	return (MUTEX_UNLOCK(env, lp->region_mutex));
}

/*
 * __log_oldest_version --
 *	The format version of the oldest file of the log that is still of
 *	the same version as the files after it.
 */
int
__log_oldest_version(ENV *env, uint32_t *versionp)
{
	DB_LOG *dblp;
	DB_LOGC *logc;
	DB_LSN first, last;
	DBT dbt;
	uint32_t fn, v, lastver, firstver;
	int ret;

	dblp = env->lg_handle;
	*versionp = DB_LOGVERSION;
	if (LOG_PRIMARY(dblp)->db_log_inmemory)
		return (0);
	if ((ret = __log_cursor_create(env, &logc)) != 0)
		return (ret);
	memset(&dbt, 0, sizeof(dbt));
	if ((ret = __logc_get_record(logc, &first, &dbt, DB_FIRST)) != 0 ||
	    (ret = __logc_get_record(logc, &last, &dbt, DB_LAST)) != 0) {
		if (ret == DB_NOTFOUND)
			ret = 0;
		goto err;
	}
	if ((ret = __log_file_check(dblp, first.file, 0, NULL, 0, NULL,
	    &firstver)) != 0)
		goto err;
	v = firstver;
	if (last.file != first.file) {
		if ((ret = __log_file_check(dblp, last.file, 0, NULL, 0, NULL,
		    &lastver)) != 0)
			goto err;
		v = lastver;
		for (fn = last.file - 1; fn > first.file; --fn) {
			if ((ret = __log_file_check(dblp, fn, 0, NULL, 0,
			    NULL, &v)) != 0)
				goto err;
			if (v != lastver)
				break;
		}
		if (fn == first.file)
			v = firstver;
	}
	*versionp = v;

err:	DB_TRET(__logc_destroy(logc));
	return (ret);
}

int
__log_cached_ckp_lsn(ENV *env, DB_LSN *ckpp)
{
	LOG *lp;
	int ret;

	lp = LOG_PRIMARY(env->lg_handle);
	if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
		return (ret);
	*ckpp = lp->cached_ckp_lsn;
	return (MUTEX_UNLOCK(env, lp->region_mutex));
}

void
__log_set_file_version(ENV *env, uint32_t version)
{
	LOG_PRIMARY(env->lg_handle)->persist.version = version;
}

/*
 * __log_region_close --
 *	Release the log region.  In a private environment the whole log is
 *	flushed first and the region's allocations are returned.  Every step
 *	runs; the first error is returned.
 */
int
__log_region_close(ENV *env)
{
	DB_LOG *dblp;
	LOG *lp;
	LOG_COMMIT *commit;
	REGINFO *infop;
	int ret, t_ret;

	if ((dblp = env->lg_handle) == NULL)
		return (0);
	infop = &dblp->reginfo;
	lp = LOG_PRIMARY(dblp);
	ret = 0;

	if (F_ISSET(env, ENV_PRIVATE) && !PANIC_ISSET(env))
		ret = __log_flush_to_lsn(env, NULL);
	DB_TRET(__dbreg_close_all_files(env, 0));

	/* Entries whose close record could not be written: try again. */
	if (!PANIC_ISSET(env) && MUTEX_LOCK(env, lp->fname_list_mutex) == 0) {
		FNAME *fnp;
		roff_t off, next;

		for (off = lp->fname_list.first; off != 0; off = next) {
			fnp = (FNAME *)R_ADDR(infop, off);
			next = fnp->links.next;
			if ((fnp->flags & DB_FNAME_NOTLOGGED) &&
			    (t_ret = __dbreg_close_fname_id(env, fnp,
			    DBREG_OP_CLOSE, 1)) != 0)
				ret = t_ret;
		}
		DB_TRET(MUTEX_UNLOCK(env, lp->fname_list_mutex));
	}

	if (F_ISSET(env, ENV_PRIVATE)) {
		infop->mtx_alloc = MUTEX_INVALID;
		while (lp->free_commit_list.first != 0) {
			commit = (LOG_COMMIT *)R_ADDR(infop,
			    lp->free_commit_list.first);
			lp->free_commit_list.first = commit->links.next;
			(void)__mutex_free(env, &commit->mutex);
			__env_region_free(infop, commit);
		}
		if (lp->free_id_stack != 0)
			__env_region_free(infop,
			    R_ADDR(infop, lp->free_id_stack));
		__log_inmem_free_all(dblp);
		(void)__mutex_free(env, &lp->flush_mutex);
		(void)__mutex_free(env, &lp->fname_list_mutex);
		__env_region_free(infop, dblp->buffer);
		(void)__mutex_free(env, &lp->region_mutex);
		__env_region_free(infop, lp);
		infop->primary = NULL;
	}

	DB_TRET(__mutex_free(env, &dblp->mutex));
	if (dblp->file_handle != NULL) {
		DB_TRET(__os_closehandle(env, dblp->file_handle));
		dblp->file_handle = NULL;
	}
	DB_TRET(__env_region_release(env, infop, 0));
	if (dblp->dbentry != NULL)
		__os_free(env, dblp->dbentry);
	env->lg_handle = NULL;
	__os_free(env, dblp);
	return (ret);
}
