/*
 * capi_program.c --
 *	A C application of the storage engine: strict C11 that includes only
 *	the public header and links only the shared library.  It goes through
 *	locks and a detected deadlock, the log, a buffer-pool file,
 *	transactions and their statistics, and recovery after a process is
 *	killed, reading every statistics structure field by field.
 *
 *	Usage: capi_program <case>; each case runs in a new temporary home,
 *	which is removed afterwards.  The exit status is 0 when every check
 *	of the case held; a failed check prints its line, its values and the
 *	environment's last error message.
 */
#define	_POSIX_C_SOURCE	200809L

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <threads.h>
#include <time.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kestrel48d.h"

/* The environment's last error message, for failure reports. */
static char last_error[1024];

static void
note_error(const DB_ENV *dbenv, const char *prefix, const char *msg)
{
	(void)dbenv;
	(void)prefix;
	(void)snprintf(last_error, sizeof(last_error), "%s", msg);
}

static int
failed(int line, const char *fmt, ...)
{
	va_list ap;

	fprintf(stderr, "capi_program.c:%d: ", line);
	va_start(ap, fmt);
	vfprintf(stderr, fmt, ap);
	va_end(ap);
	fprintf(stderr, "\n\tlast error: %s\n", last_error);
	return (1);
}

/* Each check ends its case with a report when it does not hold. */
#define	CHECK(c) do {							\
	if (!(c))							\
		return (failed(__LINE__, "%s", #c));			\
} while (0)

#define	CHECK_OK(e) do {						\
	int ret_ = (e);							\
	if (ret_ != 0)							\
		return (failed(__LINE__, "%s: %d (%s)", #e, ret_,	\
		    db_strerror(ret_)));				\
} while (0)

#define	CHECK_EQ(a, b) do {						\
	unsigned long long a_ = (unsigned long long)(a);		\
	unsigned long long b_ = (unsigned long long)(b);		\
	if (a_ != b_)							\
		return (failed(__LINE__, "%s == %s: %llu != %llu",	\
		    #a, #b, a_, b_));					\
} while (0)

#define	CHECK_LSN(a, f, o) do {						\
	CHECK_EQ((a).file, f);						\
	CHECK_EQ((a).offset, o);					\
} while (0)

/* Run a call that must succeed; its own checks have reported. */
#define	CALL(e) do {							\
	if ((e) != 0)							\
		return (1);						\
} while (0)

static const uint32_t TXN_ENV = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN;

static int
env_open(const char *home, uint32_t flags, DB_ENV **dbenvp)
{
	DB_ENV *dbenv;

	CHECK_OK(db_env_create(&dbenv, 0));
	dbenv->set_errcall(dbenv, note_error);
	/* A detector runs whenever a lock request has to wait. */
	CHECK_OK(dbenv->set_lk_detect(dbenv, DB_LOCK_DEFAULT));
	CHECK_OK(dbenv->open(dbenv, home, flags, 0));
	*dbenvp = dbenv;
	return (0);
}

static void
dbt_text(DBT *dbt, const char *text)
{
	memset(dbt, 0, sizeof(*dbt));
	dbt->data = (void *)text;
	dbt->size = (uint32_t)strlen(text);
}

/* Whether text occurs in the size bytes at data. */
static int
has_text(const void *data, uint32_t size, const char *text)
{
	size_t n = strlen(text);
	const char *p = data;
	uint32_t i;

	for (i = 0; i + n <= size; ++i)
		if (memcmp(p + i, text, n) == 0)
			return (1);
	return (0);
}

/* -------------------------------------------------------------------------
 * Locks, a lock vector and a deadlock that the detector resolves.
 */

struct waiter {
	DB_ENV	*dbenv;
	uint32_t locker;
	DBT	*obj;
	int	 ret;
};

static int
put_all(DB_ENV *dbenv, uint32_t locker)
{
	DB_LOCKREQ req;

	memset(&req, 0, sizeof(req));
	req.op = DB_LOCK_OP_PUT_ALL;
	return (dbenv->lock_vec(dbenv, locker, 0, &req, 1, NULL));
}

/* Wait for a write lock; a deadlock victim gives up everything it holds. */
static int
wait_for_lock(void *arg)
{
	struct waiter *w = arg;
	DB_LOCK lock;

	w->ret = w->dbenv->lock_get(w->dbenv, w->locker, 0, w->obj,
	    DB_LOCK_WRITE, &lock);
	if (w->ret == DB_LOCK_DEADLOCK)
		(void)put_all(w->dbenv, w->locker);
	return (0);
}

static int
check_lock_limits(const DB_LOCK_STAT *st)
{
	CHECK_EQ(st->max_locks, 1000);
	CHECK_EQ(st->max_lockers, 1000);
	CHECK_EQ(st->max_objects, 1000);
	CHECK(st->partitions >= 1);
	CHECK_EQ(st->modes, 9);
	CHECK_EQ(st->lock_timeout, 0);
	CHECK_EQ(st->txn_timeout, 0);
	CHECK(st->region_size > 0);
	return (0);
}

static int
case_locks(const char *home)
{
	DB_ENV *dbenv;
	DB_LOCK held[2], lock;
	DB_LOCKREQ reqs[2];
	DB_LOCK_STAT *st;
	DBT obj[2], other;
	struct waiter w;
	thrd_t thread;
	uint32_t a, b;
	int ret;

	CALL(env_open(home, DB_CREATE | DB_INIT_LOCK | DB_THREAD, &dbenv));
	CHECK_OK(dbenv->lock_id(dbenv, &a));
	CHECK_OK(dbenv->lock_id(dbenv, &b));
	CHECK_EQ(b, a + 1);
	dbt_text(&obj[0], "object-x");
	dbt_text(&obj[1], "object-y");
	dbt_text(&other, "object-z");

	/* a holds x, b holds y (through a vector of two requests). */
	CHECK_OK(dbenv->lock_get(dbenv, a, 0, &obj[0], DB_LOCK_WRITE,
	    &held[0]));
	CHECK_EQ(held[0].mode, DB_LOCK_WRITE);
	memset(reqs, 0, sizeof(reqs));
	reqs[0].op = reqs[1].op = DB_LOCK_OP_GET;
	reqs[0].mode = DB_LOCK_WRITE;
	reqs[0].obj = &obj[1];
	reqs[1].mode = DB_LOCK_READ;
	reqs[1].obj = &other;
	CHECK_OK(dbenv->lock_vec(dbenv, b, 0, reqs, 2, NULL));
	CHECK_EQ(reqs[0].lock.mode, DB_LOCK_WRITE);
	CHECK(LOCK_ISSET(reqs[0].lock));

	/* A conflicting request that may not wait is refused at once. */
	CHECK_EQ(dbenv->lock_get(dbenv, a, DB_LOCK_NOWAIT, &obj[1],
	    DB_LOCK_READ, &lock), DB_LOCK_NOTGRANTED);
	/* A read lock shared with b's read lock is granted; a puts it. */
	CHECK_OK(dbenv->lock_get(dbenv, a, 0, &other, DB_LOCK_READ, &lock));
	CHECK_OK(dbenv->lock_put(dbenv, &lock));

	/*
	 * a waits for y in a thread while b asks for x: a cycle.  The
	 * detector aborts one request; its locker gives up its locks, so the
	 * other request is granted.
	 */
	w.dbenv = dbenv;
	w.locker = a;
	w.obj = &obj[1];
	w.ret = -1;
	CHECK_EQ(thrd_create(&thread, wait_for_lock, &w), thrd_success);
	ret = dbenv->lock_get(dbenv, b, 0, &obj[0], DB_LOCK_WRITE, &lock);
	if (ret == DB_LOCK_DEADLOCK)
		CHECK_OK(put_all(dbenv, b));
	CHECK_EQ(thrd_join(thread, NULL), thrd_success);
	CHECK((ret == 0 && w.ret == DB_LOCK_DEADLOCK) ||
	    (ret == DB_LOCK_DEADLOCK && w.ret == 0));

	CHECK_OK(dbenv->lock_stat(dbenv, &st, 0));
	CALL(check_lock_limits(st));
	CHECK_EQ(st->last_id, b);
	CHECK_EQ(st->max_unused_id, 0x7fffffff);
	CHECK_EQ(st->lockers, 2);
	CHECK(st->lockers_peak >= 2);
	CHECK_EQ(st->requests, 7);	/* 3 held, nowait, shared, 2 waits */
	CHECK_EQ(st->conflict_nowaits, 1);
	CHECK_EQ(st->conflict_waits, 2);
	CHECK_EQ(st->deadlocks, 1);
	CHECK_EQ(st->upgrades, 0);
	CHECK_EQ(st->downgrades, 0);
	CHECK_EQ(st->lock_timeouts, 0);
	CHECK_EQ(st->txn_timeouts, 0);
	/* The winner holds the two objects; the loser, nothing. */
	CHECK_EQ(st->locks, ret == 0 ? 3 : 2);
	/* x, y and z held and the two waiting requests of the cycle. */
	CHECK(st->locks_peak >= 5);
	CHECK(st->bucket_locks_peak >= 1 && st->bucket_locks_peak <=
	    st->locks_peak);
	CHECK_EQ(st->objects, ret == 0 ? 3 : 2);
	CHECK(st->objects_peak == 3);
	CHECK(st->bucket_objects_peak >= 1);
	CHECK(st->releases >= 2);
	/* The partitions never ran short of records. */
	CHECK_EQ(st->lock_steals, 0);
	CHECK_EQ(st->lock_steals_peak, 0);
	CHECK_EQ(st->object_steals, 0);
	CHECK_EQ(st->object_steals_peak, 0);
	/* Mutex counts: the two threads may or may not have met. */
	CHECK(st->part_max_waits <= st->part_waits);
	CHECK(st->part_max_nowaits <= st->part_nowaits);
	CHECK(st->part_nowaits + st->region_nowaits > 0);
	CHECK(st->objs_waits + st->objs_nowaits > 0);	/* Two waited. */
	CHECK(st->lockers_waits + st->lockers_nowaits > 0);
	CHECK(st->region_waits + st->region_nowaits > 0);
	CHECK(st->hash_len >= 1);
	free(st);

	/* A reset hands out the counts and starts them again. */
	CHECK_OK(dbenv->lock_stat(dbenv, &st, DB_STATS_RESET));
	CHECK_EQ(st->requests, 7);
	free(st);
	CHECK_OK(put_all(dbenv, a));
	CHECK_OK(put_all(dbenv, b));
	CHECK_OK(dbenv->lock_id_free(dbenv, a));
	CHECK_OK(dbenv->lock_id_free(dbenv, b));
	CHECK_OK(dbenv->lock_stat(dbenv, &st, 0));
	CALL(check_lock_limits(st));
	CHECK_EQ(st->requests, 0);
	CHECK_EQ(st->deadlocks, 0);
	CHECK_EQ(st->conflict_waits, 0);
	CHECK_EQ(st->locks, 0);
	CHECK_EQ(st->objects, 0);
	CHECK_EQ(st->lockers, 0);
	free(st);
	CHECK_OK(dbenv->close(dbenv, 0));
	return (0);
}

/* -------------------------------------------------------------------------
 * The log: records put and flushed, a cursor walk, file names, archive.
 */

#define	APP_RECORD	10001		/* An application record type. */

/* An application record: its type, then a text. */
static void
app_record(DBT *dbt, uint8_t *buf, size_t len, const char *text)
{
	uint32_t type = APP_RECORD;

	memcpy(buf, &type, sizeof(type));
	(void)snprintf((char *)buf + sizeof(type), len - sizeof(type), "%s",
	    text);
	memset(dbt, 0, sizeof(*dbt));
	dbt->data = buf;
	dbt->size = (uint32_t)(sizeof(type) + strlen(text));
}

