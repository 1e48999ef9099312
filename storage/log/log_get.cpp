/*
 * log/log_get.cpp --
 *	Log cursors: reading records by LSN from the cursor's own read
 *	buffer, the log region's buffer or the log files, with every header
 *	checked and every record read from a file checksummed.  The stepping
 *	modes skip each file's header record.
 *
 *	Every length taken from a header is checked against the bytes that
 *	were read and against the largest record the log can hold; a damaged
 *	header is an error (EIO), never a read past a buffer.
 */
#include "kdb_int.h"
#include "log/log_int.h"

typedef enum { L_NONE = 0, L_ALREADY, L_ACQUIRED } RLOCK;

static int __logc_close_pp(DB_LOGC *logc, uint32_t flags);
static int __logc_get_pp(DB_LOGC *logc, DB_LSN *lsnp, DBT *dbt,
    uint32_t flags);
static int __logc_version_pp(DB_LOGC *logc, uint32_t *versionp,
    uint32_t flags);
static int __logc_get_int(DB_LOGC *logc, DB_LSN *alsn, DBT *dbt,
    uint32_t flags);

int
__log_cursor_create(ENV *env, DB_LOGC **logcp)
{
	DB_LOGC *logc;
	int ret;

	if ((ret = __os_calloc(env, 1, sizeof(DB_LOGC), &logc)) != 0)
		return (ret);
	logc->buf_size = LOGC_BUF_SIZE;
	if ((ret = __os_malloc(env, logc->buf_size, &logc->buf)) != 0) {
		__os_free(env, logc);
		return (ret);
	}
	logc->env = env;
	logc->max_record = LOGC_MAX_RECORD;
	logc->close = __logc_close_pp;
	logc->get = __logc_get_pp;
	logc->version = __logc_version_pp;
	*logcp = logc;
	return (0);
}

int
__logc_destroy(DB_LOGC *logc)
{
	ENV *env;
	int ret;

	env = logc->env;
	ret = 0;
	if (logc->fh != NULL)
		ret = __os_closehandle(env, logc->fh);
	if (logc->ret_dbt.data != NULL)
		__os_free(env, logc->ret_dbt.data);
	__os_free(env, logc->buf);
	__os_free(env, logc);
	return (ret);
}

/* Grow the read buffer to hold len bytes: twice len, in 128-byte steps. */
static int
__logc_buf_grow(DB_LOGC *logc, uint32_t len)
{
	uint64_t nsize;
	int ret;

	if (logc->buf_size > len)
		return (0);
	nsize = ((uint64_t)len * 2 + 127) & ~(uint64_t)127;
	if (nsize > UINT32_MAX)
		return (ENOMEM);
	logc->buf_len = 0;
	if ((ret = __os_realloc(logc->env, (size_t)nsize, &logc->buf)) != 0)
		return (ret);
	logc->buf_size = (uint32_t)nsize;
	return (0);
}

/*
 * __logc_update_max_record --
 *	The largest record the log can hold: no record is longer than the
 *	file it is in, nor than a log file may be.
 */
static int
__logc_update_max_record(DB_LOGC *logc)
{
	ENV *env;
	LOG *lp;
	uint32_t mbytes, bytes;
	uint64_t size;
	int ret;

	env = logc->env;
	lp = LOG_PRIMARY(env->lg_handle);
	if (logc->fh != NULL) {
		if ((ret = __os_ioinfo(env, NULL, logc->fh,
		    &mbytes, &bytes, NULL)) != 0) {
			__db_err(env, ret, "DB_LOGC->get");
			return (ret);
		}
		size = (uint64_t)mbytes * LOG_MEGABYTE + bytes;
		if (size > logc->max_record)
			logc->max_record =
			    size > UINT32_MAX ? UINT32_MAX : (uint32_t)size;
	}
	if (logc->max_record < lp->buffer_size)
		logc->max_record = lp->buffer_size;
	if (logc->max_record < lp->log_size)
		logc->max_record = lp->log_size;
	if (logc->max_record < lp->next_log_size)
		logc->max_record = lp->next_log_size;
	return (0);
}

/*
 * __logc_hdrchk --
 *	Check a record header: the end-of-log mark sets *eofp; a length that
 *	cannot be a record's is EIO.
 */
