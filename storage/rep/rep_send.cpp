/*
 * rep/rep_send.cpp --
 *	Sending replication messages through the application's transport:
 *	the control header in the form the group's message version reads,
 *	the transport flags, the per-request byte budget (throttle), the bulk
 *	buffers that carry several log records or pages in one message, the
 *	vote message, and the log writer's hook that sends each record a
 *	master writes.
 *
 *	No mutex is held across a call of the send function.  A bulk buffer
 *	is guarded by bookkeeping_mtx; send_bulk marks it BULK_IN_TRANSIT and
 *	drops the mutex while it sends, so a concurrent __rep_bulk_msg on the
 *	same buffer returns DB_BULK_OVERFLOW and its caller sends its record
 *	alone.  Statistics here are counted without a mutex.
 */
#include "kdb_int.h"
#include "rep/rep_int.h"
#include "log/log_int.h"

#define	REP_GIGABYTE	1073741824U

int
__rep_send_message(ENV *env, int eid, uint32_t rtype, const DB_LSN *lsnp,
    const DBT *dbt, uint32_t ctlflags, uint32_t repflags)
{
	DB_REP *db_rep;
	REP *rep;
	DBT cdbt, scrap;
	__rep_control_args cntrl;
	db_timespec now;
	uint8_t buf[REP_V4_CONTROL_SIZE];
	size_t len;
	uint32_t myflags, version;
	int ret;

	db_rep = env->rep_handle;
	rep = db_rep->region;
	if (db_rep->send == NULL)
		return (0);
	memset(&cntrl, 0, sizeof(cntrl));
	if (lsnp != NULL)
		cntrl.lsn = *lsnp;

	version = rep->version;
	if (version > DB_REPVERSION) {
		__db_errx(env, "rep_send_message: Unknown rep version %lu, my version %lu",
		    (unsigned long)version, (unsigned long)DB_REPVERSION);
		return (__env_panic(env, EINVAL));
	}
	cntrl.rectype = rtype;
	if (version < DB_REPVERSION) {
		cntrl.rectype = __rep_type_to_old(version, rtype);
		if (__rep_verbose_on(env, DB_VERB_REP_MSGS))
			__rep_verbose_msg(env,
			    "rep_send_msg: rtype %lu to version %lu record %lu.",
			    (unsigned long)rtype, (unsigned long)version,
			    (unsigned long)cntrl.rectype);
		if (cntrl.rectype == REP_INVALID)
			return (0);
	}
	cntrl.ctlflags = ctlflags;
	cntrl.rep_version = version;
	cntrl.log_version = env->lg_handle == NULL ? DB_LOGVERSION :
	    LOG_PRIMARY(env->lg_handle)->persist.version;
	cntrl.gen = rep->gen;

	if (dbt == NULL) {
		memset(&scrap, 0, sizeof(scrap));
		dbt = &scrap;
	}
	myflags = repflags;
	if (FLD_ISSET(ctlflags, REPCTL_PERM))
		myflags |= DB_REP_PERMANENT;
	else if (rtype != REP_LOG || FLD_ISSET(ctlflags, REPCTL_RESEND))
		myflags |= DB_REP_NOBUFFER;
	if (F_ISSET(rep, REP_F_GROUP_ESTD))
		cntrl.ctlflags |= REPCTL_GROUP_ESTD;
	if (version != DB_REPVERSION)
		myflags &= ~(uint32_t)DB_REP_ANYWHERE;
	if (F_ISSET(rep, REP_F_MASTER) &&
	    FLD_ISSET(rep->config_flags, DB_REP_CONF_LEASE) &&
	    FLD_ISSET(ctlflags, REPCTL_PERM)) {
		cntrl.ctlflags |= REPCTL_LEASE;
		__os_gettime(env, &now, 1);
		cntrl.msg_sec = (uint32_t)now.tv_sec;
		cntrl.msg_nsec = (uint32_t)now.tv_nsec;
	}
	__rep_message_print(env, eid, &cntrl, "rep_send_message", myflags);

	DB_RET(__rep_control_write(env, &cntrl, buf, sizeof(buf), &len));
	memset(&cdbt, 0, sizeof(cdbt));
	cdbt.data = buf;
	cdbt.size = (uint32_t)len;
	ret = db_rep->send(env->dbenv, &cdbt, dbt, &cntrl.lsn, eid, myflags);
	if (ret != 0) {
		if (__rep_verbose_on(env, DB_VERB_REP_MSGS))
			__rep_verbose_msg(env,
			    "rep_send_function returned: %d", ret);
		rep->stat.send_failures++;
	} else
		rep->stat.msgs_sent++;
	return (ret);
}

