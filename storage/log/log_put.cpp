/*
 * log/log_put.cpp --
 *	Appending records to the log: framing (header, checksum,
 *	encryption), placing a record at the end of the log, filling and
 *	writing the log buffer, starting log files, the flush a caller asks
 *	for, DB_ENV->log_put and DB_ENV->log_file.  Syncing is
 *	log_flush.cpp.
 *
 *	Everything that changes LOG or the buffer runs under region_mutex;
 *	encryption and checksumming of a record happen before it is taken.
 */
#include "kdb_int.h"
#include "log/log_int.h"

static int __log_put_next(ENV *env, DB_LSN *lsn, const DBT *dbt, HDR *hdr,
    DB_LSN *old_lsnp);
static int __log_put_record(DB_LOG *dblp, DB_LSN *lsn, const DBT *dbt,
    uint32_t prev, HDR *h);
static int __log_buffer_fill(DB_LOG *dblp, const DB_LSN *lsn,
    const void *addr, size_t len);
static int __log_flush_commit(ENV *env, const DB_LSN *lsnp, uint32_t flags);
static int __log_encrypt_record(ENV *env, DBT *dbt, HDR *hdr,
    uint32_t orig);

/* -------------------------------------------------------------------------
 * On-disk encodings of the record header and the file-header body.
 */
void
__log_hdr_encode(const HDR *hdr, uint8_t *out)
{
	uint32_t sum;

	__logrec_put32(out, hdr->prev);
	__logrec_put32(out + 4, hdr->len);
	if (hdr->size == HDR_CRYPTO_SZ) {
		memcpy(out + 8, hdr->chksum, 20);
		memcpy(out + 28, hdr->iv, 16);
		__logrec_put32(out + 44, hdr->orig_size);
	} else {
		memcpy(&sum, hdr->chksum, 4);
		__logrec_put32(out + 8, sum);
	}
}

void
__log_hdr_decode(const uint8_t *in, size_t size, HDR *hdr)
{
	uint32_t sum;

	memset(hdr, 0, sizeof(*hdr));
	hdr->size = size;
	hdr->prev = __logrec_get32(in);
	hdr->len = __logrec_get32(in + 4);
	if (size == HDR_CRYPTO_SZ) {
		memcpy(hdr->chksum, in + 8, 20);
		memcpy(hdr->iv, in + 28, 16);
		hdr->orig_size = __logrec_get32(in + 44);
	} else {
		sum = __logrec_get32(in + 8);
		memcpy(hdr->chksum, &sum, 4);
	}
}

void
__log_persist_encode(const LOG_FILE_HEADER *persist, uint8_t *out)
{
	__logrec_put32(out, persist->magic);
	__logrec_put32(out + 4, persist->version);
	__logrec_put32(out + 8, persist->log_size);
	__logrec_put32(out + 12, persist->reserved);
}

void
__log_persist_decode(const uint8_t *in, LOG_FILE_HEADER *persist)
{
	persist->magic = __logrec_get32(in);
	persist->version = __logrec_get32(in + 4);
	persist->log_size = __logrec_get32(in + 8);
	persist->reserved = __logrec_get32(in + 12);
}

/*
 * __log_bytes_add --
 *	Add n to a (bytes, megabytes) pair whose bytes stay below 1 MB.
 */
void
__log_bytes_add(uint32_t *bytesp, uint32_t *mbytesp, size_t n)
{
	*mbytesp += (uint32_t)(n / LOG_MEGABYTE);
	*bytesp += (uint32_t)(n % LOG_MEGABYTE);
	if (*bytesp >= LOG_MEGABYTE) {
		*bytesp -= LOG_MEGABYTE;
		++*mbytesp;
	}
}

/* Mix prev and len into a checksum computed with a zero header. */
static void
__log_chksum_mix(HDR *hdr)
{
	uint32_t w;

	memcpy(&w, hdr->chksum, 4);
	if (hdr->size == HDR_CRYPTO_SZ) {
		w ^= hdr->prev;
		memcpy(hdr->chksum, &w, 4);
		memcpy(&w, hdr->chksum + 4, 4);
		w ^= hdr->len;
		memcpy(hdr->chksum + 4, &w, 4);
	} else {
		w ^= hdr->len ^ hdr->prev;
		memcpy(hdr->chksum, &w, 4);
	}
}