static int
__logc_hdrchk(DB_LOGC *logc, const DB_LSN *lsn, const HDR *hdr, int *eofp)
{
	ENV *env;
	int ret;

	env = logc->env;
	if (eofp != NULL) {
		*eofp = 0;
		if (hdr->prev == 0 && hdr->chksum[0] == 0 && hdr->len == 0) {
			*eofp = 1;
			return (0);
		}
	}
	if (hdr->len <= hdr->size)
		goto bad;
	if ((uint64_t)lsn->offset + hdr->len > UINT32_MAX)
		goto bad;
	if (logc->max_record != 0 && hdr->len > logc->max_record) {
		if ((ret = __logc_update_max_record(logc)) != 0)
			return (ret);
		if (hdr->len > logc->max_record)
			goto bad;
	}
	if (hdr->size == HDR_CRYPTO_SZ &&
	    hdr->orig_size > hdr->len - hdr->size)
		goto bad;
	return (0);

bad:	if (!F_ISSET(logc, DB_LOGC_QUIET))
		__db_errx(env,
		    "DB_LOGC->get: LSN %lu/%lu: invalid log record header",
		    (unsigned long)lsn->file, (unsigned long)lsn->offset);
	return (EIO);
}

/*
 * __logc_read_file --
 *	Read count bytes at offset of log file fnum through the cursor's file
 *	handle.  A file that does not exist sets *eofp when the caller
 *	detects the end (eofp given).
 */
static int
__logc_read_file(DB_LOGC *logc, uint32_t fnum, uint32_t offset, void *p,
    size_t count, size_t *nrp, int *eofp)
{
	DB_LOG *dblp;
	ENV *env;
	char *np;
	int ret;

	env = logc->env;
	dblp = env->lg_handle;
	*nrp = 0;
	if (logc->fh != NULL && logc->buf_lsn.file != fnum) {
		ret = __os_closehandle(env, logc->fh);
		logc->fh = NULL;
		logc->buf_lsn.file = 0;
		logc->buf_len = 0;
		if (ret != 0)
			return (ret);
	}
	if (logc->fh == NULL) {
		np = NULL;
		ret = __log_name(dblp, fnum, &np, &logc->fh,
		    DB_OS_RDONLY | DB_OS_SEQ);
		if (ret != 0) {
			logc->fh = NULL;
			if (eofp != NULL) {
				*eofp = 1;
				ret = 0;
			} else if (!F_ISSET(logc, DB_LOGC_QUIET))
				__db_err(env, ret, "DB_LOGC->get: %s",
				    np == NULL ? "__log_name failed" : np);
			if (np != NULL)
				__os_free(env, np);
			return (ret);
		}
		if (np != NULL)
			__os_free(env, np);
		logc->buf_lsn.file = fnum;
		logc->buf_len = 0;
		if ((ret = __logc_update_max_record(logc)) != 0)
			return (ret);
	}
	++LOG_PRIMARY(dblp)->stat.reads;
	if ((ret = __os_io(env, DB_IO_READ, logc->fh, 0, 0, offset,
	    (uint32_t)count, (uint8_t *)p, nrp)) != 0 &&
	    !F_ISSET(logc, DB_LOGC_QUIET))
		__db_err(env, ret, "DB_LOGC->get: LSN: %lu/%lu: read",
		    (unsigned long)fnum, (unsigned long)offset);
	return (ret);
}

/*
 * __logc_from_region --
 *	Look for the record at nlsn in the log region's buffer.  *rpp is set
 *	to the record (copied into the cursor's buffer) when it is there;
 *	left NULL when it is not in the buffer.  *need_chkp is set when part
 *	of the record was read from the file.
 */