static int
is_app_record(const DBT *dbt, const char *text)
{
	uint32_t type;

	if (dbt->size != sizeof(type) + strlen(text))
		return (0);
	memcpy(&type, dbt->data, sizeof(type));
	return (type == APP_RECORD &&
	    memcmp((uint8_t *)dbt->data + sizeof(type), text,
	    strlen(text)) == 0);
}

static int
case_log(const char *home)
{
	static const char *texts[] = {"first", "second", "third"};
	DB_ENV *dbenv;
	DB_LOGC *logc;
	DB_LOG_STAT *st;
	DB_LSN lsn[3], at;
	DBT rec;
	uint8_t buf[64];
	char name[1024], **list;
	uint32_t puts[] = {0, DB_FLUSH, 0};
	int found, i, ret;

	CALL(env_open(home, DB_CREATE | DB_INIT_LOG | DB_INIT_MPOOL, &dbenv));
	for (i = 0; i < 3; ++i) {
		app_record(&rec, buf, sizeof(buf), texts[i]);
		CHECK_OK(dbenv->log_put(dbenv, &lsn[i], &rec, puts[i]));
	}
	CHECK(log_compare(&lsn[0], &lsn[1]) < 0);
	CHECK(log_compare(&lsn[2], &lsn[1]) > 0);
	CHECK_EQ(log_compare(&lsn[1], &lsn[1]), 0);
	CHECK_OK(dbenv->log_printf(dbenv, NULL, "note %d", 42));
	CHECK_OK(dbenv->log_flush(dbenv, NULL));

	CHECK_OK(dbenv->log_stat(dbenv, &st, 0));
	CHECK_EQ(st->magic, 0x040988);
	CHECK_EQ(st->version, 16);
	CHECK_EQ(st->mode, 0);			/* No file mode was set. */
	CHECK_EQ(st->buffer_size, 32000);
	CHECK_EQ(st->file_size, 10 * 1024 * 1024);
	CHECK_EQ(st->records, 4);
	CHECK_EQ(st->writes, 2);		/* The flushed put, the flush. */
	CHECK_EQ(st->flushes, 2);
	CHECK_EQ(st->overflow_writes, 0);
	CHECK_EQ(st->reads, 0);
	CHECK_EQ(st->written_mbytes, 0);
	CHECK(st->written_bytes > 3 * 12);
	/* No checkpoint yet: everything written counts since the last. */
	CHECK_EQ(st->ckp_mbytes, 0);
	CHECK_EQ(st->ckp_bytes, st->written_bytes);
	CHECK_EQ(st->cur_file, 1);
	CHECK(st->cur_offset > lsn[2].offset);
	CHECK_EQ(st->disk_file, st->cur_file);	/* Everything is synced. */
	CHECK_EQ(st->disk_offset, st->cur_offset);
	CHECK(st->max_commits_per_flush >= st->min_commits_per_flush);
	CHECK_EQ(st->region_waits, 0);		/* One thread. */
	CHECK(st->region_nowaits > 0);
	CHECK(st->region_size > 0);
	free(st);

	CHECK_OK(dbenv->log_file(dbenv, &lsn[0], name, sizeof(name)));
	CHECK(strlen(name) > 14 &&
	    strcmp(name + strlen(name) - 14, "log.0000000001") == 0);

	/* Forwards: the three records in order, the debug record after. */
	CHECK_OK(dbenv->log_cursor(dbenv, &logc, 0));
	memset(&rec, 0, sizeof(rec));
	found = 0;
	for (ret = logc->get(logc, &at, &rec, DB_FIRST); ret == 0;
	    ret = logc->get(logc, &at, &rec, DB_NEXT)) {
		if (found < 3 && is_app_record(&rec, texts[found])) {
			CHECK_LSN(at, lsn[found].file, lsn[found].offset);
			++found;
		} else if (found == 3 && has_text(rec.data, rec.size,
		    "note 42"))
			++found;
	}
	CHECK_EQ(ret, DB_NOTFOUND);
	CHECK_EQ(found, 4);
	/* Backwards from the end, and to a given record. */
	CHECK_OK(logc->get(logc, &at, &rec, DB_LAST));
	CHECK(has_text(rec.data, rec.size, "note 42"));
	CHECK_OK(logc->get(logc, &at, &rec, DB_PREV));
	CHECK(is_app_record(&rec, "third"));
	CHECK_LSN(at, lsn[2].file, lsn[2].offset);
	at = lsn[1];
	CHECK_OK(logc->get(logc, &at, &rec, DB_SET));
	CHECK(is_app_record(&rec, "second"));
	CHECK_OK(logc->get(logc, &at, &rec, DB_CURRENT));
	CHECK(is_app_record(&rec, "second"));
	CHECK_LSN(at, lsn[1].file, lsn[1].offset);
	CHECK_OK(logc->close(logc, 0));

	/* The one log file is listed, by its name in the home. */
	CHECK_OK(dbenv->log_archive(dbenv, &list, DB_ARCHIVE_LOG));
	CHECK(list != NULL && list[0] != NULL && list[1] == NULL);
	CHECK(strcmp(list[0], "log.0000000001") == 0);
	free(list);
	CHECK_OK(dbenv->close(dbenv, 0));
	return (0);
}

/* -------------------------------------------------------------------------
 * A buffer-pool file: pages created, written, read back; statistics.
 */

#define	PAGE_SIZE	4096

static int
case_mpool(const char *home)
{
	DB_ENV *dbenv;
	DB_MPOOLFILE *mpf;
	DB_MPOOL_STAT *gsp;
	DB_MPOOL_FSTAT **fsp;
	DB_CACHE_PRIORITY prio;
	db_pgno_t pgno, last;
	char *page, want[32];
	int nwrote;
	uint32_t i;

	CALL(env_open(home, DB_CREATE | DB_INIT_MPOOL, &dbenv));
	CHECK_OK(dbenv->memp_fcreate(dbenv, &mpf, 0));
	CHECK_OK(mpf->set_priority(mpf, DB_PRIORITY_HIGH));
	CHECK_OK(mpf->open(mpf, "pages.db", DB_CREATE, 0600, PAGE_SIZE));
	CHECK_OK(mpf->get_priority(mpf, &prio));
	CHECK_EQ(prio, DB_PRIORITY_HIGH);
	/*
	 * Page 0 of the empty file is created, then taken again to be
	 * written; the next pages are new, and writable as they come.
	 */
	for (i = 0; i < 3; ++i) {
		pgno = 0;
		if (i == 0) {
			CHECK_OK(mpf->get(mpf, &pgno, NULL, DB_MPOOL_CREATE,
			    &page));
			CHECK_OK(mpf->put(mpf, page, DB_PRIORITY_UNCHANGED, 0));
		}
		CHECK_OK(mpf->get(mpf, &pgno, NULL,
		    i == 0 ? DB_MPOOL_DIRTY : DB_MPOOL_NEW, &page));
		CHECK_EQ(pgno, i);
		(void)snprintf(page, PAGE_SIZE, "page %u", i);
		CHECK_OK(mpf->put(mpf, page, DB_PRIORITY_UNCHANGED, 0));
	}
	CHECK_OK(mpf->get_last_pgno(mpf, &last));
	CHECK_EQ(last, 2);
	CHECK_OK(mpf->sync(mpf));

	/* Page 1 again: found in the cache, with what was written. */
	pgno = 1;
	CHECK_OK(mpf->get(mpf, &pgno, NULL, 0, &page));
	(void)snprintf(want, sizeof(want), "page %u", 1u);
	CHECK(strcmp(page, want) == 0);
	CHECK_OK(mpf->put(mpf, page, DB_PRIORITY_UNCHANGED, 0));
	/* A page past the end without DB_MPOOL_CREATE does not exist. */
	pgno = 7;
	CHECK_EQ(mpf->get(mpf, &pgno, NULL, 0, &page), DB_PAGE_NOTFOUND);

	CHECK_OK(dbenv->memp_stat(dbenv, &gsp, &fsp, 0));
	CHECK_EQ(gsp->st_regions, 1);
	CHECK_EQ(gsp->st_max_regions, 1);
	CHECK_EQ(gsp->st_mmap_max, 0);		/* Settings not given. */
	CHECK_EQ(gsp->st_open_fd_max, 0);
	CHECK_EQ(gsp->st_write_max, 0);
	CHECK_EQ(gsp->st_write_sleep, 0);
	CHECK_EQ(gsp->st_cache_gbytes, 0);
	CHECK(gsp->st_cache_bytes >= 267032);
	CHECK_EQ(gsp->st_created, 3);
	CHECK_EQ(gsp->st_hits, 2);		/* Pages 0 and 1 again. */
	CHECK_EQ(gsp->st_misses, 1);		/* Page 0 at first. */
	CHECK_EQ(gsp->st_read_in, 0);
	CHECK_EQ(gsp->st_written_out, 3);	/* By the sync. */
	CHECK_EQ(gsp->st_page_count, 3);
	CHECK_EQ(gsp->st_dirty_count, 0);
	CHECK_EQ(gsp->st_clean_count, 3);
	CHECK(gsp->st_bucket_count > 0);
	CHECK(gsp->st_region_size > 0);
	CHECK_EQ(gsp->st_mapped, 0);
	/* Nothing was evicted, frozen, trickled or waited for. */
	CHECK_EQ(gsp->st_clean_evicted, 0);
	CHECK_EQ(gsp->st_dirty_evicted, 0);
	CHECK_EQ(gsp->st_trickle_written, 0);
	CHECK_EQ(gsp->st_frozen, 0);
	CHECK_EQ(gsp->st_thawed, 0);
	CHECK_EQ(gsp->st_frozen_freed, 0);
	CHECK_EQ(gsp->st_io_waits, 0);
	CHECK_EQ(gsp->st_sync_interrupts, 0);
	CHECK_EQ(gsp->st_bucket_wait, 0);
	CHECK_EQ(gsp->st_region_wait, 0);
	CHECK(gsp->st_bucket_max_wait <= gsp->st_bucket_wait);
	CHECK(gsp->st_bucket_nowait > 0);
	CHECK(gsp->st_region_nowait > 0);
	CHECK(gsp->st_allocs >= 3);		/* A buffer for each page. */
	CHECK(gsp->st_alloc_max_buckets <= gsp->st_alloc_buckets);
	CHECK(gsp->st_alloc_max_pages <= gsp->st_alloc_pages);
	CHECK(gsp->st_searches >= 4);		/* Every get searched. */
	CHECK(gsp->st_longest_chain >= 1);
	CHECK(gsp->st_chain_examined >= 1);
	CHECK(fsp != NULL && fsp[0] != NULL && fsp[1] == NULL);
	CHECK(strcmp(fsp[0]->st_file_name, "pages.db") == 0);
	CHECK_EQ(fsp[0]->st_page_size, PAGE_SIZE);
	CHECK_EQ(fsp[0]->st_created, 3);
	CHECK_EQ(fsp[0]->st_hits, 2);
	CHECK_EQ(fsp[0]->st_misses, 1);
	CHECK_EQ(fsp[0]->st_written_out, 3);
	CHECK_EQ(fsp[0]->st_read_in, 0);
	CHECK_EQ(fsp[0]->st_mapped, 0);
	free(gsp);
	free(fsp);

	CHECK_OK(dbenv->memp_sync(dbenv, NULL));
	CHECK_OK(dbenv->memp_trickle(dbenv, 50, &nwrote));
	CHECK_EQ(nwrote, 0);		/* Nothing is dirty. */
	CHECK_OK(mpf->close(mpf, 0));
	CHECK_OK(dbenv->close(dbenv, 0));
	return (0);
}