/*
 * __log_encrypt_record --
 *	Encrypt the body in place when the environment has a cipher and set
 *	the header's size (and IV and unpadded size).
 */
static int
__log_encrypt_record(ENV *env, DBT *dbt, HDR *hdr, uint32_t orig)
{
	DB_CIPHER *db_cipher;

	if ((db_cipher = env->crypto_handle) == NULL) {
		hdr->size = HDR_NORMAL_SZ;
		return (0);
	}
	hdr->size = HDR_CRYPTO_SZ;
	hdr->orig_size = orig;
	return (db_cipher->encrypt(env, db_cipher->cipher_state, hdr->iv,
	    (uint8_t *)dbt->data, dbt->size));
}

/*
 * __log_write_record --
 *	Append one record; its LSN goes to *lsnp.  With LOG_PUT_FLUSH the
 *	record is on stable storage when this returns 0; with
 *	LOG_PUT_NOSYNC_WRITE it has been written to the file.
 */
int
__log_write_record(ENV *env, DB_LSN *lsnp, const DBT *record,
    uint32_t flags)
{
	DB_CIPHER *db_cipher;
	DB_LOG *dblp;
	LOG *lp;
	DBT t;
	HDR hdr;
	DB_LSN lsn, old_lsn;
	uint8_t *copy;
	uint32_t pad;
	int locked, new_file, ret;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	db_cipher = env->crypto_handle;
	copy = NULL;
	locked = 0;
	memset(&hdr, 0, sizeof(hdr));
	memset(&old_lsn, 0, sizeof(old_lsn));

	t = *record;
	if (!(flags & LOG_PUT_NOCOPY) || db_cipher != NULL) {
		pad = db_cipher == NULL ? 0 : db_cipher->adj_size(record->size);
		if ((ret = __os_calloc(env, 1, record->size + pad, &copy)) != 0)
			return (ret);
		if (record->size != 0)
			memcpy(copy, record->data, record->size);
		t.data = copy;
		t.size = record->size + pad;
	}
	if ((ret = __log_encrypt_record(env, &t, &hdr, record->size)) != 0)
		goto err;
	__db_checksum_compute(&hdr, t.data, t.size,
	    db_cipher == NULL ? NULL : db_cipher->mac_key, NULL);

	if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
		goto err;
	locked = 1;
	if ((ret = __log_put_next(env, &lsn, &t, &hdr, &old_lsn)) != 0)
		goto err;
	*lsnp = lsn;
	if (flags & (LOG_PUT_FLUSH | LOG_PUT_NOSYNC_WRITE) &&
	    (ret = __log_flush_commit(env, &lsn, flags)) != 0)
		goto err;
	if (flags & LOG_PUT_CHECKPOINT)
		lp->stat.ckp_bytes = lp->stat.ckp_mbytes = 0;
	++lp->stat.records;

err:	new_file = old_lsn.file != 0;
	if (locked)
		DB_TRET(MUTEX_UNLOCK(env, lp->region_mutex));
	/*
	 * A replication master sends the record once it is in the log, with
	 * no log mutex held: the transport may block.  The record's bytes
	 * are the caller's (before encryption).
	 */
	if (ret == 0 && __rep_is_replicated(env))
		(void)__rep_log_record_sent(env, lsnp, record, flags,
		    new_file ? &old_lsn : NULL);
	if (copy != NULL)
		__os_free(env, copy);
	if (ret == 0 && new_file && lp->db_log_autoremove)
		__log_remove_old_files(env);
	return (ret);
}

/*
 * __log_put_next --
 *	Place a framed record at the end of the log, starting a new file
 *	first when it would not fit.
 */
static int
__log_put_next(ENV *env, DB_LSN *lsn, const DBT *dbt, HDR *hdr,
    DB_LSN *old_lsnp)
{
	DB_LOG *dblp;
	LOG *lp;
	DB_LSN old;
	int newfile, ret;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	DB_DEBUG_ASSERT(env, LOG_REGION_HELD(dblp));
	old = lp->lsn;
	newfile = 0;

	if (lp->persist.version != DB_LOGVERSION) {
		__log_set_file_version(env, DB_LOGVERSION);
		newfile = 1;
	}
	if (newfile || lp->lsn.offset == 0 ||
	    (uint64_t)lp->lsn.offset + hdr->size + dbt->size > lp->log_size) {
		if ((uint64_t)hdr->size + LOGP_SIZE + dbt->size >
		    lp->next_log_size) {
			__db_errx(env,
 "DB_ENV->log_put: record larger than maximum file size (%lu > %lu)",
			    (unsigned long)(hdr->size + LOGP_SIZE + dbt->size),
			    (unsigned long)lp->next_log_size);
			return (EINVAL);
		}
		if ((ret = __log_start_new_file(dblp, NULL, 0, 0)) != 0)
			return (ret);
		*old_lsnp = old;
	}
	ret = __log_put_record(dblp, lsn, dbt, lp->lsn.offset - lp->len, hdr);
	DB_DEBUG_ASSERT(env, ret != 0 || LOG_INVARIANTS_HOLD(dblp));
	return (ret);
}