static int
__logc_from_region(DB_LOGC *logc, const DB_LSN *nlsn, RLOCK *rlock,
    DB_LSN *last_lsn, HDR *hdr, uint8_t **rpp, int *need_chkp)
{
	DB_LOG *dblp;
	ENV *env;
	LOG *lp;
	HDR h;
	size_t hsize, pos, inbuf, ondisk, nr;
	uint32_t off;
	int eof, ret;

	env = logc->env;
	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	hsize = env->crypto_handle != NULL ? HDR_CRYPTO_SZ : HDR_NORMAL_SZ;
	*rpp = NULL;
	*need_chkp = 0;

	if (*rlock == L_NONE) {
		if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
			return (ret);
		*rlock = L_ACQUIRED;
	}
	*last_lsn = lp->lsn;
	if (!lp->db_log_inmemory && last_lsn->offset > lp->w_off)
		last_lsn->offset = lp->w_off;
	if (lp->lsn.file == 0 && lp->lsn.offset == 0)
		return (0);
	if (log_compare(nlsn, &lp->lsn) >= 0)
		return (DB_NOTFOUND);
	if (lp->db_log_inmemory) {
		uint8_t hbuf[HDR_CRYPTO_SZ];

		logc->buf_len = 0;
		if ((ret = __log_inmem_lsn_offset(dblp, nlsn, &pos)) != 0)
			return (ret);
		if (__log_inmem_dist_to_end(dblp, pos) < hsize)
			return (0);
		__log_inmem_copy_out(dblp, pos, hbuf, hsize);
		__log_hdr_decode(hbuf, hsize, hdr);
		if (__logc_hdrchk(logc, nlsn, hdr, &eof) != 0)
			return (DB_NOTFOUND);
		if (eof)
			return (0);
		if (__log_inmem_dist_to_end(dblp, pos) < hdr->len)
			return (DB_NOTFOUND);
		if ((ret = __logc_buf_grow(logc, hdr->len)) != 0)
			return (ret);
		__log_inmem_copy_out(dblp, pos, logc->buf, hdr->len);
		*rpp = logc->buf;
		return (0);
	}
	if (lp->b_off == 0 || log_compare(nlsn, &lp->f_lsn) < 0)
		return (0);
	logc->buf_len = 0;

	if (nlsn->offset < lp->w_off) {
		/* The record began before the buffer: part is in the file. */
		ondisk = lp->w_off - nlsn->offset;
		if (lp->len < lp->b_off) {
			pos = lp->b_off - lp->len;
			for (;;) {
				if (pos + hsize > lp->b_off)
					return (DB_NOTFOUND);
				__log_hdr_decode(dblp->buffer + pos, hsize, &h);
				if (h.prev == nlsn->offset)
					break;
				if (h.prev < lp->w_off ||
				    h.prev - lp->w_off >= pos)
					return (DB_NOTFOUND);
				pos = h.prev - lp->w_off;
			}
			inbuf = pos;
		} else
			inbuf = lp->b_off;
		if (ondisk + inbuf > UINT32_MAX - 1)
			return (EIO);
		if ((ret = __logc_buf_grow(logc,
		    (uint32_t)(ondisk + inbuf))) != 0)
			return (ret);
		memcpy(logc->buf + ondisk, dblp->buffer, inbuf);
		off = nlsn->offset;
		if (*rlock == L_ACQUIRED) {
			*rlock = L_NONE;
			if ((ret = MUTEX_UNLOCK(env, lp->region_mutex)) != 0)
				return (ret);
		}
		if ((ret = __logc_read_file(logc, nlsn->file, off, logc->buf,
		    ondisk, &nr, NULL)) != 0)
			return (ret);
		if (nr < ondisk || ondisk + inbuf < hsize) {
			if (!F_ISSET(logc, DB_LOGC_QUIET))
				__db_errx(env,
				    "DB_LOGC->get: LSN: %lu/%lu: short read",
				    (unsigned long)nlsn->file,
				    (unsigned long)nlsn->offset);
			return (EIO);
		}
		__log_hdr_decode(logc->buf, hsize, hdr);
		if ((ret = __logc_hdrchk(logc, nlsn, hdr, NULL)) != 0)
			return (ret);
		if (hdr->len != ondisk + inbuf)
			return (EIO);
		*need_chkp = 1;
		*rpp = logc->buf;
		return (0);
	}

	pos = nlsn->offset - lp->w_off;
	if (pos + hsize > lp->b_off)
		return (DB_NOTFOUND);
	__log_hdr_decode(dblp->buffer + pos, hsize, hdr);
	if (__logc_hdrchk(logc, nlsn, hdr, &eof) != 0)
		return (DB_NOTFOUND);
	if (eof)
		return (0);
	if (pos + hdr->len > lp->b_off)
		return (DB_NOTFOUND);
	if ((ret = __logc_buf_grow(logc, hdr->len)) != 0)
		return (ret);
	memcpy(logc->buf, dblp->buffer + pos, hdr->len);
	*rpp = logc->buf;
	return (0);
}

/*
 * __logc_from_disk --
 *	Read the record at nlsn from its file, filling the read buffer ahead
 *	of it (forward modes) or behind it (backward modes).  *eofp is set
 *	when the file has no record there.
 */