int
__rep_throttle_send(ENV *env, int eid, REP_THROTTLE_STATE *repth,
    uint32_t mode, uint32_t ctlflags)
{
	REP *rep;
	uint64_t bytes, cost;
	uint32_t typemore;
	int check;

	rep = env->rep_handle->region;
	check = repth->gbytes != 0 || repth->bytes != 0;
	if (!check && (mode & REP_THROTTLE_ONLY))
		return (0);
	if (repth->type == REP_LOG || repth->type == REP_LOG_MORE)
		typemore = REP_LOG_MORE;
	else
		typemore = REP_PAGE_MORE;
	cost = (uint64_t)(repth->data_dbt == NULL ? 0 :
	    repth->data_dbt->size) + __REP_CONTROL_SIZE;
	if (check && repth->type != typemore) {
		/* The budget in bytes, gigabytes moved in as needed. */
		bytes = repth->bytes;
		while (bytes <= cost && repth->gbytes > 0) {
			repth->gbytes--;
			bytes += REP_GIGABYTE;
		}
		if (bytes <= cost) {
			rep->stat.throttled++;
			repth->type = typemore;
		} else
			bytes -= cost;
		/* What does not fit in bytes goes back to gigabytes. */
		while (bytes > UINT32_MAX) {
			repth->gbytes++;
			bytes -= REP_GIGABYTE;
		}
		repth->bytes = (uint32_t)bytes;
	}
	if (repth->type == typemore || !(mode & REP_THROTTLE_ONLY))
		if (__rep_send_message(env, eid, repth->type, &repth->lsn,
		    repth->data_dbt, ctlflags | REPCTL_RESEND, 0) != 0)
			return (DB_REP_UNAVAIL);
	return (0);
}

int
__rep_bulk_setup(ENV *env, REP_BULK_BUFFER *bulk, int eid, size_t *offp,
    uint32_t *flagsp, uint32_t type)
{
	memset(bulk, 0, sizeof(*bulk));
	*offp = 0;
	*flagsp = 0;
	bulk->len = REP_BULK_BUFSIZE;
	DB_RET(__os_malloc(env, bulk->len, &bulk->addr));
	bulk->offp = offp;
	bulk->type = type;
	bulk->eid = eid;
	bulk->flagsp = flagsp;
	return (0);
}

/* Caller holds bookkeeping_mtx; it is dropped around the send. */
int
__rep_send_bulk(ENV *env, REP_BULK_BUFFER *bulk, uint32_t ctlflags)
{
	DBT dbt;
	REP *rep;
	int ret;

	rep = env->rep_handle->region;
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, rep->bookkeeping_mtx));
	if (*bulk->offp == 0)
		return (0);
	*bulk->flagsp |= BULK_IN_TRANSIT;
	memset(&dbt, 0, sizeof(dbt));
	dbt.data = bulk->addr;
	dbt.size = (uint32_t)*bulk->offp;
	DB_RET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	if (__rep_verbose_on(env, DB_VERB_REP_MSGS))
		__rep_verbose_msg(env, "send_bulk: Send %d (0x%x) bulk buffer bytes",
		    (int)dbt.size, (unsigned)dbt.size);
	rep->stat.bulk_sends++;
	ret = __rep_send_message(env, bulk->eid, bulk->type, &bulk->lsn,
	    &dbt, ctlflags, 0) == 0 ? 0 : DB_REP_UNAVAIL;
	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	*bulk->offp = 0;
	*bulk->flagsp &= ~(uint32_t)BULK_IN_TRANSIT;
	return (ret);
}