/*
 * __log_put_record --
 *	Append header and body at lsn of LOG.  On failure the buffer and the
 *	write position are restored, so that the log is as it was.
 */
static int
__log_put_record(DB_LOG *dblp, DB_LSN *lsn, const DBT *dbt, uint32_t prev,
    HDR *h)
{
	ENV *env;
	LOG *lp;
	HDR local;
	DB_CIPHER *db_cipher;
	DB_LSN f_lsn;
	uint8_t hbuf[HDR_CRYPTO_SZ];
	size_t b_off, nr;
	uint32_t w_off;
	int ret, t_ret;

	env = dblp->env;
	lp = LOG_PRIMARY(dblp);
	DB_DEBUG_ASSERT(env, LOG_REGION_HELD(dblp));
	db_cipher = env->crypto_handle;
	if (h == NULL) {
		memset(&local, 0, sizeof(local));
		local.size = db_cipher != NULL ? HDR_CRYPTO_SZ : HDR_NORMAL_SZ;
		h = &local;
	}
	b_off = lp->b_off;
	w_off = lp->w_off;
	f_lsn = lp->f_lsn;

	h->prev = prev;
	h->len = (uint32_t)(h->size + dbt->size);
	if (h->chksum[0] == 0) {
		if (lp->persist.version == DB_LOGVERSION)
			__db_checksum_compute(h, dbt->data, dbt->size,
			    db_cipher == NULL ? NULL : db_cipher->mac_key, NULL);
		else
			__db_checksum_compute(NULL, dbt->data, dbt->size,
			    db_cipher == NULL ? NULL : db_cipher->mac_key,
			    h->chksum);
	} else if (lp->persist.version == DB_LOGVERSION)
		__log_chksum_mix(h);

	if (lp->db_log_inmemory &&
	    (ret = __log_inmem_reserve(dblp, h->size + dbt->size)) != 0)
		goto err;
	*lsn = lp->lsn;
	/*
	 * A record that fits in the buffer with room to spare (most do) is
	 * framed in place: the buffer is neither filled nor written by it.
	 */
	if (!lp->db_log_inmemory &&
	    (size_t)lp->b_off + h->size + dbt->size < lp->buffer_size) {
		if (lp->b_off == 0)
			lp->f_lsn = *lsn;
		__log_hdr_encode(h, dblp->buffer + lp->b_off);
		if (dbt->size != 0)
			memcpy(dblp->buffer + lp->b_off + h->size, dbt->data,
			    dbt->size);
		lp->b_off += h->size + dbt->size;
	} else {
		__log_hdr_encode(h, hbuf);
		if ((ret = __log_buffer_fill(dblp, lsn, hbuf,
		    h->size)) != 0 || (ret = __log_buffer_fill(dblp, lsn,
		    dbt->data, dbt->size)) != 0)
			goto err;
	}
	lp->len = (uint32_t)(h->size + dbt->size);
	lp->lsn.offset += lp->len;
	return (0);

err:	/*
	 * The buffer was written out during the fill only when the write
	 * offset moved: then the buffer's former bytes (the file from the
	 * saved w_off for b_off bytes) must be read back from the file.
	 */
	if (!lp->db_log_inmemory && lp->w_off != w_off && b_off != 0) {
		if ((t_ret = __os_io(env, DB_IO_READ, dblp->file_handle, 0, 0,
		    w_off, (uint32_t)b_off, dblp->buffer, &nr)) != 0) {
			ret = __env_panic(env, t_ret);
		} else if (nr != b_off) {
			__db_errx(env, "Short read while restoring log");
			ret = __env_panic(env, EIO);
		}
	}
	lp->w_off = w_off;
	lp->b_off = b_off;
	lp->f_lsn = f_lsn;
	return (ret);
}