static int
__logc_from_disk(DB_LOGC *logc, const DB_LSN *nlsn, const DB_LSN *last_lsn,
    uint32_t flags, HDR *hdr, uint8_t **rpp, int *eofp)
{
	ENV *env;
	uint8_t hbuf[HDR_CRYPTO_SZ];
	size_t hsize, nr, rlen;
	uint32_t start;
	int ret;

	env = logc->env;
	hsize = env->crypto_handle != NULL ? HDR_CRYPTO_SZ : HDR_NORMAL_SZ;
	*rpp = NULL;
	*eofp = 0;

	if ((ret = __logc_read_file(logc, nlsn->file, nlsn->offset, hbuf,
	    hsize, &nr, eofp)) != 0 || *eofp)
		return (ret);
	if (nr < hsize) {
		*eofp = 1;
		return (0);
	}
	__log_hdr_decode(hbuf, hsize, hdr);
	if ((ret = __logc_hdrchk(logc, nlsn, hdr, eofp)) != 0 || *eofp)
		return (ret);

	logc->buf_len = 0;
	if ((ret = __logc_buf_grow(logc, hdr->len)) != 0)
		return (ret);
	if (flags == DB_FIRST || flags == DB_NEXT)
		start = nlsn->offset;
	else if ((uint64_t)nlsn->offset + hdr->len < logc->buf_size)
		start = 0;
	else
		start = nlsn->offset + hdr->len - logc->buf_size;
	rlen = logc->buf_size;
	if (nlsn->file == last_lsn->file &&
	    (uint64_t)last_lsn->offset <= (uint64_t)start + logc->buf_size)
		rlen = last_lsn->offset > start ? last_lsn->offset - start : 0;
	if ((ret = __logc_read_file(logc, nlsn->file, start, logc->buf,
	    rlen, &nr, NULL)) != 0)
		return (ret);
	if (nr < (size_t)(nlsn->offset - start) + hdr->len) {
		if (!F_ISSET(logc, DB_LOGC_QUIET))
			__db_errx(env, "DB_LOGC->get: LSN: %lu/%lu: short read",
			    (unsigned long)nlsn->file,
			    (unsigned long)nlsn->offset);
		return (EIO);
	}
	logc->buf_len = (uint32_t)nr;
	logc->buf_lsn.offset = start;
	*rpp = logc->buf + (nlsn->offset - start);
	return (0);
}

/*
 * __logc_record_version --
 *	The format version of the file the cursor is in.
 */
int
__logc_record_version(DB_LOGC *logc, uint32_t *versionp)
{
	DB_LOGC *plogc;
	DB_LSN plsn;
	DBT hdrdbt;
	LOG_FILE_HEADER persist;
	ENV *env;
	int ret;

	env = logc->env;
	if (logc->lsn.file == 0) {
		__db_errx(env, "DB_LOGC->get: unset cursor");
		return (EINVAL);
	}
	ret = 0;
	if (logc->lsn.file != logc->version_lsn.file) {
		if ((ret = __log_cursor_create(env, &plogc)) != 0)
			return (ret);
		F_SET(plogc, logc->flags &
		    (DB_LOGC_REGION_LOCKED | DB_LOGC_QUIET));
		plsn.file = logc->lsn.file;
		plsn.offset = 0;
		memset(&hdrdbt, 0, sizeof(hdrdbt));
		if ((ret = __logc_get_int(plogc, &plsn, &hdrdbt,
		    DB_SET)) == 0) {
			if (hdrdbt.size < LOGP_SIZE)
				ret = EIO;
			else {
				__log_persist_decode(
				    (const uint8_t *)hdrdbt.data, &persist);
				logc->version_lsn = logc->lsn;
				logc->log_version = persist.version;
			}
		}
		DB_TRET(__logc_destroy(plogc));
	}
	*versionp = logc->log_version;
	return (ret);
}

/*
 * LOGC_GET --
 *	One get of __logc_get_int, handed from phase to phase.  nlsn is the
 *	target, and flags the mode (DB_NEXT and DB_PREV become DB_FIRST and
 *	DB_LAST on a cursor never positioned); rlock says whether this get
 *	took the region mutex (L_ACQUIRED), the caller holds it (L_ALREADY)
 *	or nobody does; hdr and rp are the record found, need_chk whether its
 *	checksum is still to be verified.
 *
 *	Phases:
 *	  target   the LSN the mode names
 *	  find     the record in the cursor's buffer, the region's buffer
 *	           or the file; stepping on to the next file forward
 *	  verify   its checksum (old logs summed without the header)
 *	  deliver  copy it out (decrypted) and move the cursor
 */
typedef struct __logc_get {
	DB_LOGC *logc;
	ENV *env;
	DB_LOG *dblp;
	LOG *lp;
	DB_CIPHER *db_cipher;
	size_t hsize;
	RLOCK rlock;
	uint32_t flags;
	DB_LSN nlsn;
	HDR hdr;
	uint8_t *rp;
	int need_chk;
} LOGC_GET;

/*
 * Target: the LSN of the mode.  DB_NEXT steps past the current record,
 * DB_PREV back to the one before (the last of the previous file at a
 * file's start); DB_FIRST is the first readable file, DB_LAST the last
 * record written (read under the region mutex, kept for the find).
 */
