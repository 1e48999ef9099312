/*
 * db/handle/db_stati.cpp --
 *	DB->stat and DB->stat_print: the handle-level checks, a cursor handed
 *	to the access method that gathers or prints the figures, and the
 *	printers of the handle itself and of its cursor queues that
 *	DB_STAT_PRINT_ALL adds.  The entry frame shared with the join cursor
 *	(panic check, the thread marked active, the replication gate) is
 *	here too.
 */
#include "kdb_int.h"
#include "db/cursor/db_cursor.h"
#include "dbreg/dbreg_int.h"

#include <time.h>

#define	DB_STAT_SEPARATOR "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-="

/* -------------------------------------------------------------------------
 * The entry frame.
 */
int
__db_handle_enter(ENV *env, DB_THREAD_INFO **ipp, int skip_gate, int *gatep)
{
	int ret;

	*gatep = 0;
	DB_RET(__env_enter(env, ipp));
	if (!skip_gate && __rep_is_replicated(env)) {
		if ((ret = __rep_api_enter_env(env, 0)) != 0) {
			ENV_LEAVE(env, *ipp);
			return (ret);
		}
		*gatep = 1;
	}
	return (0);
}

int
__db_handle_leave(ENV *env, DB_THREAD_INFO *ip, int gate, int ret)
{
	if (gate)
		DB_TRET(__rep_api_leave(env));
	ENV_LEAVE(env, ip);
	return (ret);
}

/* -------------------------------------------------------------------------
 * DB->stat.
 */
int
__db_stat_flags_check(DB *dbp, uint32_t flags)
{
	flags &= ~(uint32_t)(DB_READ_COMMITTED | DB_READ_UNCOMMITTED);
	return (__db_flags_check(dbp->env, "DB->stat", flags, DB_STAT_FAST));
}

int
__db_stat_dispatch(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, void *spp,
    uint32_t flags)
{
	DBC *dbc;
	ENV *env;
	int ret;

	env = dbp->env;
	DB_RET(__db_cursor_open(dbp, ip, txn, &dbc,
	    flags & (DB_READ_COMMITTED | DB_READ_UNCOMMITTED)));
	flags &= ~(uint32_t)(DB_READ_COMMITTED | DB_READ_UNCOMMITTED);
	switch (dbp->type) {
	case DB_BTREE:
	case DB_RECNO:
		ret = __bam_stat_collect(dbc, spp, flags);
		break;
	case DB_HASH:
		ret = __ham_stat_collect(dbc, spp, flags);
		break;
	case DB_QUEUE:
		ret = __qam_stat(dbc, spp, flags);
		break;
	case DB_UNKNOWN:
	default:
		ret = __db_type_unexpected(env, "DB->stat", dbp->type);
		break;
	}
	DB_TRET(__dbc_release(dbc));
	return (ret);
}

int
__db_stat_pp(DB *dbp, DB_TXN *txn, void *spp, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int gate, ret;

	env = dbp->env;
	if (!F_ISSET(dbp, DB_AM_OPEN_CALLED))
		return (__env_open_order_error(env, "DB->stat", 0));
	DB_RET(__db_stat_flags_check(dbp, flags));
	DB_RET(__db_handle_enter(env, &ip, txn != NULL, &gate));
	ret = __db_stat_dispatch(dbp, ip, txn, spp, flags);
	return (__db_handle_leave(env, ip, gate, ret));
}

/* -------------------------------------------------------------------------
 * DB->stat_print.
 */