/* -------------------------------------------------------------------------
 * Transactions: each sync flag, nesting, names, prepare, abort,
 * checkpoint; the transaction and mutex statistics.
 */

static const TXN_ACTIVE_ENTRY *
active_entry(const DB_TXN_STAT *st, uint32_t txnid)
{
	uint32_t i;

	for (i = 0; i < st->nactive_entries; ++i)
		if (st->active_array[i].txnid == txnid)
			return (&st->active_array[i]);
	return (NULL);
}

struct sync_case {
	uint32_t begin_flags;
	uint32_t commit_flags;
	int written;			/* The commit writes the log file... */
	int synced;			/* ... and syncs it. */
};

static const struct sync_case sync_cases[] = {
	{0, 0, 1, 1},				/* The default syncs. */
	{0, DB_TXN_SYNC, 1, 1},
	{0, DB_TXN_WRITE_NOSYNC, 1, 0},
	{0, DB_TXN_NOSYNC, 0, 0},
	{DB_TXN_NOSYNC, 0, 0, 0},		/* Begin's choice holds... */
	{DB_TXN_WRITE_NOSYNC, DB_TXN_SYNC, 1, 1}, /* ... unless overridden. */
};
#define	SYNC_CASES	(sizeof(sync_cases) / sizeof(sync_cases[0]))

static int
commit_with_each_sync_flag(DB_ENV *dbenv)
{
	DB_LOG_STAT *before, *after;
	DB_TXN *t;
	size_t i;

	for (i = 0; i < SYNC_CASES; ++i) {
		const struct sync_case *c = &sync_cases[i];

		CHECK_OK(dbenv->txn_begin(dbenv, NULL, &t, c->begin_flags));
		CHECK_OK(dbenv->log_printf(dbenv, t, "sync case %zu", i));
		CHECK_OK(dbenv->log_stat(dbenv, &before, 0));
		CHECK_OK(t->commit(t, c->commit_flags));
		CHECK_OK(dbenv->log_stat(dbenv, &after, 0));
		if (after->writes != before->writes + (uint64_t)c->written ||
		    after->flushes != before->flushes + (uint64_t)c->synced)
			return (failed(__LINE__, "sync case %zu: %llu writes, "
			    "%llu flushes", i,
			    (unsigned long long)(after->writes - before->writes),
			    (unsigned long long)(after->flushes -
			    before->flushes)));
		/* Only a synced commit moves the synced end of the log. */
		CHECK_EQ(after->disk_offset == after->cur_offset, c->synced);
		free(before);
		free(after);
	}
	return (0);
}

static int
check_mutexes(DB_ENV *dbenv)
{
	DB_MUTEX_STAT *st, *st2;
	db_mutex_t m;

	CHECK_OK(dbenv->mutex_stat(dbenv, &st, 0));
	CHECK(st->stat_align >= 1);
	CHECK(st->stat_tas_spins >= 1);
	CHECK(st->stat_count > 0);
	CHECK(st->stat_inuse > 0);
	CHECK_EQ(st->stat_free + st->stat_inuse, st->stat_count);
	CHECK(st->stat_inuse_max >= st->stat_inuse);
	CHECK(st->stat_region_nowait > 0);
	CHECK(st->stat_regsize > 0);

	/* An application mutex is counted while it is allocated. */
	CHECK_OK(dbenv->mutex_alloc(dbenv, 0, &m));
	CHECK(m != 0);
	CHECK_OK(dbenv->mutex_lock(dbenv, m));
	CHECK_OK(dbenv->mutex_unlock(dbenv, m));
	CHECK_OK(dbenv->mutex_stat(dbenv, &st2, DB_STAT_RESET));
	CHECK_EQ(st2->stat_inuse, st->stat_inuse + 1);
	CHECK_EQ(st2->stat_free, st->stat_free - 1);
	CHECK_EQ(st2->stat_count, st->stat_count);
	CHECK_EQ(st2->stat_regsize, st->stat_regsize);
	free(st2);
	CHECK_OK(dbenv->mutex_free(dbenv, m));
	CHECK_OK(dbenv->mutex_stat(dbenv, &st2, 0));
	CHECK_EQ(st2->stat_inuse, st->stat_inuse);
	CHECK_EQ(st2->stat_region_wait, 0);	/* Reset above. */
	CHECK(st2->stat_region_nowait <= 2);
	free(st2);
	free(st);
	return (0);
}

/*
 * The wall clock in seconds as the engine reads it.  time() may read a
 * coarser clock that lags the engine's by a tick, so that a checkpoint
 * taken just after a second begins seems to come from the future.
 */
static int64_t
now_seconds(void)
{
	struct timespec ts;

	if (clock_gettime(CLOCK_REALTIME, &ts) != 0)
		return ((int64_t)time(NULL) + 1);
	return ((int64_t)ts.tv_sec);
}

static int
case_txn(const char *home)
{
	DB_ENV *dbenv;
	DB_TXN *parent, *kid, *named, *prep, *undone, *idle;
	DB_TXN_STAT *st;
	const TXN_ACTIVE_ENTRY *ep;
	const char *name;
	uint8_t gid[DB_GID_SIZE];
	int64_t start;
	uint32_t first_id;

	start = now_seconds();
	CALL(env_open(home, TXN_ENV, &dbenv));
	CALL(commit_with_each_sync_flag(dbenv));

	/* A child that logged commits into its parent; another aborts. */
	CHECK_OK(dbenv->txn_begin(dbenv, NULL, &parent, 0));
	first_id = parent->id(parent);
	CHECK_EQ(first_id, 0x80000001 + SYNC_CASES);
	CHECK_OK(dbenv->txn_begin(dbenv, parent, &kid, 0));
	CHECK_OK(dbenv->log_printf(dbenv, kid, "in the child"));
	CHECK_OK(kid->commit(kid, 0));
	CHECK_OK(dbenv->txn_begin(dbenv, parent, &kid, DB_TXN_NOWAIT));
	CHECK_OK(kid->set_timeout(kid, 1000, DB_SET_LOCK_TIMEOUT));
	CHECK_EQ(kid->set_timeout(kid, 1000, 3), EINVAL);

	/* A named transaction, a prepared one and one that logged nothing. */
	CHECK_OK(dbenv->txn_begin(dbenv, NULL, &named, 0));
	CHECK_OK(named->set_name(named, "the named transaction"));
	CHECK_OK(named->get_name(named, &name));
	CHECK(strcmp(name, "the named transaction") == 0);
	CHECK_OK(dbenv->txn_begin(dbenv, NULL, &prep, 0));
	memset(gid, 0, sizeof(gid));
	(void)snprintf((char *)gid, sizeof(gid), "global id");
	gid[DB_GID_SIZE - 1] = 0x7f;
	CHECK_OK(prep->prepare(prep, gid));
	CHECK_OK(dbenv->txn_begin(dbenv, NULL, &idle, 0));

	CHECK_OK(dbenv->txn_stat(dbenv, &st, 0));
	CHECK_EQ(st->restored, 0);
	CHECK_LSN(st->last_ckp, 0, 0);
	CHECK_EQ(st->last_txnid, idle->id(idle));
	CHECK_EQ(st->max_txns, 100);
	CHECK_EQ(st->begins, SYNC_CASES + 6);
	CHECK_EQ(st->commits, SYNC_CASES + 1);
	CHECK_EQ(st->aborts, 0);
	CHECK_EQ(st->active, 5);
	CHECK_EQ(st->active_peak, 5);
	CHECK_EQ(st->snapshots, 0);
	CHECK_EQ(st->snapshots_peak, 0);
	CHECK_EQ(st->nactive_entries, 5);
	CHECK(st->active_array == (TXN_ACTIVE_ENTRY *)(st + 1));
	CHECK_EQ(st->region_waits, 0);		/* One thread. */
	CHECK(st->region_nowaits > 0);
	CHECK(st->region_size > 0);
	/* Newest first. */
	CHECK_EQ(st->active_array[0].txnid, idle->id(idle));
	CHECK((ep = active_entry(st, kid->id(kid))) != NULL);
	CHECK_EQ(ep->parentid, first_id);
	CHECK_EQ(ep->status, TXN_RUNNING);
	CHECK_LSN(ep->lsn, 0, 0);		/* It logged nothing. */
	CHECK_LSN(ep->read_lsn, 0xffffffff, 0xffffffff);
	CHECK_EQ(ep->mvcc_ref, 0);
	CHECK_EQ(ep->pid, (uint32_t)getpid());
	CHECK(ep->tid != 0);
	CHECK_EQ(ep->name[0], '\0');
	CHECK((ep = active_entry(st, first_id)) != NULL);
	CHECK_EQ(ep->parentid, 0);
	CHECK_EQ(ep->lsn.file, 1);		/* Its child's record. */
	CHECK((ep = active_entry(st, named->id(named))) != NULL);
	CHECK(strcmp(ep->name, "the named transaction") == 0);
	CHECK_EQ(ep->status, TXN_RUNNING);
	CHECK((ep = active_entry(st, prep->id(prep))) != NULL);
	CHECK_EQ(ep->status, TXN_PREPARED);
	CHECK(memcmp(ep->gid, gid, DB_GID_SIZE) == 0);
	CHECK_EQ(ep->lsn.file, 1);		/* The prepare record. */
	free(st);

	CHECK_OK(kid->abort(kid));
	CHECK_OK(parent->commit(parent, 0));
	CHECK_OK(named->commit(named, 0));
	CHECK_OK(prep->commit(prep, 0));
	CHECK_OK(idle->abort(idle));
	/* A prepared transaction that aborts is undone through the log. */
	CHECK_OK(dbenv->txn_begin(dbenv, NULL, &undone, 0));
	gid[0] = 'G';
	CHECK_OK(undone->prepare(undone, gid));
	CHECK_OK(undone->abort(undone));

	CHECK_OK(dbenv->txn_checkpoint(dbenv, 0, 0, DB_FORCE));
	CHECK_OK(dbenv->txn_stat(dbenv, &st, DB_STATS_RESET));
	CHECK_EQ(st->begins, SYNC_CASES + 7);
	CHECK_EQ(st->commits, SYNC_CASES + 4);
	CHECK_EQ(st->aborts, 3);
	CHECK_EQ(st->active, 0);
	CHECK_EQ(st->nactive_entries, 0);
	CHECK_EQ(st->last_ckp.file, 1);
	CHECK(st->last_ckp.offset > 0);
	CHECK(st->time_ckp >= start);
	CHECK(st->time_ckp <= now_seconds());
	free(st);
	/* After the reset the counts start again; the peaks are the counts. */
	CHECK_OK(dbenv->txn_stat(dbenv, &st, 0));
	CHECK_EQ(st->begins, 0);
	CHECK_EQ(st->commits, 0);
	CHECK_EQ(st->aborts, 0);
	CHECK_EQ(st->active_peak, 0);
	CHECK_EQ(st->max_txns, 100);
	CHECK_EQ(st->last_ckp.file, 1);
	free(st);

	CALL(check_mutexes(dbenv));
	CHECK_OK(dbenv->close(dbenv, 0));
	return (0);
}

/* -------------------------------------------------------------------------
 * A child process killed in the middle: recovery finds what it committed,
 * and gives back what it prepared.
 */

static void
gid_of(uint8_t *gid, const char *text)
{
	memset(gid, 0, DB_GID_SIZE);
	(void)snprintf((char *)gid, DB_GID_SIZE, "%s", text);
}