static int
__logc_get_target(LOGC_GET *g, const DB_LSN *alsn)
{
	DB_LOGC *logc;
	ENV *env;
	LOG *lp;
	logfile_validity status;
	uint32_t cnt;

	logc = g->logc;
	env = g->env;
	lp = g->lp;
	g->nlsn = logc->lsn;
	switch (g->flags) {
	case DB_CURRENT:
		break;
	case DB_NEXT:
		if (logc->lsn.file != 0) {
			if ((uint64_t)g->nlsn.offset + logc->len > UINT32_MAX)
				return (EIO);
			g->nlsn.offset += logc->len;
			break;
		}
		g->flags = DB_FIRST;
		/* FALLTHROUGH */
	case DB_FIRST:
		/*
		 * An in-memory log's first file is read from the ring's file
		 * list, which a writer changes as files leave the ring.
		 */
		if (g->lp->db_log_inmemory && g->rlock == L_NONE) {
			DB_RET(MUTEX_LOCK(g->env, g->lp->region_mutex));
			g->rlock = L_ACQUIRED;
		}
		DB_RET(__log_find_file(g->dblp, 1, &cnt, &status));
		switch (status) {
		case DB_LV_NONEXISTENT:
			cnt = 1;
			break;
		case DB_LV_OLD_UNREADABLE:
			++cnt;
			break;
		default:
			break;
		}
		g->nlsn.file = cnt;
		g->nlsn.offset = 0;
		break;
	case DB_PREV:
		if (logc->lsn.file != 0) {
			if (g->nlsn.offset != 0) {
				if (logc->prev >= g->nlsn.offset) {
					if (!F_ISSET(logc, DB_LOGC_QUIET))
						__db_errx(env,
		    "DB_LOGC->get: LSN %lu/%lu: invalid log record header",
						    (unsigned long)g->nlsn.file,
						    (unsigned long)g->nlsn.offset);
					return (EIO);
				}
				g->nlsn.offset = logc->prev;
				break;
			}
			if (g->nlsn.file == 1)
				return (DB_NOTFOUND);
			if (!lp->db_log_inmemory &&
			    (__log_file_check(g->dblp, g->nlsn.file - 1, 0,
			    NULL, 0, &status, NULL) != 0 ||
			    (status != DB_LV_NORMAL &&
			    status != DB_LV_OLD_READABLE)))
				return (DB_NOTFOUND);
			--g->nlsn.file;
			g->nlsn.offset = logc->prev;
			break;
		}
		g->flags = DB_LAST;
		/* FALLTHROUGH */
	case DB_LAST:
		if (g->rlock == L_NONE) {
			DB_RET(MUTEX_LOCK(env, lp->region_mutex));
			g->rlock = L_ACQUIRED;
		}
		g->nlsn.file = lp->lsn.file;
		if (lp->lsn.offset < lp->len || lp->lsn.offset == 0)
			return (DB_NOTFOUND);
		g->nlsn.offset = lp->lsn.offset - lp->len;
		break;
	case DB_SET:
		g->nlsn = *alsn;
		break;
	default:
		return (__db_path_unexpected(env, "__logc_get_int"));
	}
	return (0);
}

/*
 * The cursor's own buffer: *foundp says whether the whole record at nlsn
 * is there; a header there that does not check ends the get.
 */
static int
__logc_get_own_buffer(LOGC_GET *g, int *foundp)
{
	DB_LOGC *logc;
	int eof;

	logc = g->logc;
	*foundp = 0;
	if (logc->buf_len == 0 || logc->buf_lsn.file != g->nlsn.file ||
	    g->nlsn.offset < logc->buf_lsn.offset ||
	    (uint64_t)g->nlsn.offset + g->hsize >=
	    (uint64_t)logc->buf_lsn.offset + logc->buf_len)
		return (0);
	__log_hdr_decode(logc->buf + (g->nlsn.offset - logc->buf_lsn.offset),
	    g->hsize, &g->hdr);
	if (__logc_hdrchk(logc, &g->nlsn, &g->hdr, &eof) != 0)
		return (DB_NOTFOUND);
	if (!eof && (uint64_t)g->nlsn.offset + g->hdr.len <=
	    (uint64_t)logc->buf_lsn.offset + logc->buf_len) {
		g->rp = logc->buf + (g->nlsn.offset - logc->buf_lsn.offset);
		g->need_chk = 1;
		*foundp = 1;
	}
	return (0);
}

/*
 * Find: the record at nlsn in the cursor's buffer, then the region's
 * buffer (unless the cursor reads from disk and does not move forward),
 * then the file, the region mutex given up before the file is read.
 * Nothing there: a forward step goes on at the next file's start, a
 * backward step found a hole in the log (the environment panics).
 */