/*
 * __log_buffer_fill --
 *	Copy bytes of the record at lsn into the log buffer, writing it out
 *	each time it fills; whole buffers' worth go to the file directly
 *	from the caller's memory.
 */
static int
__log_buffer_fill(DB_LOG *dblp, const DB_LSN *lsn, const void *addr,
    size_t len)
{
	LOG *lp;
	const uint8_t *p;
	size_t n, nbytes;
	int ret;

	lp = LOG_PRIMARY(dblp);
	DB_DEBUG_ASSERT(dblp->env, LOG_REGION_HELD(dblp));
	p = (const uint8_t *)addr;
	if (lp->db_log_inmemory) {
		__log_inmem_copy_in(dblp, lp->b_off, p, len);
		lp->b_off = (lp->b_off + len) % lp->buffer_size;
		return (0);
	}
	while (len > 0) {
		if (lp->b_off == 0)
			lp->f_lsn = *lsn;
		if (lp->b_off == 0 && len >= lp->buffer_size) {
			nbytes = (len / lp->buffer_size) * lp->buffer_size;
			if ((ret = __log_file_write(dblp, p, nbytes)) != 0)
				return (ret);
			++lp->stat.overflow_writes;
			p += nbytes;
			len -= nbytes;
			continue;
		}
		n = lp->buffer_size - lp->b_off;
		if (n > len)
			n = len;
		memcpy(dblp->buffer + lp->b_off, p, n);
		lp->b_off += n;
		p += n;
		len -= n;
		if (lp->b_off == lp->buffer_size) {
			if ((ret = __log_file_write(dblp,
			    dblp->buffer, lp->buffer_size)) != 0)
				return (ret);
			lp->b_off = 0;
			++lp->stat.overflow_writes;
		}
	}
	return (0);
}

/*
 * __log_writeback --
 *	Note that len bytes at off of the current file were just written,
 *	and once LOG_WRITEBACK_BYTES have gathered since the last time, ask
 *	the system to start writing them to disk.  A large transaction fills
 *	the buffer many times before anything syncs the file; without the
 *	hint the whole file is written out only when the log moves to the
 *	next one (or at commit), and the writer waits for all of it then.
 *	A handle that writes through has nothing left to write out.
 */
#define	LOG_WRITEBACK_BYTES	(1024U * 1024U)

static void
__log_writeback(DB_LOG *dblp, uint32_t off, size_t len)
{
	/* The file was rewound, or reopened at another offset. */
	if (dblp->wb_off > off)
		dblp->wb_off = off;
	if ((uint64_t)off + len - dblp->wb_off < LOG_WRITEBACK_BYTES ||
	    F_ISSET(dblp, DBLOG_DIRECT | DBLOG_DSYNC))
		return;
	__os_writeback(dblp->file_handle, dblp->wb_off,
	    (uint64_t)off + len - dblp->wb_off);
	dblp->wb_off = off + (uint32_t)len;
}

/*
 * __log_file_write --
 *	Write len bytes at w_off of the current file, opening (and on its
 *	first write pre-extending) the file as needed.
 */
int
__log_file_write(DB_LOG *dblp, const void *addr, size_t len)
{
	ENV *env;
	LOG *lp;
	size_t nw;
	int ret;

	env = dblp->env;
	lp = LOG_PRIMARY(dblp);
	DB_DEBUG_ASSERT(env, LOG_REGION_HELD(dblp));

	if (dblp->file_handle == NULL || dblp->open_file != lp->lsn.file ||
	    dblp->file_timestamp != lp->timestamp)
		if ((ret = __log_open_current_file(dblp, lp->w_off == 0)) != 0)
			return (ret);

	if (lp->w_off == 0 && !__os_fs_nonzero_fill()) {
		if ((ret = __env_file_grow(env, dblp->file_handle,
		    lp->log_size)) == ENOMEM)
			return (ret);
		if (F_ISSET(dblp, DBLOG_ZERO))
			(void)__db_pages_zero_write(env, dblp->file_handle, 0,
			    lp->log_size / lp->buffer_size, lp->buffer_size);
	}

	if ((ret = __os_io(env, DB_IO_WRITE, dblp->file_handle, 0, 0,
	    lp->w_off, (uint32_t)len, (uint8_t *)addr, &nw)) != 0)
		return (ret);
	__log_writeback(dblp, lp->w_off, len);
	lp->w_off += (uint32_t)len;
	__log_bytes_add(&lp->stat.written_bytes, &lp->stat.written_mbytes, len);
	__log_bytes_add(&lp->stat.ckp_bytes, &lp->stat.ckp_mbytes, len);
	++lp->stat.writes;
	return (0);
}