int
__rep_bulk_msg(ENV *env, REP_BULK_BUFFER *bulk, REP_THROTTLE_STATE *repth,
    const DB_LSN *lsnp, const DBT *dbt, uint32_t ctlflags)
{
	REP *rep;
	__rep_bulk_args b;
	uint8_t *p;
	size_t len;
	uint32_t recsize, typemore;
	int ret;

	rep = env->rep_handle->region;
	recsize = dbt->size + REP_BULK_RECORD_OVERHEAD;
	ret = 0;
	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	if (*bulk->flagsp & BULK_IN_TRANSIT) {
		ret = DB_BULK_OVERFLOW;
		goto err;
	}
	if (dbt->size > UINT32_MAX - REP_BULK_RECORD_OVERHEAD ||
	    recsize > bulk->len) {
		if (__rep_verbose_on(env, DB_VERB_REP_MSGS))
			__rep_verbose_msg(env,
		    "bulk_msg: Record %d (0x%x) larger than entire buffer 0x%x",
			    (int)recsize, (unsigned)recsize,
			    (unsigned)bulk->len);
		rep->stat.bulk_oversize++;
		(void)__rep_send_bulk(env, bulk, 0);
		ret = DB_BULK_OVERFLOW;
		goto err;
	}
	while (*bulk->offp + recsize > bulk->len) {
		if (__rep_verbose_on(env, DB_VERB_REP_MSGS))
			__rep_verbose_msg(env,
		    "bulk_msg: Record %lu (%#lx) doesn't fit.  Send %lu (%#lx) now.",
			    (unsigned long)recsize, (unsigned long)recsize,
			    (unsigned long)bulk->len, (unsigned long)bulk->len);
		rep->stat.bulk_full_sends++;
		if ((ret = __rep_send_bulk(env, bulk, 0)) != 0)
			goto err;
	}
	if (repth != NULL) {
		if ((ret = __rep_throttle_send(env, bulk->eid, repth,
		    REP_THROTTLE_ONLY, ctlflags)) != 0)
			goto err;
		typemore = bulk->type == REP_BULK_LOG ?
		    REP_LOG_MORE : REP_PAGE_MORE;
		if (repth->type == typemore) {
			if (__rep_verbose_on(env, DB_VERB_REP_MSGS))
				__rep_verbose_msg(env,
				    "bulk_msg: Record %lu (0x%lx) hit throttle limit.",
				    (unsigned long)recsize,
				    (unsigned long)recsize);
			goto err;
		}
	}
	p = bulk->addr + *bulk->offp;
	if (*bulk->offp == 0)
		bulk->lsn = *lsnp;
	if (rep->version >= DB_REPVERSION) {
		b.len = dbt->size;
		b.lsn = *lsnp;
		b.bulkdata = *dbt;
		if ((ret = __rep_bulk_encode(env, &b, p,
		    bulk->len - *bulk->offp, &len)) != 0)
			goto err;
	} else {
		memcpy(p, &dbt->size, sizeof(uint32_t));
		memcpy(p + sizeof(uint32_t), lsnp, sizeof(DB_LSN));
		if (dbt->size != 0)
			memcpy(p + sizeof(uint32_t) + sizeof(DB_LSN),
			    dbt->data, dbt->size);
		len = sizeof(uint32_t) + sizeof(DB_LSN) + dbt->size;
	}
	*bulk->offp += len;
	rep->stat.bulk_records++;
	if (FLD_ISSET(ctlflags, REPCTL_PERM)) {
		if (__rep_verbose_on(env, DB_VERB_REP_MSGS))
			__rep_verbose_msg(env,
			    "bulk_msg: Send buffer after copy due to PERM");
		ret = __rep_send_bulk(env, bulk, ctlflags);
	}
err:	DB_TRET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	return (ret);
}