static int
__logc_get_find(LOGC_GET *g)
{
	DB_LOGC *logc;
	DB_LSN last_lsn;
	ENV *env;
	int eof, found;

	logc = g->logc;
	env = g->env;
	for (;;) {
		g->rp = NULL;
		g->need_chk = 0;
		DB_RET(__logc_get_own_buffer(g, &found));
		if (found)
			return (0);

		memset(&last_lsn, 0, sizeof(last_lsn));
		if (!F_ISSET(logc, DB_LOGC_FROM_DISK) ||
		    log_compare(&g->nlsn, &logc->lsn) > 0) {
			F_CLR(logc, DB_LOGC_FROM_DISK);
			DB_RET(__logc_from_region(logc, &g->nlsn, &g->rlock,
			    &last_lsn, &g->hdr, &g->rp, &g->need_chk));
			if (g->rp != NULL)
				return (0);
		}

		if (g->rlock == L_ACQUIRED) {
			g->rlock = L_NONE;
			DB_RET(MUTEX_UNLOCK(env, g->lp->region_mutex));
		}
		if (g->lp->db_log_inmemory)
			eof = 1;
		else
			DB_RET(__logc_from_disk(logc, &g->nlsn, &last_lsn,
			    g->flags, &g->hdr, &g->rp, &eof));
		if (!eof && g->rp != NULL) {
			F_SET(logc, DB_LOGC_FROM_DISK);
			g->need_chk = 1;
			return (0);
		}

		switch (g->flags) {
		case DB_FIRST:
		case DB_NEXT:
			if (g->nlsn.offset == 0)
				return (DB_NOTFOUND);
			++g->nlsn.file;
			g->nlsn.offset = 0;
			break;
		case DB_LAST:
		case DB_PREV:
			__db_errx(env,
		    "Encountered zero length records while traversing backwards");
			return (__env_panic(env, DB_RUNRECOVERY));
		default:
			return (DB_NOTFOUND);
		}
	}
}

/*
 * Verify: the record's checksum, outside the region mutex.  Old logs
 * summed without the header; such a record is retried so.  The version
 * comes from the file's header record: when that is the record that
 * failed, it has failed.  A mismatch panics the environment (quietly
 * EIO for a cursor that asked for quiet).
 */
static int
__logc_zero_record(const LOGC_GET *g)
{
	size_t i, n;

	n = g->db_cipher != NULL ? DB_HMAC_CHKSUM : DB_PLAIN_CHKSUM;
	for (i = 0; i < n; ++i)
		if (g->hdr.chksum[i] != 0)
			return (0);
	for (i = g->hsize; i < g->hdr.len; ++i)
		if (g->rp[i] != 0)
			return (0);
	return (1);
}

static int
__logc_get_verify(LOGC_GET *g)
{
	DB_CIPHER *db_cipher;
	DB_LOGC *logc;
	DB_LSN saved;
	ENV *env;
	LOG_FILE_HEADER persist;
	size_t hsize;
	uint32_t version;
	int ret, t_ret;

	logc = g->logc;
	env = g->env;
	db_cipher = g->db_cipher;
	hsize = g->hsize;
	if (g->rlock == L_ACQUIRED) {
		g->rlock = L_NONE;
		DB_RET(MUTEX_UNLOCK(env, g->lp->region_mutex));
	}
	/*
	 * Zeros where the checksum and the whole body lie are what a
	 * stretch a power cut never wrote reads as, and no record: every
	 * body starts with a non-zero type.  Only the zeros match a sum of
	 * the body alone, the second form the check accepts.
	 */
	if (__logc_zero_record(g))
		ret = -1;
	else if ((ret = __db_checksum_verify(env, &g->hdr, db_cipher,
	    g->hdr.chksum, g->rp + hsize, g->hdr.len - hsize,
	    db_cipher != NULL)) == 0)
		return (0);
	if (ret != -1)
		return (ret);
	if (g->nlsn.offset != 0 && !__logc_zero_record(g)) {
		saved = logc->lsn;
		logc->lsn = g->nlsn;
		t_ret = __logc_record_version(logc, &version);
		logc->lsn = saved;
		if (t_ret == 0 && version < DB_LOGCHKSUM_HDR_VER &&
		    __db_checksum_verify(env, NULL, db_cipher,
		    g->hdr.chksum, g->rp + hsize, g->hdr.len - hsize,
		    db_cipher != NULL) == 0)
			return (0);
	}
	if (F_ISSET(logc, DB_LOGC_QUIET))
		return (EIO);
	__db_errx(env,
	    "DB_LOGC->get: log record LSN %lu/%lu: checksum mismatch",
	    (unsigned long)g->nlsn.file, (unsigned long)g->nlsn.offset);
	if (g->nlsn.offset == 0 && db_cipher == NULL &&
	    g->hdr.len - hsize >= LOGP_SIZE) {
		__log_persist_decode(g->rp + hsize, &persist);
		__db_errx(env,
		    "DB_LOGC->get: log file %lu header: log version %lu",
		    (unsigned long)g->nlsn.file,
		    (unsigned long)persist.version);
	}
	__db_errx(env, "DB_LOGC->get: catastrophic recovery may be required");
	return (__env_panic(env, DB_RUNRECOVERY));
}