/*
 * __log_open_current_file --
 *	Open the file lsn of LOG is in, for writing.
 */
int
__log_open_current_file(DB_LOG *dblp, int create)
{
	ENV *env;
	LOG *lp;
	logfile_validity status;
	uint32_t oflags;
	int ret;

	env = dblp->env;
	lp = LOG_PRIMARY(dblp);
	DB_DEBUG_ASSERT(env, LOG_REGION_HELD(dblp));
	if (dblp->file_handle != NULL) {
		ret = __os_closehandle(env, dblp->file_handle);
		dblp->file_handle = NULL;
		if (ret != 0)
			return (ret);
	}
	oflags = DB_OS_SEQ;
	if (create)
		oflags |= DB_OS_CREATE;
	if (F_ISSET(dblp, DBLOG_DIRECT))
		oflags |= DB_OS_DIRECT;
	if (F_ISSET(dblp, DBLOG_DSYNC))
		oflags |= DB_OS_DSYNC;
	dblp->open_file = lp->lsn.file;
	dblp->wb_off = lp->w_off;
	if ((ret = __log_file_check(dblp, dblp->open_file, 0,
	    &dblp->file_handle, oflags, &status, NULL)) != 0) {
		__db_err(env, ret, "DB_ENV->log_newfh: %lu",
		    (unsigned long)lp->lsn.file);
		return (ret);
	}
	if (status != DB_LV_INCOMPLETE && status != DB_LV_NORMAL &&
	    status != DB_LV_OLD_READABLE) {
		if (dblp->file_handle != NULL)
			(void)__os_closehandle(env, dblp->file_handle);
		dblp->file_handle = NULL;
		return (DB_NOTFOUND);
	}
	/*
	 * A file opened to be written from its start may just have been
	 * created: make its name durable before any commit in it can be
	 * reported, which the flush of the file's data alone does not.
	 */
	if (create && (ret = __os_dir_sync(env,
	    dblp->file_handle->name)) != 0) {
		(void)__os_closehandle(env, dblp->file_handle);
		dblp->file_handle = NULL;
		return (ret);
	}
	return (0);
}

/*
 * __log_start_new_file --
 *	Begin the next log file (or file `logfile' when given) with its
 *	header record.
 */
int
__log_start_new_file(DB_LOG *dblp, DB_LSN *lsnp, uint32_t logfile,
    uint32_t version)
{
	DB_CIPHER *db_cipher;
	ENV *env;
	LOG *lp;
	DBT t;
	HDR hdr;
	uint32_t lastoff, size;
	uint8_t *body;
	int ret;

	env = dblp->env;
	lp = LOG_PRIMARY(dblp);
	DB_DEBUG_ASSERT(env, LOG_REGION_HELD(dblp));
	db_cipher = env->crypto_handle;
	body = NULL;

	if (logfile == 0 && lp->lsn.offset != 0) {
		if ((ret = __log_flush_locked(dblp, NULL, 0)) != 0)
			return (ret);
		lastoff = lp->lsn.offset;
		++lp->lsn.file;
		lp->lsn.offset = 0;
		lp->w_off = 0;
	} else
		lastoff = 0;
	if (logfile != 0) {
		lp->lsn.file = logfile;
		lp->lsn.offset = 0;
		lp->w_off = 0;
		if (lp->db_log_inmemory)
			__log_inmem_drop_after(dblp, logfile);
		else {
			lp->s_lsn = lp->lsn;
			if ((ret = __log_open_current_file(dblp, 1)) != 0)
				return (ret);
		}
	}
	DB_ASSERT(env, lp->db_log_inmemory || lp->b_off == 0);
	if (lp->db_log_inmemory &&
	    (ret = __log_inmem_new_file(dblp, lp->lsn.file)) != 0)
		return (ret);

	size = LOGP_SIZE +
	    (db_cipher == NULL ? 0 : db_cipher->adj_size(LOGP_SIZE));
	if ((ret = __os_calloc(env, 1, size, &body)) != 0)
		return (ret);
	if (version != 0)
		__log_set_file_version(env, version);
	lp->log_size = lp->next_log_size;
	lp->persist.log_size = lp->log_size;
	__log_persist_encode(&lp->persist, body);

	memset(&hdr, 0, sizeof(hdr));
	memset(&t, 0, sizeof(t));
	t.data = body;
	t.size = size;
	if ((ret = __log_encrypt_record(env, &t, &hdr, size)) != 0)
		goto err;
	if ((ret = __log_put_record(dblp, &lp->lsn, &t,
	    lastoff == 0 ? 0 : lastoff - lp->len, &hdr)) != 0)
		goto err;
	if (lsnp != NULL)
		*lsnp = lp->lsn;

err:	__os_free(env, body);
	return (ret);
}