static const FN __db_handle_fn[] = {
	{ DB_AM_CHKSUM,		"DB_AM_CHKSUM" },
	{ DB_AM_COMPENSATE,	"DB_AM_COMPENSATE" },
	{ DB_AM_COMPRESS,	"DB_AM_COMPRESS" },
	{ DB_AM_CREATED,	"DB_AM_CREATED" },
	{ DB_AM_CREATED_MSTR,	"DB_AM_CREATED_MSTR" },
	{ DB_AM_DBM_ERROR,	"DB_AM_DBM_ERROR" },
	{ DB_AM_DELIMITER,	"DB_AM_DELIMITER" },
	{ DB_AM_DISCARD,	"DB_AM_DISCARD" },
	{ DB_AM_DUP,		"DB_AM_DUP" },
	{ DB_AM_DUPSORT,	"DB_AM_DUPSORT" },
	{ DB_AM_ENCRYPT,	"DB_AM_ENCRYPT" },
	{ DB_AM_FIXEDLEN,	"DB_AM_FIXEDLEN" },
	{ DB_AM_INMEM,		"DB_AM_INMEM" },
	{ DB_AM_INORDER,	"DB_AM_INORDER" },
	{ DB_AM_IN_RENAME,	"DB_AM_IN_RENAME" },
	{ DB_AM_NOT_DURABLE,	"DB_AM_NOT_DURABLE" },
	{ DB_AM_OPEN_CALLED,	"DB_AM_OPEN_CALLED" },
	{ DB_AM_PAD,		"DB_AM_PAD" },
	{ DB_AM_PGDEF,		"DB_AM_PGDEF" },
	{ DB_AM_RDONLY,		"DB_AM_RDONLY" },
	{ DB_AM_READ_UNCOMMITTED, "DB_AM_READ_UNCOMMITTED" },
	{ DB_AM_RECNUM,		"DB_AM_RECNUM" },
	{ DB_AM_RECOVER,	"DB_AM_RECOVER" },
	{ DB_AM_RENUMBER,	"DB_AM_RENUMBER" },
	{ DB_AM_REVSPLITOFF,	"DB_AM_REVSPLITOFF" },
	{ DB_AM_SECONDARY,	"DB_AM_SECONDARY" },
	{ DB_AM_SNAPSHOT,	"DB_AM_SNAPSHOT" },
	{ DB_AM_SUBDB,		"DB_AM_SUBDB" },
	{ DB_AM_SWAP,		"DB_AM_SWAP" },
	{ DB_AM_TXN,		"DB_AM_TXN" },
	{ DB_AM_VERIFYING,	"DB_AM_VERIFYING" },
	{ 0,			NULL }
};

static const FN __db_cursor_fn[] = {
	{ DBC_ACTIVE,		"DBC_ACTIVE" },
	{ DBC_DONTLOCK,		"DBC_DONTLOCK" },
	{ DBC_MULTIPLE,		"DBC_MULTIPLE" },
	{ DBC_MULTIPLE_KEY,	"DBC_MULTIPLE_KEY" },
	{ DBC_OPD,		"DBC_OPD" },
	{ DBC_OWN_LID,		"DBC_OWN_LID" },
	{ DBC_READ_COMMITTED,	"DBC_READ_COMMITTED" },
	{ DBC_READ_UNCOMMITTED,	"DBC_READ_UNCOMMITTED" },
	{ DBC_RECOVER,		"DBC_RECOVER" },
	{ DBC_RMW,		"DBC_RMW" },
	{ DBC_TRANSIENT,	"DBC_TRANSIENT" },
	{ DBC_WAS_READ_COMMITTED, "DBC_WAS_READ_COMMITTED" },
	{ DBC_WRITECURSOR,	"DBC_WRITECURSOR" },
	{ DBC_WRITER,		"DBC_WRITER" },
	{ 0,			NULL }
};

/* "%sSet\t%s": a blank when the member is set, "!" when it is null. */
static void
__db_print_set(ENV *env, const void *p, const char *label)
{
	__db_msg(env, "%sSet\t%s", p == NULL ? "!" : " ", label);
}

static void
__db_print_hex(ENV *env, unsigned long v, const char *label)
{
	__db_msg(env, "%#lx\t%s", v, label);
}

static void
__db_print_ulong(ENV *env, unsigned long v, const char *label)
{
	__db_msg(env, "%lu\t%s", v, label);
}

#define	DB_FN_SET(fn)	((fn) == NULL ? NULL : (const void *)1)

static int
__db_print_handle(DB *dbp, uint32_t flags)
{
	ENV *env;
	time_t t;
	char tbuf[64];

	env = dbp->env;
	__db_msg(env, "%s", DB_STAT_SEPARATOR);
	__db_msg(env, "DB handle information:");
	__db_print_ulong(env, dbp->page_size, "Page size");
	__db_print_set(env, DB_FN_SET(dbp->append_recno), "Append recno");
	__db_print_set(env, DB_FN_SET(dbp->feedback), "Feedback");
	__db_print_set(env, DB_FN_SET(dbp->dup_compare), "Dup compare");
	__db_print_set(env, dbp->app_private, "App private");
	__db_print_set(env, dbp->dbenv, "DbEnv");
	__db_msg(env, "%s\t%s", __db_type_name(dbp->type), "Type");
	__mutex_print_one(env, "Thread mutex", dbp->thread_mutex, flags);
	__db_msg(env, "%s\t%s", dbp->fname == NULL ? "!Set" : dbp->fname,
	    "File");
	__db_msg(env, "%s\t%s", dbp->dname == NULL ? "!Set" : dbp->dname,
	    "Database");
	__db_print_hex(env, dbp->open_flags, "Open flags");
	__db_fileid_print(env, dbp->fileid, "\tFile ID");
	__db_print_ulong(env, dbp->curadj_id, "Cursor adjust ID");
	__db_print_ulong(env, dbp->meta_pgno, "Meta pgno");
	if (dbp->locker != NULL)
		__db_print_ulong(env, __lock_locker_id(dbp->locker),
		    "Locker ID");
	if (dbp->handle_locker != NULL)
		__db_print_ulong(env, __lock_locker_id(dbp->handle_locker),
		    "Handle lock");
	if (dbp->associate_locker != NULL)
		__db_print_ulong(env, __lock_locker_id(dbp->associate_locker),
		    "Associate lock");
	/* Handles are never remote: the id is always 0. */
	__db_print_ulong(env, 0, "RPC remote ID");
	t = (time_t)dbp->timestamp;
	__db_msg(env, "%.24s\tReplication handle timestamp",
	    dbp->timestamp == 0 ? "0" : __os_ctime(&t, tbuf));
	__db_print_set(env, DB_FN_SET(dbp->secondary_callback),
	    "Secondary callback");
	__db_print_set(env, dbp->primary, "Primary handle");
	/* No C++ object wraps a handle of the C interface. */
	__db_print_set(env, NULL, "api internal");
	__db_print_set(env, dbp->bt_internal, "Btree/Recno internal");
	__db_print_set(env, dbp->h_internal, "Hash internal");
	__db_print_set(env, dbp->q_internal, "Queue internal");
	__db_print_flags(env, NULL, dbp->flags, __db_handle_fn, NULL,
	    "\tFlags");
	if (dbp->log_filename == NULL)
		__db_print_set(env, NULL, "File naming information");
	else
		__dbreg_print_fname(env, dbp->log_filename);
	return (0);
}