/*
 * Deliver: copy the record's body to the caller (then the region mutex
 * may go), decrypt it in place, and move the cursor onto it.
 */
static int
__logc_get_deliver(LOGC_GET *g, DB_LSN *alsn, DBT *dbt)
{
	DB_CIPHER *db_cipher;
	DB_LOGC *logc;
	ENV *env;

	logc = g->logc;
	env = g->env;
	db_cipher = g->db_cipher;
	DB_RET(__db_copy_to_user_dbt(env, dbt, g->rp + g->hsize,
	    g->hdr.len - (uint32_t)g->hsize, &logc->ret_dbt.data,
	    &logc->ret_dbt.ulen));
	if (g->rlock == L_ACQUIRED) {
		g->rlock = L_NONE;
		DB_RET(MUTEX_UNLOCK(env, g->lp->region_mutex));
	}
	if (db_cipher != NULL) {
		if (db_cipher->decrypt(env, db_cipher->cipher_state, g->hdr.iv,
		    (uint8_t *)dbt->data, g->hdr.len - g->hsize) != 0)
			return (EAGAIN);
		dbt->size = g->hdr.orig_size;
	}
	*alsn = g->nlsn;
	logc->lsn = g->nlsn;
	logc->len = g->hdr.len;
	logc->prev = g->hdr.prev;
	return (0);
}

/*
 * __logc_get_int --
 *	The core of every get: find the target LSN from the mode, then find
 *	the record in the cursor's buffer, the region or the file, verify
 *	it and deliver it (the phases listed at LOGC_GET).  A region mutex
 *	this get took is given up on every way out.
 */
static int
__logc_get_int(DB_LOGC *logc, DB_LSN *alsn, DBT *dbt, uint32_t flags)
{
	LOGC_GET g;
	int ret;

	memset(&g, 0, sizeof(g));
	g.logc = logc;
	g.env = logc->env;
	g.dblp = g.env->lg_handle;
	g.lp = LOG_PRIMARY(g.dblp);
	g.db_cipher = g.env->crypto_handle;
	g.hsize = g.db_cipher != NULL ? HDR_CRYPTO_SZ : HDR_NORMAL_SZ;
	g.rlock = F_ISSET(logc, DB_LOGC_REGION_LOCKED) ? L_ALREADY : L_NONE;
	g.flags = flags;

	if ((ret = __logc_get_target(&g, alsn)) == 0 &&
	    (ret = __logc_get_find(&g)) == 0 &&
	    (!g.need_chk || (ret = __logc_get_verify(&g)) == 0))
		ret = __logc_get_deliver(&g, alsn, dbt);
	if (g.rlock == L_ACQUIRED)
		DB_TRET(MUTEX_UNLOCK(g.env, g.lp->region_mutex));
	return (ret);
}

/*
 * __logc_get_record --
 *	A get that steps over file-header records in the stepping modes.
 */
int
__logc_get_record(DB_LOGC *logc, DB_LSN *alsn, DBT *dbt, uint32_t flags)
{
	ENV *env;
	LOG_FILE_HEADER persist;
	DB_LSN saved;
	uint32_t first_file, asked;
	int ret;

	env = logc->env;
	saved = *alsn;
	asked = flags;
	first_file = 0;
again:
	if ((ret = __logc_get_int(logc, alsn, dbt, flags)) != 0) {
		*alsn = saved;
		return (ret);
	}
	if ((ret = __dbt_usercopy(env, dbt)) != 0)
		return (ret);
	if (alsn->offset == 0 && (flags == DB_FIRST || flags == DB_NEXT ||
	    flags == DB_LAST || flags == DB_PREV)) {
		if (dbt->size >= LOGP_SIZE) {
			__log_persist_decode((const uint8_t *)dbt->data,
			    &persist);
			logc->version_lsn = *alsn;
			logc->log_version = persist.version;
		}
		if (dbt->flags & DB_DBT_MALLOC) {
			__os_ufree(env, dbt->data);
			dbt->data = NULL;
		}
		if (flags == DB_FIRST)
			flags = DB_NEXT;
		else if (flags == DB_LAST)
			flags = DB_PREV;
		if ((ret = __logc_get_int(logc, alsn, dbt, flags)) != 0) {
			/*
			 * An in-memory log's first file can leave the ring
			 * between its header and its first record: start
			 * again from the file that is first now.  Each try
			 * starts at a later file, so the tries end.
			 */
			if (ret == DB_NOTFOUND && asked == DB_FIRST &&
			    LOG_PRIMARY(env->lg_handle)->db_log_inmemory &&
			    alsn->file > first_file) {
				first_file = alsn->file;
				flags = DB_FIRST;
				*alsn = saved;
				__dbt_userfree(env, dbt, NULL, NULL);
				goto again;
			}
			*alsn = saved;
		}
	}
	__dbt_userfree(env, dbt, NULL, NULL);
	return (ret);
}