/*
 * Run body(home) in a child process that reports when it is done, then
 * kill it with SIGKILL.
 */
static int
run_and_kill(const char *home, int (*body)(const char *))
{
	int fds[2], status;
	char c;
	pid_t pid;

	CHECK_EQ(pipe(fds), 0);
	CHECK((pid = fork()) >= 0);
	if (pid == 0) {
		close(fds[0]);
		c = body(home) == 0 ? 'y' : 'n';
		if (write(fds[1], &c, 1) != 1)
			_exit(1);
		for (;;)
			pause();
	}
	close(fds[1]);
	c = 0;
	CHECK_EQ(read(fds[0], &c, 1), 1);
	close(fds[0]);
	CHECK_EQ(kill(pid, SIGKILL), 0);
	CHECK_EQ(waitpid(pid, &status, 0), pid);
	CHECK(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
	CHECK_EQ(c, 'y');
	return (0);
}

/*
 * Three prepared transactions: "kept" stays prepared, "committed" and
 * "aborted" are then resolved; a fourth transaction never ends.
 */
static int
prepare_and_resolve(const char *home)
{
	static const char *gids[] = {"kept", "committed", "aborted"};
	DB_ENV *dbenv;
	DB_TXN *t[3], *running;
	uint8_t gid[DB_GID_SIZE];
	int i;

	CALL(env_open(home, TXN_ENV, &dbenv));
	for (i = 0; i < 3; ++i) {
		CHECK_OK(dbenv->txn_begin(dbenv, NULL, &t[i], 0));
		gid_of(gid, gids[i]);
		CHECK_OK(t[i]->prepare(t[i], gid));
	}
	CHECK_OK(dbenv->txn_begin(dbenv, NULL, &running, 0));
	CHECK_OK(t[1]->commit(t[1], 0));
	CHECK_OK(t[2]->abort(t[2]));
	return (0);
}

static int
recovered_prepared(DB_ENV *dbenv, long want)
{
	DB_PREPLIST list[4];
	DB_TXN_STAT *st;
	uint8_t gid[DB_GID_SIZE];
	uint32_t n;

	CHECK_OK(dbenv->txn_stat(dbenv, &st, 0));
	CHECK_EQ(st->restored, want);
	CHECK_EQ(st->active, want);
	if (want == 1) {
		gid_of(gid, "kept");
		CHECK_EQ(st->active_array[0].status, TXN_PREPARED);
		CHECK(memcmp(st->active_array[0].gid, gid, DB_GID_SIZE) == 0);
	}
	free(st);
	n = UINT32_MAX;
	CHECK_OK(dbenv->txn_recover(dbenv, list, 4, &n, DB_FIRST));
	CHECK_EQ(n, want);
	while (n-- > 0)
		CHECK_OK(list[n].txn->discard(list[n].txn, 0));
	return (0);
}

static int
case_crash(const char *home)
{
	DB_ENV *dbenv;
	DB_PREPLIST list[4];
	uint8_t gid[DB_GID_SIZE];
	uint32_t n;

	CALL(run_and_kill(home, prepare_and_resolve));

	/* Only the transaction left prepared comes back. */
	CALL(env_open(home, TXN_ENV | DB_RECOVER, &dbenv));
	CALL(recovered_prepared(dbenv, 1));
	/* Discarded, it stays prepared; listed again from the first. */
	CHECK_OK(dbenv->txn_recover(dbenv, list, 4, &n, DB_FIRST));
	CHECK_EQ(n, 1);
	gid_of(gid, "kept");
	CHECK(memcmp(list[0].gid, gid, DB_GID_SIZE) == 0);
	CHECK_OK(list[0].txn->discard(list[0].txn, 0));
	n = UINT32_MAX;
	CHECK_OK(dbenv->txn_recover(dbenv, list, 4, &n, DB_NEXT));
	CHECK_EQ(n, 0);
	CHECK_OK(dbenv->txn_recover(dbenv, list, 4, &n, DB_FIRST));
	CHECK_EQ(n, 1);
	CHECK_OK(list[0].txn->commit(list[0].txn, 0));
	CHECK_OK(dbenv->close(dbenv, 0));

	/* Its commit is in the log: the next recovery restores nothing. */
	CALL(env_open(home, TXN_ENV | DB_RECOVER, &dbenv));
	CALL(recovered_prepared(dbenv, 0));
	CHECK_OK(dbenv->close(dbenv, 0));
	return (0);
}

/* -------------------------------------------------------------------------
 * Transactions holding debug records (set_name, log_printf) abort, and a
 * log holding them recovers.
 */

static int
name_and_commit(const char *home)
{
	DB_ENV *dbenv;
	DB_TXN *t;

	CALL(env_open(home, TXN_ENV, &dbenv));
	CHECK_OK(dbenv->txn_begin(dbenv, NULL, &t, 0));
	CHECK_OK(t->set_name(t, "committed before the kill"));
	CHECK_OK(dbenv->log_printf(dbenv, t, "work of %s", "the committed"));
	CHECK_OK(t->commit(t, 0));
	CHECK_OK(dbenv->txn_begin(dbenv, NULL, &t, 0));
	CHECK_OK(dbenv->log_printf(dbenv, t, "work of %s", "the unfinished"));
	CHECK_OK(dbenv->log_flush(dbenv, NULL));
	return (0);
}

static int
case_debug_records(const char *home)
{
	DB_ENV *dbenv;
	DB_LOGC *logc;
	DB_TXN *t;
	DB_TXN_STAT *st;
	DB_LSN at;
	DBT rec;
	int found, ret;

	CALL(env_open(home, TXN_ENV, &dbenv));
	CHECK_OK(dbenv->txn_begin(dbenv, NULL, &t, 0));
	CHECK_OK(t->set_name(t, "aborted"));
	CHECK_OK(dbenv->log_printf(dbenv, t, "undone"));
	CHECK_OK(t->abort(t));
	CHECK_OK(dbenv->txn_begin(dbenv, NULL, &t, 0));
	CHECK_OK(t->commit(t, 0));
	CHECK_OK(dbenv->close(dbenv, 0));

	CALL(run_and_kill(home, name_and_commit));
	CALL(env_open(home, TXN_ENV | DB_RECOVER, &dbenv));
	CHECK_OK(dbenv->txn_stat(dbenv, &st, 0));
	CHECK_EQ(st->active, 0);
	free(st);
	CHECK_OK(dbenv->log_cursor(dbenv, &logc, 0));
	memset(&rec, 0, sizeof(rec));
	found = 0;
	for (ret = logc->get(logc, &at, &rec, DB_FIRST); ret == 0;
	    ret = logc->get(logc, &at, &rec, DB_NEXT))
		found += has_text(rec.data, rec.size, "work of the committed");
	CHECK_EQ(ret, DB_NOTFOUND);
	CHECK_EQ(found, 1);
	CHECK_OK(logc->close(logc, 0));
	CHECK_OK(dbenv->close(dbenv, 0));
	return (0);
}

/* -------------------------------------------------------------------------
 * A database handle: its settings before open, the open of a file that is
 * no database refused, and a B-tree's puts, gets and a cursor scan.
 */

/* A DBT over a C string (without its terminating zero). */
static DBT
text_dbt(const char *s)
{
	DBT d;

	memset(&d, 0, sizeof(d));
	d.data = (void *)s;
	d.size = (uint32_t)strlen(s);
	return (d);
}

static int
db_put_get_scan(DB_ENV *dbenv)
{
	static const char *const keys[] = {"pear", "apple", "fig"};
	static const char *const sorted[] = {"apple", "fig", "pear"};
	DB *dbp;
	DBC *dbc;
	DBT key, data;
	size_t i;
	int ret;

	CHECK_OK(db_create(&dbp, dbenv, 0));
	CHECK_OK(dbp->open(dbp, NULL, "data.db", NULL, DB_BTREE, DB_CREATE,
	    0600));
	for (i = 0; i < 3; i++) {
		key = text_dbt(keys[i]);
		data = text_dbt(keys[i]);
		data.size = 1;			/* Its first letter. */
		CHECK_OK(dbp->put(dbp, NULL, &key, &data, 0));
	}
	key = text_dbt("fig");
	data = text_dbt("x");
	CHECK_EQ(dbp->put(dbp, NULL, &key, &data, DB_NOOVERWRITE),
	    DB_KEYEXIST);
	memset(&data, 0, sizeof(data));
	CHECK_OK(dbp->get(dbp, NULL, &key, &data, 0));
	CHECK(data.size == 1 && memcmp(data.data, "f", 1) == 0);
	key = text_dbt("plum");
	CHECK_EQ(dbp->get(dbp, NULL, &key, &data, 0), DB_NOTFOUND);

	/* A cursor returns the keys in order, then DB_NOTFOUND. */
	CHECK_OK(dbp->cursor(dbp, NULL, &dbc, 0));
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	for (i = 0; (ret = dbc->get(dbc, &key, &data, DB_NEXT)) == 0; i++) {
		CHECK(i < 3);
		CHECK(key.size == strlen(sorted[i]) &&
		    memcmp(key.data, sorted[i], key.size) == 0);
		CHECK(data.size == 1 &&
		    ((char *)data.data)[0] == sorted[i][0]);
	}
	CHECK_EQ(ret, DB_NOTFOUND);
	CHECK_EQ(i, 3);
	CHECK_OK(dbc->close(dbc));
	key = text_dbt("apple");
	CHECK_OK(dbp->del(dbp, NULL, &key, 0));
	CHECK_EQ(dbp->get(dbp, NULL, &key, &data, 0), DB_NOTFOUND);
	CHECK_OK(dbp->close(dbp, 0));
	return (0);
}

/*
 * A bulk scan with DB_MULTIPLE_KEY read through the header's iterator
 * macros, and DB->key_range of a key in the middle.
 */
static int
db_bulk_and_range(DB_ENV *dbenv)
{
	static uint32_t buf[16384];	/* 64KB, word aligned. */
	DB *dbp;
	DBC *dbc;
	DBT key, data;
	struct __key_range kr;
	char k[16];
	void *p;
	uint8_t *rk, *rd;
	uint32_t rklen, rdlen;
	int n, ret;

	CHECK_OK(db_create(&dbp, dbenv, 0));
	CHECK_OK(dbp->open(dbp, NULL, "bulk.db", NULL, DB_BTREE, DB_CREATE,
	    0600));
	for (n = 0; n < 100; n++) {
		(void)snprintf(k, sizeof(k), "k%03d", n);
		key = text_dbt(k);
		data = text_dbt(k);
		CHECK_OK(dbp->put(dbp, NULL, &key, &data, 0));
	}
	CHECK_OK(dbp->cursor(dbp, NULL, &dbc, 0));
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	data.data = buf;
	data.ulen = sizeof(buf);
	data.flags = DB_DBT_USERMEM;
	n = 0;
	while ((ret = dbc->get(dbc, &key, &data,
	    (n == 0 ? DB_FIRST : DB_NEXT) | DB_MULTIPLE_KEY)) == 0) {
		DB_MULTIPLE_INIT(p, &data);
		for (;;) {
			DB_MULTIPLE_KEY_NEXT(p, &data, rk, rklen, rd, rdlen);
			if (p == NULL)
				break;
			(void)snprintf(k, sizeof(k), "k%03d", n);
			CHECK(rklen == 4 && memcmp(rk, k, 4) == 0);
			CHECK(rdlen == 4 && memcmp(rd, k, 4) == 0);
			n++;
		}
	}
	CHECK_EQ(ret, DB_NOTFOUND);
	CHECK_EQ(n, 100);
	CHECK_OK(dbc->close(dbc));

	key = text_dbt("k050");
	CHECK_OK(dbp->key_range(dbp, NULL, &key, &kr, 0));
	CHECK(kr.less > 0.4 && kr.less < 0.6);
	CHECK(kr.equal > 0.0);
	CHECK(kr.less + kr.equal + kr.greater > 0.999 &&
	    kr.less + kr.equal + kr.greater < 1.001);
	CHECK_OK(dbp->close(dbp, 0));
	return (0);
}

static int
case_db(const char *home)
{
	DB_ENV *dbenv;
	DB *dbp;
	DBTYPE type;
	FILE *fp;
	char path[1100];
	uint32_t flags, gbytes, bytes, pagesize;
	int ncache;

	CALL(env_open(home, DB_CREATE | DB_INIT_MPOOL, &dbenv));
	CHECK_EQ(db_create(&dbp, dbenv, 1), EINVAL);
	CHECK(dbp == NULL);
	CHECK_OK(db_create(&dbp, dbenv, 0));
	CHECK(dbp->get_env(dbp) == dbenv);
	CHECK_EQ(dbp->set_pagesize(dbp, 1536), EINVAL);
	CHECK(strstr(last_error, "power-of-2") != NULL);
	CHECK_OK(dbp->set_pagesize(dbp, 4096));
	CHECK_OK(dbp->get_pagesize(dbp, &pagesize));
	CHECK_EQ(pagesize, 4096);
	CHECK_OK(dbp->set_flags(dbp, DB_CHKSUM | DB_DUPSORT));
	CHECK_OK(dbp->get_flags(dbp, &flags));
	CHECK_EQ(flags, DB_CHKSUM | DB_DUP | DB_DUPSORT);
	CHECK_EQ(dbp->set_cachesize(dbp, 0, 1 << 20, 1), EINVAL);
	CHECK_EQ(dbp->get_type(dbp, &type), EINVAL);
	CHECK_EQ(dbp->get_multiple(dbp), 0);

	(void)snprintf(path, sizeof(path), "%s/notdb", home);
	CHECK((fp = fopen(path, "w")) != NULL);
	CHECK(fputs("plain text, not a database page at all\n", fp) >= 0);
	CHECK_OK(fclose(fp));
	last_error[0] = '\0';
	CHECK_EQ(dbp->open(dbp, NULL, "notdb", NULL, DB_UNKNOWN, 0, 0),
	    EINVAL);
	CHECK(strstr(last_error, "notdb: unexpected file type or format") !=
	    NULL);
	CHECK_EQ(dbp->set_pagesize(dbp, 512), EINVAL);
	CHECK_OK(dbp->close(dbp, 0));
	CALL(db_put_get_scan(dbenv));
	CALL(db_bulk_and_range(dbenv));
	CHECK_OK(dbenv->close(dbenv, 0));

	/* A handle of its own environment takes the environment's settings. */
	CHECK_OK(db_create(&dbp, NULL, 0));
	CHECK_OK(dbp->set_cachesize(dbp, 0, 1 << 20, 1));
	CHECK_OK(dbp->get_cachesize(dbp, &gbytes, &bytes, &ncache));
	CHECK_EQ(gbytes, 0);
	CHECK(bytes >= 1 << 20);
	CHECK_OK(dbp->close(dbp, 0));
	return (0);
}

/* -------------------------------------------------------------------------
 * Whole databases: truncate, rename and remove (with a transaction and
 * without), and a sequence stored in a database.
 */

static int
put_texts(DB *dbp, int n)
{
	char buf[16];
	DBT key, data;
	int i;

	for (i = 0; i < n; i++) {
		(void)snprintf(buf, sizeof(buf), "k%03d", i);
		key = text_dbt(buf);
		data = text_dbt(buf);
		CHECK_OK(dbp->put(dbp, NULL, &key, &data, 0));
	}
	return (0);
}

/* Whether name opens as a database: 0 or the open's error. */
static int
db_opens(DB_ENV *dbenv, const char *name)
{
	DB *dbp;
	int ret;

	if (db_create(&dbp, dbenv, 0) != 0)
		return (-1);
	ret = dbp->open(dbp, NULL, name, NULL, DB_UNKNOWN, DB_AUTO_COMMIT,
	    0);
	(void)dbp->close(dbp, 0);
	return (ret);
}

static int
case_dbops(const char *home)
{
	DB_ENV *dbenv;
	DB_SEQUENCE *seq;
	DB_TXN *txn;
	DB *dbp;
	DBT key;
	db_recno_t count;
	int64_t v;

	CALL(env_open(home, TXN_ENV, &dbenv));
	CHECK_OK(db_create(&dbp, dbenv, 0));
	CHECK_OK(dbp->open(dbp, NULL, "a.db", NULL, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT, 0600));
	CALL(put_texts(dbp, 50));
	CHECK_OK(dbp->truncate(dbp, NULL, &count, DB_AUTO_COMMIT));
	CHECK_EQ(count, 50);
	CALL(put_texts(dbp, 5));

	/* A sequence in the same database. */
	CHECK_OK(db_sequence_create(&seq, dbp, 0));
	CHECK_OK(seq->set_cachesize(seq, 10));
	key = text_dbt("seq");
	CHECK_OK(seq->open(seq, NULL, &key, DB_CREATE));
	CHECK_OK(seq->get(seq, NULL, 1, &v, 0));
	CHECK_EQ(v, 0);
	CHECK_OK(seq->get(seq, NULL, 5, &v, 0));
	CHECK_EQ(v, 1);
	CHECK_OK(seq->close(seq, 0));
	CHECK_OK(db_sequence_create(&seq, dbp, 0));
	CHECK_OK(seq->open(seq, NULL, &key, 0));
	CHECK_OK(seq->get(seq, NULL, 1, &v, 0));
	CHECK_EQ(v, 10);
	CHECK_OK(seq->remove(seq, NULL, 0));
	CHECK_OK(dbp->close(dbp, 0));

	/* Rename aborted, then committed; remove without a transaction. */
	CHECK_OK(dbenv->txn_begin(dbenv, NULL, &txn, 0));
	CHECK_OK(dbenv->dbrename(dbenv, txn, "a.db", NULL, "b.db", 0));
	CHECK_OK(txn->abort(txn));
	CHECK_EQ(db_opens(dbenv, "a.db"), 0);
	CHECK_OK(dbenv->dbrename(dbenv, NULL, "a.db", NULL, "b.db",
	    DB_AUTO_COMMIT));
	CHECK_EQ(db_opens(dbenv, "a.db"), ENOENT);
	CHECK_EQ(db_opens(dbenv, "b.db"), 0);
	CHECK_EQ(dbenv->dbremove(dbenv, NULL, NULL, NULL, 0), EINVAL);
	CHECK(strstr(last_error, "Remove on temporary files invalid") !=
	    NULL);
	CHECK_OK(db_create(&dbp, dbenv, 0));
	CHECK_OK(dbp->remove(dbp, "b.db", NULL, 0));
	CHECK_EQ(db_opens(dbenv, "b.db"), ENOENT);
	CHECK_OK(dbenv->close(dbenv, 0));
	return (0);
}

/* -------------------------------------------------------------------------
 * A range-partitioned database: records routed to the partition files by
 * the boundaries, a cursor scan in key order across the partitions, the
 * keys read back at a reopen, truncate summed over the partitions, and a
 * remove that takes every partition file along.
 */

static int
file_exists(const char *home, const char *name)
{
	char path[1300];
	FILE *f;

	(void)snprintf(path, sizeof(path), "%s/%s", home, name);
	if ((f = fopen(path, "rb")) == NULL)
		return (0);
	(void)fclose(f);
	return (1);
}

static int
case_partition(const char *home)
{
	static const char *const words[] = {"kiwi", "apple", "zucchini",
	    "mango", "banana", "pear"};
	static const char *const sorted[] = {"apple", "banana", "kiwi",
	    "mango", "pear", "zucchini"};
	DB_ENV *dbenv;
	DB *dbp;
	DBC *dbc;
	DBT bounds[2], key, data, *got;
	uint32_t count, n;
	size_t i;
	int ret;

	CALL(env_open(home, TXN_ENV, &dbenv));
	CHECK_OK(db_create(&dbp, dbenv, 0));
	dbt_text(&bounds[0], "f");
	dbt_text(&bounds[1], "p");
	CHECK_OK(dbp->set_partition(dbp, 3, bounds, NULL));
	CHECK_OK(dbp->open(dbp, NULL, "fruit.db", NULL, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT, 0600));
	for (i = 0; i < sizeof(words) / sizeof(words[0]); ++i) {
		dbt_text(&key, words[i]);
		dbt_text(&data, words[i]);
		CHECK_OK(dbp->put(dbp, NULL, &key, &data, 0));
	}
	CHECK_OK(dbp->close(dbp, 0));
	CHECK(file_exists(home, "__dbp.fruit.db.000"));
	CHECK(file_exists(home, "__dbp.fruit.db.002"));

	/* Reopened without the boundaries: they come from the file. */
	CHECK_OK(db_create(&dbp, dbenv, 0));
	CHECK_OK(dbp->open(dbp, NULL, "fruit.db", NULL, DB_BTREE,
	    DB_AUTO_COMMIT, 0));
	CHECK_OK(dbp->get_partition_keys(dbp, &n, &got));
	CHECK_EQ(n, 3);
	CHECK(got[1].size == 1 && memcmp(got[1].data, "p", 1) == 0);
	CHECK_OK(dbp->cursor(dbp, NULL, &dbc, 0));
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	for (i = 0; (ret = dbc->get(dbc, &key, &data, DB_NEXT)) == 0; ++i) {
		CHECK(i < 6);
		CHECK_EQ(key.size, strlen(sorted[i]));
		CHECK(memcmp(key.data, sorted[i], key.size) == 0);
	}
	CHECK_EQ(ret, DB_NOTFOUND);
	CHECK_EQ(i, 6);
	CHECK_OK(dbc->close(dbc));
	CHECK_OK(dbp->truncate(dbp, NULL, &count, DB_AUTO_COMMIT));
	CHECK_EQ(count, 6);
	CHECK_OK(dbp->close(dbp, 0));

	CHECK_OK(dbenv->dbremove(dbenv, NULL, "fruit.db", NULL,
	    DB_AUTO_COMMIT));
	CHECK(!file_exists(home, "fruit.db"));
	CHECK(!file_exists(home, "__dbp.fruit.db.000"));
	CHECK(!file_exists(home, "__dbp.fruit.db.001"));
	CHECK(!file_exists(home, "__dbp.fruit.db.002"));
	CHECK_OK(dbenv->close(dbenv, 0));
	return (0);
}

/* -------------------------------------------------------------------------
 * A hash database (puts, gets, a cursor scan that sees every key once,
 * a delete, a put undone by an abort and one kept by a commit) and a queue (appends, gets by record number, a scan in
 * record order, a consume from the head).
 */

static int
case_hash(const char *home)
{
	static const char *const keys[] = {"pear", "apple", "fig", "plum"};
	DB_ENV *dbenv;
	DB *dbp;
	DBC *dbc;
	DBT key, data;
	size_t i, j;
	DB_TXN *t;
	unsigned seen;
	int ret;

	CALL(env_open(home, DB_CREATE | DB_INIT_MPOOL | DB_INIT_LOCK |
	    DB_INIT_LOG | DB_INIT_TXN, &dbenv));
	CHECK_OK(db_create(&dbp, dbenv, 0));
	CHECK_OK(dbp->set_h_ffactor(dbp, 2));
	CHECK_OK(dbp->open(dbp, NULL, "hash.db", NULL, DB_HASH,
	    DB_CREATE | DB_AUTO_COMMIT, 0600));
	for (i = 0; i < 4; i++) {
		key = text_dbt(keys[i]);
		data = text_dbt(keys[i]);
		CHECK_OK(dbp->put(dbp, NULL, &key, &data, 0));
	}
	key = text_dbt("fig");
	data = text_dbt("x");
	CHECK_EQ(dbp->put(dbp, NULL, &key, &data, DB_NOOVERWRITE),
	    DB_KEYEXIST);
	memset(&data, 0, sizeof(data));
	CHECK_OK(dbp->get(dbp, NULL, &key, &data, 0));
	CHECK(data.size == 3 && memcmp(data.data, "fig", 3) == 0);
	key = text_dbt("kiwi");
	CHECK_EQ(dbp->get(dbp, NULL, &key, &data, 0), DB_NOTFOUND);

	/* A scan returns each key once, in no particular order. */
	CHECK_OK(dbp->cursor(dbp, NULL, &dbc, 0));
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	seen = 0;
	for (i = 0; (ret = dbc->get(dbc, &key, &data, DB_NEXT)) == 0; i++) {
		CHECK(i < 4);
		for (j = 0; j < 4; j++)
			if (key.size == strlen(keys[j]) &&
			    memcmp(key.data, keys[j], key.size) == 0)
				break;
		CHECK(j < 4 && (seen & (1U << j)) == 0);
		seen |= 1U << j;
		CHECK(data.size == key.size &&
		    memcmp(data.data, key.data, key.size) == 0);
	}
	CHECK_EQ(ret, DB_NOTFOUND);
	CHECK_EQ(seen, 0xfU);
	CHECK_OK(dbc->close(dbc));
	key = text_dbt("apple");
	CHECK_OK(dbp->del(dbp, NULL, &key, 0));
	CHECK_EQ(dbp->get(dbp, NULL, &key, &data, 0), DB_NOTFOUND);

	/* In a transaction: an abort takes the put back, a commit keeps it. */
	key = text_dbt("kiwi");
	data = text_dbt("green");
	CHECK_OK(dbenv->txn_begin(dbenv, NULL, &t, 0));
	CHECK_OK(dbp->put(dbp, t, &key, &data, 0));
	CHECK_OK(t->abort(t));
	memset(&data, 0, sizeof(data));
	CHECK_EQ(dbp->get(dbp, NULL, &key, &data, 0), DB_NOTFOUND);
	data = text_dbt("green");
	CHECK_OK(dbenv->txn_begin(dbenv, NULL, &t, 0));
	CHECK_OK(dbp->put(dbp, t, &key, &data, 0));
	CHECK_OK(t->commit(t, 0));
	memset(&data, 0, sizeof(data));
	CHECK_OK(dbp->get(dbp, NULL, &key, &data, 0));
	CHECK(data.size == 5 && memcmp(data.data, "green", 5) == 0);
	CHECK_OK(dbp->close(dbp, 0));
	CHECK_OK(dbenv->close(dbenv, 0));
	return (0);
}

static int
case_queue(const char *home)
{
	DB_ENV *dbenv;
	DB *dbp;
	DBC *dbc;
	DBT key, data;
	db_recno_t recno;
	char rec[8];
	int i, ret;

	CALL(env_open(home, DB_CREATE | DB_INIT_MPOOL, &dbenv));
	CHECK_OK(db_create(&dbp, dbenv, 0));
	CHECK_OK(dbp->set_re_len(dbp, 8));
	CHECK_OK(dbp->open(dbp, NULL, "queue.db", NULL, DB_QUEUE, DB_CREATE,
	    0600));
	for (i = 1; i <= 3; i++) {
		(void)snprintf(rec, sizeof(rec), "rec%d", i);
		memset(&key, 0, sizeof(key));
		key.data = &recno;
		key.ulen = sizeof(recno);
		key.flags = DB_DBT_USERMEM;
		data = text_dbt(rec);
		CHECK_OK(dbp->put(dbp, NULL, &key, &data, DB_APPEND));
		CHECK_EQ(recno, (db_recno_t)i);
	}
	recno = 2;
	memset(&key, 0, sizeof(key));
	key.data = &recno;
	key.size = sizeof(recno);
	memset(&data, 0, sizeof(data));
	CHECK_OK(dbp->get(dbp, NULL, &key, &data, 0));
	CHECK(data.size == 8 && memcmp(data.data, "rec2", 4) == 0);
	CHECK(((char *)data.data)[7] == ' ');

	CHECK_OK(dbp->cursor(dbp, NULL, &dbc, 0));
	memset(&key, 0, sizeof(key));
	for (i = 1; (ret = dbc->get(dbc, &key, &data, DB_NEXT)) == 0; i++) {
		CHECK(key.size == sizeof(recno));
		memcpy(&recno, key.data, sizeof(recno));
		CHECK_EQ(recno, (db_recno_t)i);
	}
	CHECK_EQ(ret, DB_NOTFOUND);
	CHECK_EQ(i, 4);
	CHECK_OK(dbc->close(dbc));

	/* A consume takes the head; the next one takes the record after. */
	memset(&key, 0, sizeof(key));
	CHECK_OK(dbp->get(dbp, NULL, &key, &data, DB_CONSUME));
	memcpy(&recno, key.data, sizeof(recno));
	CHECK_EQ(recno, 1);
	CHECK_OK(dbp->get(dbp, NULL, &key, &data, DB_CONSUME));
	memcpy(&recno, key.data, sizeof(recno));
	CHECK_EQ(recno, 2);
	CHECK_OK(dbp->close(dbp, 0));
	CHECK_OK(dbenv->close(dbenv, 0));
	return (0);
}

static void remove_home(const char *home);

/* The secondary key of the statistics case: the data's first byte. */
static int
first_byte(DB *sdbp, const DBT *key, const DBT *data, DBT *skey)
{
	(void)sdbp;
	(void)key;
	memset(skey, 0, sizeof(*skey));
	skey->data = data->data;
	skey->size = 1;
	return (0);
}

/*
 * Statistics of a tree, a join over a secondary, the upgrade of a current
 * file and a CDS group, as an application calls them.
 */
static int
case_dbstat(const char *home)
{
	BT_STATISTICS *sp;
	DB_ENV *dbenv;
	DB_TXN *group;
	DB *dbp, *sdbp;
	DBC *curs[2], *dbc, *jc;
	DBT key, data;
	char cdshome[1100];
	int n, ret;

	CALL(env_open(home, TXN_ENV, &dbenv));
	CHECK_OK(db_create(&dbp, dbenv, 0));
	CHECK_OK(dbp->open(dbp, NULL, "p.db", NULL, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT, 0600));
	CHECK_OK(db_create(&sdbp, dbenv, 0));
	CHECK_OK(sdbp->set_flags(sdbp, DB_DUP | DB_DUPSORT));
	CHECK_OK(sdbp->open(sdbp, NULL, "s.db", NULL, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT, 0600));
	CHECK_OK(dbp->associate(dbp, NULL, sdbp, first_byte, DB_AUTO_COMMIT));
	CALL(put_texts(dbp, 30));

	CHECK_OK(dbp->stat(dbp, NULL, &sp, 0));
	CHECK_EQ(sp->st_key_count, 30);
	CHECK_EQ(sp->st_magic, 0x053162);
	free(sp);
	CHECK_EQ(dbp->stat(dbp, NULL, &sp, DB_STAT_PRINT_ALL), EINVAL);

	/* Every primary key under the secondary key "k". */
	CHECK_OK(sdbp->cursor(sdbp, NULL, &dbc, 0));
	dbt_text(&key, "k");
	memset(&data, 0, sizeof(data));
	CHECK_OK(dbc->get(dbc, &key, &data, DB_SET));
	curs[0] = dbc;
	curs[1] = NULL;
	CHECK_OK(dbp->join(dbp, curs, &jc, 0));
	n = 0;
	while ((ret = jc->get(jc, &key, &data, DB_JOIN_ITEM)) == 0)
		++n;
	CHECK_EQ(ret, DB_NOTFOUND);
	CHECK_EQ(n, 30);
	CHECK_EQ(jc->put(jc, &key, &data, 0), EINVAL);
	CHECK_OK(jc->close(jc));
	CHECK_OK(dbc->close(dbc));
	CHECK_OK(sdbp->close(sdbp, 0));
	CHECK_OK(dbp->close(dbp, 0));

	/* A current file needs no upgrade. */
	CHECK_OK(db_create(&dbp, dbenv, 0));
	CHECK_OK(dbp->upgrade(dbp, "p.db", 0));
	CHECK_OK(dbp->close(dbp, 0));
	CHECK_OK(dbenv->close(dbenv, 0));

	/* A CDS group: refused abort, commit after its cursor closed. */
	(void)snprintf(cdshome, sizeof(cdshome), "%s/cds", home);
	CHECK_OK(mkdir(cdshome, 0700));
	CALL(env_open(cdshome, DB_CREATE | DB_INIT_CDB | DB_INIT_MPOOL,
	    &dbenv));
	CHECK_OK(db_create(&dbp, dbenv, 0));
	CHECK_OK(dbp->open(dbp, NULL, "c.db", NULL, DB_BTREE, DB_CREATE,
	    0600));
	CHECK_OK(dbenv->cdsgroup_begin(dbenv, &group));
	CHECK_OK(dbp->cursor(dbp, group, &dbc, DB_WRITECURSOR));
	dbt_text(&key, "k");
	dbt_text(&data, "v");
	CHECK_OK(dbc->put(dbc, &key, &data, DB_KEYLAST));
	CHECK_EQ(group->commit(group, 0), EINVAL);
	CHECK_EQ(group->abort(group), EINVAL);
	CHECK(strstr(last_error, "CDS groups do not support abort") != NULL);
	CHECK_OK(dbc->close(dbc));
	CHECK_OK(group->commit(group, 0));
	CHECK_OK(dbp->close(dbp, 0));
	CHECK_OK(dbenv->close(dbenv, 0));
	remove_home(cdshome);
	return (0);
}

/*
 * A recno database over a text file in the home: records read from it,
 * a delete that renumbers, an append, and the file written back at close.
 */
static int
case_recno(const char *home)
{
	DB_ENV *dbenv;
	DB *dbp;
	DBC *dbc;
	DBT key, data;
	FILE *fp;
	db_recno_t recno;
	char path[1100], text[64];
	size_t n;

	(void)snprintf(path, sizeof(path), "%s/records.txt", home);
	CHECK((fp = fopen(path, "wb")) != NULL);
	CHECK(fputs("a\nb\nc\n", fp) >= 0);
	CHECK(fclose(fp) == 0);

	CALL(env_open(home, DB_CREATE | DB_INIT_MPOOL, &dbenv));
	CHECK_OK(db_create(&dbp, dbenv, 0));
	CHECK_OK(dbp->set_re_source(dbp, "records.txt"));
	CHECK_OK(dbp->set_flags(dbp, DB_RENUMBER));
	CHECK_OK(dbp->open(dbp, NULL, "recno.db", NULL, DB_RECNO, DB_CREATE,
	    0600));
	CHECK_OK(dbp->cursor(dbp, NULL, &dbc, 0));
	recno = 2;
	memset(&key, 0, sizeof(key));
	key.data = &recno;
	key.size = sizeof(recno);
	memset(&data, 0, sizeof(data));
	CHECK_OK(dbc->get(dbc, &key, &data, DB_SET));
	CHECK(data.size == 1 && memcmp(data.data, "b", 1) == 0);
	CHECK_OK(dbc->del(dbc, 0));
	CHECK_EQ(dbc->get(dbc, &key, &data, DB_CURRENT), DB_KEYEMPTY);
	memset(&key, 0, sizeof(key));
	CHECK_OK(dbc->get(dbc, &key, &data, DB_NEXT));
	memcpy(&recno, key.data, sizeof(recno));
	CHECK_EQ(recno, 2);
	CHECK(data.size == 1 && memcmp(data.data, "c", 1) == 0);
	CHECK_OK(dbc->close(dbc));
	memset(&key, 0, sizeof(key));
	key.data = &recno;
	key.ulen = sizeof(recno);
	key.flags = DB_DBT_USERMEM;
	data = text_dbt("d");
	CHECK_OK(dbp->put(dbp, NULL, &key, &data, DB_APPEND));
	CHECK_EQ(recno, 3);
	CHECK_OK(dbp->close(dbp, 0));
	CHECK_OK(dbenv->close(dbenv, 0));

	CHECK((fp = fopen(path, "rb")) != NULL);
	n = fread(text, 1, sizeof(text), fp);
	CHECK(fclose(fp) == 0);
	CHECK(n == 6 && memcmp(text, "a\nc\nd\n", 6) == 0);
	return (0);
}

/*
 * A queue with extent files: 4 records of 100 bytes a 512-byte page, 2
 * pages an extent; truncate counts the records and leaves no extent.
 */
static int
case_queue_extent(const char *home)
{
	DB_ENV *dbenv;
	DB *dbp;
	DBT key, data;
	db_recno_t recno;
	uint32_t count, ext;
	char path[1100];
	int i;

	CALL(env_open(home, DB_CREATE | DB_INIT_MPOOL, &dbenv));
	CHECK_OK(db_create(&dbp, dbenv, 0));
	CHECK_OK(dbp->set_re_len(dbp, 100));
	CHECK_OK(dbp->set_pagesize(dbp, 512));
	CHECK_OK(dbp->set_q_extentsize(dbp, 2));
	CHECK_OK(dbp->open(dbp, NULL, "queue.db", NULL, DB_QUEUE, DB_CREATE,
	    0600));
	CHECK_OK(dbp->get_q_extentsize(dbp, &ext));
	CHECK_EQ(ext, 2);
	for (i = 1; i <= 20; i++) {
		memset(&key, 0, sizeof(key));
		key.data = &recno;
		key.ulen = sizeof(recno);
		key.flags = DB_DBT_USERMEM;
		data = text_dbt("x");
		CHECK_OK(dbp->put(dbp, NULL, &key, &data, DB_APPEND));
	}
	(void)snprintf(path, sizeof(path), "%s/__dbq.queue.db.2", home);
	CHECK(access(path, F_OK) == 0);
	CHECK_OK(dbp->truncate(dbp, NULL, &count, 0));
	CHECK_EQ(count, 20);
	CHECK(access(path, F_OK) != 0);
	CHECK_OK(dbp->close(dbp, 0));
	CHECK_OK(dbenv->close(dbenv, 0));
	return (0);
}

/*
 * Bulk gets of a queue: record numbers with their data from a cursor,
 * and from a key the data of every slot, empty for a deleted record.
 */
static int
case_queue_bulk(const char *home)
{
	DB_ENV *dbenv;
	DB *dbp;
	DBC *dbc;
	DBT key, data, bulk;
	db_recno_t recno, want;
	uint32_t buf[1024], len;
	uint8_t *rec;
	void *p;
	char text[8];
	int i;

	CALL(env_open(home, DB_CREATE | DB_INIT_MPOOL, &dbenv));
	CHECK_OK(db_create(&dbp, dbenv, 0));
	CHECK_OK(dbp->set_re_len(dbp, 8));
	CHECK_OK(dbp->set_pagesize(dbp, 1024));
	CHECK_OK(dbp->open(dbp, NULL, "queue.db", NULL, DB_QUEUE, DB_CREATE,
	    0600));
	for (i = 1; i <= 10; i++) {
		(void)snprintf(text, sizeof(text), "rec%d", i);
		memset(&key, 0, sizeof(key));
		key.data = &recno;
		key.ulen = sizeof(recno);
		key.flags = DB_DBT_USERMEM;
		data = text_dbt(text);
		CHECK_OK(dbp->put(dbp, NULL, &key, &data, DB_APPEND));
	}
	recno = 4;
	memset(&key, 0, sizeof(key));
	key.data = &recno;
	key.size = sizeof(recno);
	CHECK_OK(dbp->del(dbp, NULL, &key, 0));

	memset(&bulk, 0, sizeof(bulk));
	bulk.data = buf;
	bulk.ulen = sizeof(buf);
	bulk.flags = DB_DBT_USERMEM;
	CHECK_OK(dbp->cursor(dbp, NULL, &dbc, 0));
	memset(&key, 0, sizeof(key));
	CHECK_OK(dbc->get(dbc, &key, &bulk, DB_FIRST | DB_MULTIPLE_KEY));
	DB_MULTIPLE_INIT(p, &bulk);
	for (want = 1;; want++) {
		len = 0;
		DB_MULTIPLE_RECNO_NEXT(p, &bulk, recno, rec, len);
		if (p == NULL)
			break;
		if (want == 4)
			want++;
		(void)snprintf(text, sizeof(text), "rec%u", (unsigned)want);
		CHECK_EQ(recno, want);
		CHECK(len == 8 && memcmp(rec, text, strlen(text)) == 0);
	}
	CHECK_EQ(want, 11);
	CHECK_EQ(dbc->get(dbc, &key, &bulk, DB_NEXT | DB_MULTIPLE_KEY),
	    DB_NOTFOUND);
	CHECK_OK(dbc->close(dbc));

	recno = 3;
	memset(&key, 0, sizeof(key));
	key.data = &recno;
	key.size = sizeof(recno);
	CHECK_OK(dbp->get(dbp, NULL, &key, &bulk, DB_MULTIPLE));
	DB_MULTIPLE_INIT(p, &bulk);
	for (want = 3;; want++) {
		len = 0;
		DB_MULTIPLE_NEXT(p, &bulk, rec, len);
		if (p == NULL)
			break;
		CHECK_EQ(len, want == 4 ? 0 : 8);
	}
	CHECK_EQ(want, 11);
	CHECK_OK(dbp->close(dbp, 0));
	CHECK_OK(dbenv->close(dbenv, 0));
	return (0);
}

/* The hsearch table, and an ndbm file in the home. */
static int
case_dbm(const char *home)
{
	ENTRY e, *r;
	DBM *db;
	datum k, v;
	char path[1100], key[] = "key", val[] = "value";

	(void)snprintf(path, sizeof(path), "%s/words", home);
	CHECK(__db_hcreate(16) == 1);
	e.key = key;
	e.data = val;
	CHECK(__db_hsearch(e, ENTER) != NULL);
	e.data = NULL;
	r = __db_hsearch(e, FIND);
	CHECK(r != NULL && strcmp(r->data, "value") == 0);
	__db_hdestroy();

	db = __db_ndbm_open(path, O_CREAT | O_RDWR, 0600);
	CHECK(db != NULL);
	k.dptr = key;
	k.dsize = 3;
	v.dptr = val;
	v.dsize = 5;
	CHECK_EQ(__db_ndbm_store(db, k, v, DBM_INSERT), 0);
	CHECK_EQ(__db_ndbm_store(db, k, v, DBM_INSERT), 1);
	v = __db_ndbm_fetch(db, k);
	CHECK(v.dsize == 5 && memcmp(v.dptr, "value", 5) == 0);
	k = __db_ndbm_firstkey(db);
	CHECK(k.dsize == 3);
	k = __db_ndbm_nextkey(db);
	CHECK(k.dptr == NULL && errno == ENOENT);
	CHECK_EQ(__db_ndbm_error(db), 0);
	__db_ndbm_close(db);
	return (0);
}

/* -------------------------------------------------------------------------
 * The cases, a temporary home for each.
 */

/*
 * A prefix-compressed B-tree with the default pair encoding: pairs put in
 * any order read back in key order, a replaced and a deleted key, and the
 * compressed integer functions the library exports.
 */
static int
case_compress(const char *home)
{
	DB_ENV *dbenv;
	DB *dbp;
	DBC *dbc;
	DBT key, data;
	char kbuf[64], dbuf[64];
	uint8_t enc[9];
	uint64_t v64;
	uint32_t v32;
	int i, ret;

	CHECK_EQ(__db_compress_int(enc, 300), 2);
	CHECK(enc[0] == 0x80 && enc[1] == 0xAC);
	CHECK_EQ(__db_compress_count_int(4294967295ULL), 5);
	CHECK_EQ(__db_decompress_count_int(enc), 2);
	CHECK_EQ(__db_decompress_int(enc, &v64), 2);
	CHECK_EQ(v64, 300);
	CHECK_EQ(__db_decompress_int32(enc, &v32), 2);
	CHECK_EQ(v32, 300);

	CALL(env_open(home, DB_CREATE | DB_INIT_MPOOL, &dbenv));
	CHECK_OK(db_create(&dbp, dbenv, 0));
	CHECK_OK(dbp->set_pagesize(dbp, 512));
	CHECK_OK(dbp->set_bt_compress(dbp, NULL, NULL));
	CHECK_OK(dbp->open(dbp, NULL, "compress.db", NULL, DB_BTREE,
	    DB_CREATE, 0600));
	for (i = 0; i < 400; i++) {
		int n = (i * 7919) % 400;
		(void)snprintf(kbuf, sizeof(kbuf), "shared/prefix/%05d", n);
		(void)snprintf(dbuf, sizeof(dbuf), "value %d", n);
		key = text_dbt(kbuf);
		data = text_dbt(dbuf);
		CHECK_OK(dbp->put(dbp, NULL, &key, &data, 0));
	}
	key = text_dbt("shared/prefix/00007");
	data = text_dbt("replaced");
	CHECK_OK(dbp->put(dbp, NULL, &key, &data, 0));
	key = text_dbt("shared/prefix/00008");
	CHECK_OK(dbp->del(dbp, NULL, &key, 0));
	CHECK_EQ(dbp->get(dbp, NULL, &key, &data, 0), DB_NOTFOUND);

	CHECK_OK(dbp->cursor(dbp, NULL, &dbc, 0));
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	for (i = 0; (ret = dbc->get(dbc, &key, &data, DB_NEXT)) == 0; i++) {
		int n = i < 8 ? i : i + 1;
		(void)snprintf(kbuf, sizeof(kbuf), "shared/prefix/%05d", n);
		(void)snprintf(dbuf, sizeof(dbuf), "value %d", n);
		CHECK(key.size == strlen(kbuf) &&
		    memcmp(key.data, kbuf, key.size) == 0);
		if (n == 7)
			CHECK(data.size == 8 &&
			    memcmp(data.data, "replaced", 8) == 0);
		else
			CHECK(data.size == strlen(dbuf) &&
			    memcmp(data.data, dbuf, data.size) == 0);
	}
	CHECK_EQ(ret, DB_NOTFOUND);
	CHECK_EQ(i, 399);
	CHECK_OK(dbc->close(dbc));
	CHECK_OK(dbp->close(dbp, 0));
	CHECK_OK(dbenv->close(dbenv, 0));
	return (0);
}

/*
 * The statistics record of each access method, read by its field names,
 * the key range of a B-tree, and an exclusive create: the second open of
 * the same name with DB_EXCL fails with EEXIST and leaves the file as it
 * was.
 */
static int
case_statrecords(const char *home)
{
	BT_STATISTICS *bsp;
	HASH_STATISTICS *hsp;
	QUEUE_STATISTICS *qsp;
	struct __key_range kr;
	DB_ENV *dbenv;
	DB *dbp;
	DBT key, data;
	db_recno_t r;
	char rec[16];
	int i;

	CALL(env_open(home, TXN_ENV, &dbenv));

	CHECK_OK(db_create(&dbp, dbenv, 0));
	CHECK_OK(dbp->set_pagesize(dbp, 512));
	CHECK_OK(dbp->open(dbp, NULL, "b.db", NULL, DB_BTREE,
	    DB_CREATE | DB_EXCL | DB_AUTO_COMMIT, 0600));
	CALL(put_texts(dbp, 200));
	CHECK_OK(dbp->stat(dbp, NULL, &bsp, 0));
	CHECK_EQ(bsp->st_magic, 0x053162);
	CHECK_EQ(bsp->st_version, 9);
	CHECK_EQ(bsp->st_key_count, 200);
	CHECK_EQ(bsp->st_data_count, 200);
	CHECK_EQ(bsp->st_page_size, 512);
	CHECK_EQ(bsp->st_min_keys, 2);
	CHECK(bsp->st_levels >= 2);
	CHECK(bsp->st_leaf_pages > 1);
	CHECK(bsp->st_internal_pages >= 1);
	CHECK_EQ(bsp->st_page_count, 1 + bsp->st_leaf_pages +
	    bsp->st_internal_pages + bsp->st_free_pages +
	    bsp->st_overflow_pages + bsp->st_dup_pages);
	CHECK(bsp->st_leaf_free_bytes > 0);
	free(bsp);
	key = text_dbt("k100");
	CHECK_OK(dbp->key_range(dbp, NULL, &key, &kr, 0));
	CHECK(kr.less > 0.3 && kr.less < 0.7);
	CHECK(kr.greater > 0.3 && kr.greater < 0.7);
	CHECK(kr.less + kr.equal + kr.greater > 0.99 &&
	    kr.less + kr.equal + kr.greater < 1.01);
	CHECK_OK(dbp->close(dbp, 0));

	/* The name exists: an exclusive create is refused. */
	CHECK_OK(db_create(&dbp, dbenv, 0));
	CHECK_EQ(dbp->open(dbp, NULL, "b.db", NULL, DB_BTREE,
	    DB_CREATE | DB_EXCL | DB_AUTO_COMMIT, 0600), EEXIST);
	CHECK_OK(dbp->close(dbp, 0));
	CHECK_OK(db_create(&dbp, dbenv, 0));
	CHECK_EQ(dbp->open(dbp, NULL, "b.db", NULL, DB_BTREE, DB_EXCL, 0600),
	    EINVAL);
	CHECK_OK(dbp->close(dbp, 0));
	CHECK_OK(db_create(&dbp, dbenv, 0));
	CHECK_OK(dbp->open(dbp, NULL, "b.db", NULL, DB_BTREE, 0, 0600));
	CHECK_OK(dbp->stat(dbp, NULL, &bsp, DB_STAT_FAST));
	CHECK_EQ(bsp->st_key_count, 200);
	free(bsp);
	CHECK_OK(dbp->close(dbp, 0));

	CHECK_OK(db_create(&dbp, dbenv, 0));
	CHECK_OK(dbp->set_pagesize(dbp, 512));
	CHECK_OK(dbp->set_h_ffactor(dbp, 10));
	CHECK_OK(dbp->open(dbp, NULL, "h.db", NULL, DB_HASH,
	    DB_CREATE | DB_EXCL | DB_AUTO_COMMIT, 0600));
	CALL(put_texts(dbp, 100));
	CHECK_OK(dbp->stat(dbp, NULL, &hsp, 0));
	CHECK_EQ(hsp->magic, 0x061561);
	CHECK_EQ(hsp->version, 9);
	CHECK_EQ(hsp->keys, 100);
	CHECK_EQ(hsp->data_items, 100);
	CHECK_EQ(hsp->page_size, 512);
	CHECK_EQ(hsp->fill_factor, 10);
	CHECK(hsp->buckets >= 100 / 10);
	CHECK(hsp->pages >= hsp->buckets + 1);
	CHECK(hsp->bucket_free_bytes > 0);
	CHECK_EQ(hsp->overflow_pages, 0);
	CHECK_EQ(hsp->duplicate_pages, 0);
	CHECK(hsp->free_list_pages + hsp->bucket_overflow_pages +
	    hsp->buckets + 1 <= hsp->pages);
	CHECK(hsp->overflow_free_bytes + hsp->bucket_overflow_free_bytes +
	    hsp->duplicate_free_bytes + hsp->meta_flags < 1u << 30);
	free(hsp);
	CHECK_OK(dbp->close(dbp, 0));

	CHECK_OK(db_create(&dbp, dbenv, 0));
	CHECK_OK(dbp->set_pagesize(dbp, 512));
	CHECK_OK(dbp->set_re_len(dbp, 16));
	CHECK_OK(dbp->set_re_pad(dbp, '.'));
	CHECK_OK(dbp->open(dbp, NULL, "q.db", NULL, DB_QUEUE,
	    DB_CREATE | DB_EXCL | DB_AUTO_COMMIT, 0600));
	for (i = 0; i < 40; i++) {
		memset(&key, 0, sizeof(key));
		key.data = &r;
		key.ulen = sizeof(r);
		key.flags = DB_DBT_USERMEM;
		(void)snprintf(rec, sizeof(rec), "r%d", i);
		data = text_dbt(rec);
		CHECK_OK(dbp->put(dbp, NULL, &key, &data,
		    DB_APPEND | DB_AUTO_COMMIT));
		CHECK_EQ(r, i + 1);
	}
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	key.data = &r;
	key.ulen = sizeof(r);
	key.flags = DB_DBT_USERMEM;
	data.flags = DB_DBT_MALLOC;
	CHECK_OK(dbp->get(dbp, NULL, &key, &data, DB_CONSUME));
	free(data.data);
	CHECK_OK(dbp->stat(dbp, NULL, &qsp, 0));
	CHECK_EQ(qsp->magic, 0x042253);
	CHECK_EQ(qsp->version, 4);
	CHECK_EQ(qsp->keys, 39);
	CHECK_EQ(qsp->records, 39);
	CHECK_EQ(qsp->page_size, 512);
	CHECK_EQ(qsp->extent_size, 0);
	CHECK_EQ(qsp->record_length, 16);
	CHECK_EQ(qsp->record_pad, '.');
	CHECK_EQ(qsp->first_recno, 2);
	CHECK_EQ(qsp->cur_recno, 41);
	CHECK(qsp->pages >= 2);
	CHECK_EQ(qsp->free_bytes, (qsp->pages * ((512 - 28) / 20) - 39) * 16);
	CHECK_EQ(qsp->meta_flags, 0);
	free(qsp);
	CHECK_OK(dbp->close(dbp, 0));
	CHECK_OK(dbenv->close(dbenv, 0));
	return (0);
}

/* -------------------------------------------------------------------------
 * A B-tree written in one environment, then opened read-only in another
 * with a mapping limit above its size: its gets are served from a mapping
 * of the file, with nothing read into the cache.
 */

#define	MAPPED_PAIRS	500

static int
case_mapped(const char *home)
{
	DB_ENV *dbenv;
	DB *dbp;
	DB_MPOOL_STAT *gsp;
	DBT key, data;
	char kbuf[16], dbuf[32];
	int i, reading;

	for (reading = 0; reading < 2; ++reading) {
		CHECK_OK(db_env_create(&dbenv, 0));
		dbenv->set_errcall(dbenv, note_error);
		CHECK_OK(dbenv->set_mp_mmapsize(dbenv, 16 << 20));
		CHECK_OK(dbenv->open(dbenv, home,
		    DB_CREATE | DB_INIT_MPOOL | DB_PRIVATE, 0));
		CHECK_OK(db_create(&dbp, dbenv, 0));
		CHECK_OK(dbp->open(dbp, NULL, "mapped.db", NULL, DB_BTREE,
		    reading ? DB_RDONLY : DB_CREATE, 0600));
		for (i = 0; i < MAPPED_PAIRS; ++i) {
			(void)snprintf(kbuf, sizeof(kbuf), "key%05d", i);
			(void)snprintf(dbuf, sizeof(dbuf), "value of %d", i);
			dbt_text(&key, kbuf);
			if (!reading) {
				dbt_text(&data, dbuf);
				CHECK_OK(dbp->put(dbp, NULL, &key, &data, 0));
				continue;
			}
			memset(&data, 0, sizeof(data));
			CHECK_OK(dbp->get(dbp, NULL, &key, &data, 0));
			CHECK_EQ(data.size, strlen(dbuf));
			CHECK(memcmp(data.data, dbuf, data.size) == 0);
		}
		if (reading) {
			CHECK_OK(dbenv->memp_stat(dbenv, &gsp, NULL, 0));
			CHECK(gsp->st_mapped >= MAPPED_PAIRS);
			CHECK_EQ(gsp->st_read_in, 0);
			CHECK_EQ(gsp->st_mmap_max, 16 << 20);
			free(gsp);
		}
		CHECK_OK(dbp->close(dbp, 0));
		CHECK_OK(dbenv->close(dbenv, 0));
	}
	return (0);
}

static const struct {
	const char *name;
	int (*run)(const char *);
} cases[] = {
	{"locks", case_locks},
	{"log", case_log},
	{"mpool", case_mpool},
	{"mapped", case_mapped},
	{"txn", case_txn},
	{"crash", case_crash},
	{"debug_records", case_debug_records},
	{"db", case_db},
	{"dbops", case_dbops},
	{"hash", case_hash},
	{"queue", case_queue},
	{"dbstat", case_dbstat},
	{"recno", case_recno},
	{"partition", case_partition},
	{"queue_extent", case_queue_extent},
	{"dbm", case_dbm},
	{"compress", case_compress},
	{"queue_bulk", case_queue_bulk},
	{"statrecords", case_statrecords},
};

static void
remove_home(const char *home)
{
	struct dirent *de;
	char path[1300];
	DIR *dir;

	if ((dir = opendir(home)) == NULL)
		return;
	while ((de = readdir(dir)) != NULL) {
		if (strcmp(de->d_name, ".") == 0 ||
		    strcmp(de->d_name, "..") == 0)
			continue;
		(void)snprintf(path, sizeof(path), "%s/%s", home, de->d_name);
		(void)unlink(path);
	}
	(void)closedir(dir);
	(void)rmdir(home);
}

int
main(int argc, char *argv[])
{
	const char *tmp;
	char home[1024];
	size_t i;
	int ret;

	if (argc != 2) {
		fprintf(stderr, "usage: %s <case>\n", argv[0]);
		return (2);
	}
	for (i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
		if (strcmp(argv[1], cases[i].name) == 0)
			break;
	if (i == sizeof(cases) / sizeof(cases[0])) {
		fprintf(stderr, "%s: no case %s\n", argv[0], argv[1]);
		return (2);
	}
	if ((tmp = getenv("TMPDIR")) == NULL || *tmp == '\0')
		tmp = "/tmp";
	(void)snprintf(home, sizeof(home), "%s/capi_program.XXXXXX", tmp);
	if (mkdtemp(home) == NULL) {
		fprintf(stderr, "mkdtemp %s: %s\n", home, strerror(errno));
		return (2);
	}
	ret = cases[i].run(home);
	remove_home(home);
	return (ret == 0 ? 0 : 1);
}