/*
 * __db_print_cursor --
 *	One cursor.  A join cursor's internal part is the join's own record,
 *	not an access method's state, so its position lines print zeroes.
 */
static int
__db_print_cursor(DBC *dbc, int is_join)
{
	DBC_AM_STATE *cp;
	ENV *env;

	env = dbc->env;
	cp = is_join ? NULL : dbc->internal;
	__db_print_hex(env, (unsigned long)(uintptr_t)dbc, "DBC");
	__db_print_hex(env, (unsigned long)(uintptr_t)dbc->dbp,
	    "Associated dbp");
	__db_print_hex(env, (unsigned long)(uintptr_t)dbc->txn,
	    "Associated txn");
	__db_print_hex(env, (unsigned long)(uintptr_t)dbc->internal,
	    "Internal");
	__db_print_hex(env, dbc->default_locker == NULL ? 0 :
	    (unsigned long)__lock_locker_id(dbc->default_locker),
	    "Default locker ID");
	__db_print_hex(env, (unsigned long)(uintptr_t)dbc->locker, "Locker");
	__db_msg(env, "%s\t%s", __db_type_name(dbc->dbtype), "Type");
	__db_print_hex(env, (unsigned long)(uintptr_t)(cp == NULL ? NULL :
	    cp->opd), "Off-page duplicate cursor");
	__db_print_hex(env, (unsigned long)(uintptr_t)(cp == NULL ? NULL :
	    cp->page), "Referenced page");
	__db_print_ulong(env, cp == NULL ? 0 : cp->root, "Root");
	__db_print_ulong(env, cp == NULL ? 0 : cp->pgno, "Page number");
	__db_print_ulong(env, cp == NULL ? 0 : cp->indx, "Page index");
	__db_msg(env, "%s\t%s",
	    __db_lock_mode_name(cp == NULL ? 0 : (int)cp->lock_mode),
	    "Lock mode");
	__db_print_flags(env, NULL, dbc->flags, __db_cursor_fn, NULL,
	    "\tFlags");

	DB_ASSERT(env, dbc->dbp->type != DB_UNKNOWN);
	switch (dbc->dbtype) {
	case DB_BTREE:
	case DB_RECNO:
		if (cp != NULL)
			__bam_cursor_report(dbc);
		break;
	case DB_HASH:
		if (cp != NULL)
			__ham_dump_cursor(dbc);
		break;
	case DB_QUEUE:
	case DB_UNKNOWN:
	default:
		break;
	}
	return (0);
}

static int
__db_print_cursor_queue(ENV *env, const char *label, DBC_QUEUE *q,
    int is_join)
{
	DBC *dbc;
	int ret;

	ret = 0;
	__db_msg(env, "%s", label);
	for (dbc = q->tqh_first; dbc != NULL; dbc = dbc->links.tqe_next)
		DB_TRET(__db_print_cursor(dbc, is_join));
	return (ret);
}