int
__rep_bulk_release(ENV *env, REP_BULK_BUFFER *bulk, uint32_t ctlflags)
{
	REP *rep;
	int ret;

	rep = env->rep_handle->region;
	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	ret = __rep_send_bulk(env, bulk, ctlflags);
	DB_TRET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	__os_free(env, bulk->addr);
	bulk->addr = NULL;
	return (ret);
}

void
__rep_vote_send(ENV *env, const DB_LSN *lsnp, uint32_t nsites,
    uint32_t nvotes, uint32_t priority, uint32_t tiebreaker, uint32_t egen,
    int eid, uint32_t vtype, uint32_t ctlflags)
{
	REP *rep;
	DBT dbt;
	__rep_vote_info_args vi;
	uint8_t buf[__REP_VOTE_INFO_SIZE];
	size_t len;

	rep = env->rep_handle->region;
	vi.egen = egen;
	vi.nsites = nsites;
	vi.nvotes = nvotes;
	vi.priority = priority;
	vi.tiebreaker = tiebreaker;
	if (rep->version >= DB_REPVERSION) {
		if (__rep_vote_info_encode(env, &vi, buf, sizeof(buf),
		    &len) != 0)
			return;
	} else {
		memcpy(buf, &vi, sizeof(vi));
		len = sizeof(vi);
	}
	memset(&dbt, 0, sizeof(dbt));
	dbt.data = buf;
	dbt.size = (uint32_t)len;
	(void)__rep_send_message(env, eid, vtype, lsnp, &dbt, ctlflags, 0);
}

/*
 * __rep_log_bulk_alloc --
 *	The master's log bulk buffer, made in the log region the first time
 *	bulk transfer is used; without it records go one by one.
 */
static int
__rep_log_bulk_alloc(ENV *env)
{
	DB_LOG *dblp;
	LOG *lp;
	REP *rep;
	void *addr;
	int ret;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	rep = env->rep_handle->region;
	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	ret = 0;
	if (lp->bulk_buf == 0) {
		if ((ret = MUTEX_LOCK(env, lp->region_mutex)) == 0) {
			ret = __env_region_alloc(&dblp->reginfo,
			    REP_BULK_BUFSIZE, &addr);
			DB_TRET(MUTEX_UNLOCK(env, lp->region_mutex));
		}
		if (ret == 0) {
			lp->bulk_buf = R_OFFSET(&dblp->reginfo, addr);
			lp->bulk_off = 0;
			lp->bulk_len = REP_BULK_BUFSIZE;
			lp->bulk_flags = 0;
		}
	}
	DB_TRET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	return (ret);
}

/* Send what the master's log bulk buffer holds, if anything. */
int
__rep_log_bulk_flush(ENV *env)
{
	LOG *lp;
	REP *rep;
	REP_BULK_BUFFER bulk;
	int ret;

	lp = LOG_PRIMARY(env->lg_handle);
	rep = env->rep_handle->region;
	if (lp->bulk_buf == 0)
		return (0);
	memset(&bulk, 0, sizeof(bulk));
	bulk.addr = (uint8_t *)R_ADDR(&env->lg_handle->reginfo, lp->bulk_buf);
	bulk.offp = &lp->bulk_off;
	bulk.len = lp->bulk_len;
	bulk.type = REP_BULK_LOG;
	bulk.eid = DB_EID_BROADCAST;
	bulk.flagsp = &lp->bulk_flags;
	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	ret = __rep_send_bulk(env, &bulk, 0);
	DB_TRET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	return (ret);
}

/*
 * __rep_log_record_sent --
 *	The log writer's hook, called on a master after a record is written
 *	(with no log mutex held): announce a new log file when the record
 *	began one, then send the record to every site, through the log
 *	region's bulk buffer when bulk transfer is on.  A commit or a
 *	checkpoint (commit, flush or checkpoint put flags) is sent as permanent.  The
 *	send's result does not fail the write: the record is durable here
 *	and clients that missed it ask for it again.
 */