/*
 * __log_rewrite_commit_as_abort --
 *	A commit record (DB___txn_regop) whose flush failed while it is
 *	still in the buffer becomes an abort (the transaction manager
 *	rewrites it), so that a later write cannot make a commit durable
 *	that was reported as failed.  The record must lie wholly in the
 *	buffer.
 */
static int
__log_rewrite_commit_as_abort(ENV *env, const DB_LSN *lsnp)
{
	DB_CIPHER *db_cipher;
	DB_LOG *dblp;
	LOG *lp;
	HDR hdr;
	uint8_t *rec;
	size_t hsize, pos;
	uint32_t opcode_off;
	int ret;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	DB_DEBUG_ASSERT(env, LOG_REGION_HELD(dblp));
	db_cipher = env->crypto_handle;
	hsize = db_cipher != NULL ? HDR_CRYPTO_SZ : HDR_NORMAL_SZ;
	pos = lsnp->offset - lp->w_off;
	if (pos + hsize > lp->b_off)
		return (EINVAL);
	rec = dblp->buffer + pos;
	__log_hdr_decode(rec, hsize, &hdr);
	opcode_off = __txn_regop_opcode_off();
	if (hdr.len < hsize + opcode_off + sizeof(uint32_t) ||
	    pos + hdr.len > lp->b_off)
		return (EINVAL);
	/* Unencrypted, the type can be checked before anything changes. */
	if (db_cipher == NULL && __logrec_type(rec + hsize) != DB___txn_regop)
		return (EINVAL);
	ret = __txn_rewrite_commit_as_abort(env, rec);
	return (ret);
}

/*
 * __log_flush_commit --
 *	The flush or write a caller asked for with its record.  A commit
 *	record whose flush failed is never reported as durable: the error is
 *	returned, and when the record is still in the buffer it is first
 *	rewritten as an abort.
 */
static int
__log_flush_commit(ENV *env, const DB_LSN *lsnp, uint32_t flags)
{
	DB_LOG *dblp;
	LOG *lp;
	int ret;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	DB_DEBUG_ASSERT(env, LOG_REGION_HELD(dblp));

	if (flags & LOG_PUT_FLUSH)
		ret = __log_flush_locked(dblp, lsnp, 1);
	else {
		ret = 0;
		if (!lp->db_log_inmemory && lp->b_off != 0 &&
		    (ret = __log_file_write(dblp,
		    dblp->buffer, lp->b_off)) == 0)
			lp->b_off = 0;
	}
	if (ret == 0 || !(flags & LOG_PUT_COMMIT))
		return (ret);

	if (!lp->db_log_inmemory &&
	    lsnp->file == lp->lsn.file && lsnp->offset >= lp->w_off &&
	    __log_rewrite_commit_as_abort(env, lsnp) == 0)
		(void)__log_flush_locked(dblp, lsnp, 0);
	return (ret);
}

/*
 * __log_put_at_lsn --
 *	A replication client writes a record received from its master at
 *	exactly the current end of the log; no flush.
 */