static int
__db_print_cursor_queues(DB *dbp)
{
	ENV *env;
	int ret;

	env = dbp->env;
	ret = 0;
	__db_msg(env, "%s", DB_STAT_SEPARATOR);
	__db_msg(env, "DB handle cursors:");
	if (dbp->thread_mutex != MUTEX_INVALID &&
	    MUTEX_LOCK(env, dbp->thread_mutex) != 0)
		return (DB_RUNRECOVERY);
	DB_TRET(__db_print_cursor_queue(env, "Active queue:",
	    &dbp->active_queue, 0));
	DB_TRET(__db_print_cursor_queue(env, "Join queue:",
	    &dbp->join_queue, 1));
	DB_TRET(__db_print_cursor_queue(env, "Free queue:",
	    &dbp->free_queue, 0));
	if (dbp->thread_mutex != MUTEX_INVALID &&
	    MUTEX_UNLOCK(env, dbp->thread_mutex) != 0)
		return (DB_RUNRECOVERY);
	return (ret);
}

static int
__db_am_stat_print(DB *dbp, DB_THREAD_INFO *ip, uint32_t flags)
{
	DBC *dbc;
	ENV *env;
	int ret;

	env = dbp->env;
	DB_RET(__db_cursor_open(dbp, ip, NULL, &dbc, 0));
	switch (dbp->type) {
	case DB_BTREE:
	case DB_RECNO:
		ret = __bam_stat_report(dbc, flags);
		break;
	case DB_HASH:
		ret = __ham_stat_report(dbc, flags);
		break;
	case DB_QUEUE:
		ret = __qam_stat_print(dbc, flags);
		break;
	case DB_UNKNOWN:
	default:
		ret = __db_type_unexpected(env, "DB->stat_print", dbp->type);
		break;
	}
	DB_TRET(__dbc_release(dbc));
	return (ret);
}

int
__db_print_stats(DB *dbp, DB_THREAD_INFO *ip, uint32_t flags)
{
	ENV *env;
	time_t now;
	char tbuf[64];

	env = dbp->env;
	(void)time(&now);
	__db_msg(env, "%.24s\tLocal time", __os_ctime(&now, tbuf));
	if (flags & DB_STAT_PRINT_ALL) {
		DB_RET(__db_print_handle(dbp, flags));
		DB_RET(__db_print_cursor_queues(dbp));
	}
	return (__db_am_stat_print(dbp, ip, flags));
}

int
__db_stat_print_pp(DB *dbp, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int gate, ret;

	env = dbp->env;
	if (!F_ISSET(dbp, DB_AM_OPEN_CALLED))
		return (__env_open_order_error(env, "DB->stat_print", 0));
	DB_RET(__db_flags_check(env, "DB->stat_print", flags,
	    DB_STAT_FAST | DB_STAT_PRINT_ALL));
	DB_RET(__db_handle_enter(env, &ip, 0, &gate));
	ret = __db_print_stats(dbp, ip, flags);
	return (__db_handle_leave(env, ip, gate, ret));
}

/* -------------------------------------------------------------------------
 * Lines shared by the access methods' statistics reports.
 */

/*
 * __db_stat_print_head --
 *	The lines a report opens with: under DB_STAT_PRINT_ALL the separator
 *	and "Default <title> database information:", then the magic and
 *	version numbers labelled with the method's name and, when asked,
 *	the file's byte order.
 */
void
__db_stat_print_head(DB *dbp, uint32_t flags, const char *title,
    const char *name, uint32_t magic, uint32_t version, int byte_order)
{
	ENV *env;
	int lorder;

	env = dbp->env;
	if (flags & DB_STAT_PRINT_ALL) {
		__db_msg(env, "%s", DB_STAT_SEPARATOR);
		__db_msg(env, "Default %s database information:", title);
	}
	__db_msg(env, "%lx\t%s magic number", (unsigned long)magic, name);
	__db_msg(env, "%lu\t%s version number", (unsigned long)version, name);
	if (!byte_order)
		return;
	lorder = 0;
	(void)dbp->get_lorder(dbp, &lorder);
	__db_msg(env, "%s\tByte order", lorder == 1234 ? "Little-endian" :
	    lorder == 4321 ? "Big-endian" : "Unrecognized byte order");
}

/*
 * __db_stat_print_pages --
 *	For each kind of page, the count and then the bytes free on those
 *	pages with their fill: 100 - free x 100 / (pages x page size),
 *	truncated, 0 without pages.  low32 prints the low 32 bits of the
 *	free bytes (the fill still counts them all).
 */
void
__db_stat_print_pages(ENV *env, const DB_STAT_PAGES *list, size_t n,
    uint32_t pgsize, int low32)
{
	const DB_STAT_PAGES *p;
	int pct;

	for (p = list; p < list + n; ++p) {
		pct = p->pages == 0 ? 0 : (int)(100.0 - (double)p->free *
		    100.0 / ((double)p->pages * (double)pgsize));
		__db_dl(env, p->pages_label, (unsigned long)p->pages);
		__db_dl_with_percent(env, p->free_label, low32 ?
		    (unsigned long)(uint32_t)p->free : (unsigned long)p->free,
		    pct, "ff");
	}
}