int
__rep_log_record_sent(ENV *env, const DB_LSN *lsnp, const DBT *rec,
    uint32_t put_flags, const DB_LSN *newfile_lsnp)
{
	DB_REP *db_rep;
	LOG *lp;
	REP *rep;
	REP_BULK_BUFFER bulk;
	DBT nf;
	__rep_newfile_args nfa;
	uint8_t nbuf[__REP_NEWFILE_SIZE];
	size_t len;
	uint32_t ctlflags;
	int ret;

	db_rep = env->rep_handle;
	if (db_rep == NULL || (rep = db_rep->region) == NULL ||
	    !F_ISSET(rep, REP_F_MASTER))
		return (0);
	/*
	 * A process of a master's environment that has no transport, where
	 * another process started the replication manager, joins it and
	 * sends through it.
	 */
	if (db_rep->send == NULL && F_ISSET(rep, REP_F_APP_REPMGR))
		(void)__repmgr_auto_join_check(env);
	if (db_rep->send == NULL)
		return (0);
	lp = LOG_PRIMARY(env->lg_handle);
	memset(&bulk, 0, sizeof(bulk));
	if (lp->bulk_buf != 0) {
		bulk.addr = (uint8_t *)R_ADDR(&env->lg_handle->reginfo,
		    lp->bulk_buf);
		bulk.offp = &lp->bulk_off;
		bulk.len = lp->bulk_len;
		bulk.type = REP_BULK_LOG;
		bulk.eid = DB_EID_BROADCAST;
		bulk.flagsp = &lp->bulk_flags;
	}
	if (newfile_lsnp != NULL && newfile_lsnp->file != 0) {
		/* The old file's buffered records go first. */
		if (lp->bulk_buf != 0 &&
		    MUTEX_LOCK(env, rep->bookkeeping_mtx) == 0) {
			(void)__rep_send_bulk(env, &bulk, 0);
			(void)MUTEX_UNLOCK(env, rep->bookkeeping_mtx);
		}
		nfa.version = lp->persist.version;
		memset(&nf, 0, sizeof(nf));
		if (rep->version >= DB_REPVERSION) {
			if (__rep_newfile_encode(env, &nfa, nbuf, sizeof(nbuf),
			    &len) == 0) {
				nf.data = nbuf;
				nf.size = (uint32_t)len;
			}
		} else {
			memcpy(nbuf, &nfa.version, sizeof(uint32_t));
			nf.data = nbuf;
			nf.size = sizeof(uint32_t);
		}
		(void)__rep_send_message(env, DB_EID_BROADCAST, REP_NEWFILE,
		    newfile_lsnp, &nf, 0, 0);
	}
	ctlflags = (put_flags & (LOG_PUT_FLUSH | LOG_PUT_CHECKPOINT |
	    LOG_PUT_COMMIT)) ?
	    REPCTL_PERM : 0;
	if (FLD_ISSET(rep->config_flags, DB_REP_CONF_BULK) &&
	    lp->bulk_buf == 0)
		(void)__rep_log_bulk_alloc(env);
	if (FLD_ISSET(rep->config_flags, DB_REP_CONF_BULK) &&
	    lp->bulk_buf != 0) {
		if (bulk.addr == NULL) {
			bulk.addr = (uint8_t *)R_ADDR(
			    &env->lg_handle->reginfo, lp->bulk_buf);
			bulk.offp = &lp->bulk_off;
			bulk.len = lp->bulk_len;
			bulk.type = REP_BULK_LOG;
			bulk.eid = DB_EID_BROADCAST;
			bulk.flagsp = &lp->bulk_flags;
		}
		ret = __rep_bulk_msg(env, &bulk, NULL, lsnp, rec, ctlflags);
		if (ret != DB_BULK_OVERFLOW)
			return (0);
	}
	(void)__rep_send_message(env, DB_EID_BROADCAST, REP_LOG, lsnp, rec,
	    ctlflags, 0);
	return (0);
}