/* -------------------------------------------------------------------------
 * The public operations.
 */
int
__log_cursor_pp(DB_ENV *dbenv, DB_LOGC **logcp, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbenv->env;
	DB_RET(__env_requires_config(env, env->lg_handle, "DB_ENV->log_cursor",
	    DB_INIT_LOG));
	if ((ret = __db_flags_check(env, "DB_ENV->log_cursor", flags, 0)) != 0)
		return (ret);
	DB_RET(__env_enter(env, &ip));
	ret = __log_cursor_create(env, logcp);
	ENV_LEAVE(env, ip);
	return (ret);
}

static int
__logc_close_pp(DB_LOGC *logc, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = logc->env;
	if ((ret = __db_flags_check(env, "DB_LOGC->close", flags, 0)) != 0)
		return (ret);
	DB_RET(__env_enter(env, &ip));
	ret = __logc_destroy(logc);
	ENV_LEAVE(env, ip);
	return (ret);
}

static int
__logc_get_pp(DB_LOGC *logc, DB_LSN *alsn, DBT *dbt, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = logc->env;
	switch (flags) {
	case DB_CURRENT:
	case DB_FIRST:
	case DB_LAST:
	case DB_NEXT:
	case DB_PREV:
		break;
	case DB_SET:
		if (alsn->file == 0 && alsn->offset == 0) {
			__db_errx(env, "DB_LOGC->get: invalid LSN: %lu/%lu",
			    (unsigned long)alsn->file,
			    (unsigned long)alsn->offset);
			return (EINVAL);
		}
		break;
	default:
		return (__db_flags_error(env, "DB_LOGC->get", 1));
	}
	DB_RET(__env_enter(env, &ip));
	ret = __logc_get_record(logc, alsn, dbt, flags);
	ENV_LEAVE(env, ip);
	return (ret);
}

static int
__logc_version_pp(DB_LOGC *logc, uint32_t *versionp, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = logc->env;
	if ((ret = __db_flags_check(env, "DB_LOGC->version", flags, 0)) != 0)
		return (ret);
	DB_RET(__env_enter(env, &ip));
	ret = __logc_record_version(logc, versionp);
	ENV_LEAVE(env, ip);
	return (ret);
}

/*
 * __log_bulk_split --
 *	Walk a bulk buffer of log records in the older layout (u32 length,
 *	u32 file, u32 offset, then the record; the sender's byte order, which
 *	is this host's), handing each record to apply with its LSN and
 *	whether it is the buffer's last.  DB_REP_ISPERM and DB_REP_NOTPERM
 *	from apply are remembered (the last one with its LSN in *ret_lsnp)
 *	and the walk goes on; any other error stops it.  A length that runs
 *	past the buffer is an error: nothing after it is applied.
 */
int
__log_bulk_split(ENV *env, const DBT *bulk,
    int (*apply)(ENV *, void *, const DB_LSN *, DBT *, int), void *cookie,
    DB_LSN *ret_lsnp)
{
	DB_LSN lsn;
	DBT rec;
	const uint8_t *p, *ep;
	uint32_t len;
	int ret, save_ret;

	p = (const uint8_t *)bulk->data;
	ep = p + bulk->size;
	save_ret = 0;
	ret_lsnp->file = ret_lsnp->offset = 0;
	while (p < ep) {
		if ((size_t)(ep - p) < 3 * sizeof(uint32_t)) {
			__db_errx(env,
			    "log_rep_split: bulk buffer ends inside a header");
			return (EINVAL);
		}
		memcpy(&len, p, sizeof(len));
		memcpy(&lsn.file, p + 4, sizeof(lsn.file));
		memcpy(&lsn.offset, p + 8, sizeof(lsn.offset));
		p += 3 * sizeof(uint32_t);
		if (len > (size_t)(ep - p)) {
			__db_errx(env,
	    "log_rep_split: record at LSN [%lu][%lu] runs past the bulk buffer",
			    (unsigned long)lsn.file, (unsigned long)lsn.offset);
			return (EINVAL);
		}
		memset(&rec, 0, sizeof(rec));
		rec.data = (void *)p;
		rec.size = len;
		p += len;
		ret = apply(env, cookie, &lsn, &rec, p == ep);
		if (ret == DB_REP_ISPERM || ret == DB_REP_NOTPERM) {
			save_ret = ret;
			*ret_lsnp = lsn;
		} else if (ret != 0)
			return (ret);
	}
	return (save_ret);
}