int
__log_put_at_lsn(ENV *env, DB_LSN *lsnp, const DBT *record, uint32_t flags)
{
	DB_CIPHER *db_cipher;
	DB_LOG *dblp;
	LOG *lp;
	DBT t;
	HDR hdr;
	uint8_t *copy;
	uint32_t pad;
	int ret;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	db_cipher = env->crypto_handle;
	memset(&hdr, 0, sizeof(hdr));

	if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
		return (ret);
	pad = db_cipher == NULL ? 0 : db_cipher->adj_size(record->size);
	if ((ret = __os_calloc(env, 1, record->size + pad, &copy)) != 0)
		goto err;
	memcpy(copy, record->data, record->size);
	t = *record;
	t.data = copy;
	t.size = record->size + pad;
	if ((ret = __log_encrypt_record(env, &t, &hdr, record->size)) == 0) {
		__db_checksum_compute(&hdr, t.data, t.size,
		    db_cipher == NULL ? NULL : db_cipher->mac_key, NULL);
		DB_ASSERT(env, log_compare(lsnp, &lp->lsn) == 0);
		ret = __log_put_record(dblp, lsnp, &t,
		    lp->lsn.offset - lp->len, &hdr);
	}
	lp->ready_lsn = lp->lsn;
	if (flags & LOG_PUT_CHECKPOINT)
		lp->stat.ckp_bytes = lp->stat.ckp_mbytes = 0;
	++lp->stat.records;
	__os_free(env, copy);
err:	DB_TRET(MUTEX_UNLOCK(env, lp->region_mutex));
	return (ret);
}

/*
 * __log_current_lsn --
 *	The LSN of the last record written and, when asked, the bytes logged
 *	since the last checkpoint (buffered bytes included).
 */
int
__log_current_lsn(ENV *env, DB_LSN *lsnp, uint32_t *mbytesp,
    uint32_t *bytesp)
{
	LOG *lp;
	int ret;

	if (env->lg_handle == NULL) {
		lsnp->file = 1;
		lsnp->offset = 0;
		if (mbytesp != NULL)
			*mbytesp = *bytesp = 0;
		return (0);
	}
	lp = LOG_PRIMARY(env->lg_handle);
	if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
		return (ret);
	*lsnp = lp->lsn;
	if (lp->lsn.offset > lp->len)
		lsnp->offset -= lp->len;
	if (mbytesp != NULL) {
		*mbytesp = lp->stat.ckp_mbytes;
		*bytesp = (uint32_t)(lp->stat.ckp_bytes + lp->b_off);
	}
	return (MUTEX_UNLOCK(env, lp->region_mutex));
}

int
__log_name_of_lsn(ENV *env, const DB_LSN *lsn, char *namep, size_t len)
{
	DB_LOG *dblp;
	LOG *lp;
	char *name;
	int ret;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
		return (ret);
	ret = __log_name(dblp, lsn->file, &name, NULL, 0);
	DB_TRET(MUTEX_UNLOCK(env, lp->region_mutex));
	if (ret != 0)
		return (ret);
	if (len < strlen(name) + 1) {
		if (len > 0)
			*namep = '\0';
		__db_errx(env, "DB_ENV->log_file: name buffer is too short");
		ret = EINVAL;
	} else
		(void)strcpy(namep, name);
	__os_free(env, name);
	return (ret);
}

/* -------------------------------------------------------------------------
 * The public operations.
 */
int
__log_put_pp(DB_ENV *dbenv, DB_LSN *lsnp, const DBT *record, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbenv->env;
	DB_RET(__env_requires_config(env, env->lg_handle, "DB_ENV->log_put",
	    DB_INIT_LOG));
	if ((ret = __db_flags_check(env, "DB_ENV->log_put", flags,
	    LOG_PUT_PUBLIC_MASK)) != 0)
		return (ret);
	if ((flags & LOG_PUT_FLUSH) && (flags & LOG_PUT_NOSYNC_WRITE))
		return (__db_flags_error(env, "DB_ENV->log_put", 1));
	DB_RET(__env_enter(env, &ip));
	ret = __log_write_record(env, lsnp, record, flags);
	ENV_LEAVE(env, ip);
	return (ret);
}

int
__log_file_pp(DB_ENV *dbenv, const DB_LSN *lsn, char *namep, size_t len)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbenv->env;
	DB_RET(__env_requires_config(env, env->lg_handle, "DB_ENV->log_file",
	    DB_INIT_LOG));
	if (LOG_PRIMARY(env->lg_handle)->db_log_inmemory) {
		__db_errx(env, "DB_ENV->log_file is illegal with in-memory logs");
		return (EINVAL);
	}
	DB_RET(__env_enter(env, &ip));
	ret = __log_name_of_lsn(env, lsn, namep, len);
	ENV_LEAVE(env, ip);
	return (ret);
}
