/*
 * log/log_stat.cpp --
 *	DB_ENV->log_stat (a snapshot of the log region's counters, with
 *	reset) and DB_ENV->log_stat_print (the summary and, with
 *	DB_STATS_EVERYTHING, the handle and region fields).
 */
#include "kdb_int.h"
#include "log/log_int.h"

// Takes a snapshot of the log region's counters for a caller or prints them, optionally clearing
// them on the way. Both public entry points check that logging is configured, enter the
// environment, do the work and pass its result out through the leave call. The statistics call and
// the printed summary share one collector, which copies the counters under the region mutex into a
// block the receiver must free. The full listing takes no snapshot: it reads the live handle and
// region fields while holding that same mutex.
#define	LOG_SEPARATOR	"=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-="

// On success the caller owns the block in *statp and releases it with __os_ufree; on every failure
// *statp stays NULL. The counters are copied before they are cleared, so a reset call still
// returns the values gathered up to then.
int
__log_stat_collect(ENV *env, DB_LOG_STAT **statp, uint32_t flags)
{
	DB_LOG *dblp;
	DB_LOG_STAT *sp;
	LOG *lp;
	int ret;

	*statp = NULL;
	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	// Allocating before the lock is taken keeps the allocation out of the locked section and lets
	// this failure return with nothing to unlock.
	if ((ret = __os_umalloc(env, sizeof(*sp), &sp)) != 0)
		return (ret);
	if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0) {
		__os_ufree(env, sp);
		return (ret);
	}
	*sp = lp->stat;
	if (flags & DB_STATS_RESET)
		memset(&lp->stat, 0, sizeof(lp->stat));
	// These values come from the region's own fields, not from its counters. They must be filled
	// after the structure copy, which would overwrite them, and a reset leaves their sources
	// alone.
	sp->magic = lp->persist.magic;
	sp->version = lp->persist.version;
	sp->mode = lp->filemode;
	sp->buffer_size = lp->buffer_size;
	sp->file_size = lp->next_log_size;
	(void)__mutex_set_wait_info(env, lp->region_mutex,
	    &sp->region_waits, &sp->region_nowaits);
	// The mutex's wait counts are cleared only after they were read above, and only for a reset
	// without DB_STATS_SUBSYSTEMS. DB_STATS_RESET alone matches the test; with both flags set the
	// masked value differs, so the counts stay.
	if ((flags & (DB_STATS_RESET | DB_STATS_SUBSYSTEMS)) == DB_STATS_RESET)
		__mutex_stats_reset(env, lp->region_mutex);
	sp->region_size = dblp->reginfo.rp == NULL ? 0 :
	    dblp->reginfo.rp->size;
	// Both positions are read under one hold of the mutex, so the current end of the log and the
	// last synced position belong to the same moment.
	sp->cur_file = lp->lsn.file;
	sp->cur_offset = lp->lsn.offset;
	sp->disk_file = lp->s_lsn.file;
	sp->disk_offset = lp->s_lsn.offset;
	// A failed unlock discards the snapshot, though a requested reset has already taken effect.
	if ((ret = MUTEX_UNLOCK(env, lp->region_mutex)) != 0) {
		__os_ufree(env, sp);
		return (ret);
	}
	*statp = sp;
	return (0);
}

int
__log_stat_pp(DB_ENV *dbenv, DB_LOG_STAT **statp, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int rep;

	env = dbenv->env;
	DB_RET(__env_requires_config(env, env->lg_handle,
	    "DB_ENV->log_stat", DB_INIT_LOG));
	DB_RET(__env_stat_enter(env, "DB_ENV->log_stat", flags,
	    DB_STATS_RESET, 0, &ip, &rep));
	// The collector is an argument, so it runs to completion before the leave call starts, and its
	// return code goes in with the ip and rep that the enter call filled.
	return (__env_stat_leave(env, ip, rep,
	    __log_stat_collect(env, statp, flags)));
}

// Ties single-member rows to DB_LOG_STAT; rows that combine two members, such as megabytes and
// bytes, use DB_STAT_ROW2_OF directly.
#define	GR(kind, m, label)	DB_STAT_ROW_OF(kind, DB_LOG_STAT, m, label)

/* The summary lines, in order. */
static const DB_STAT_ROW __log_summary_rows[] = {
	GR(HEX, magic, "Log magic number"),
	GR(NUM, version, "Log version number"),
	GR(SIZE, buffer_size, "Log record cache size"),
	GR(OCT, mode, "Log file mode"),
	GR(FILESIZE, file_size, "Current log file size"),
	GR(DL, records, "Records entered into the log"),
	DB_STAT_ROW2_OF(MB, DB_LOG_STAT, written_mbytes, written_bytes,
	    "Log bytes written"),
	DB_STAT_ROW2_OF(MB, DB_LOG_STAT, ckp_mbytes, ckp_bytes,
	    "Log bytes written since last checkpoint"),
	GR(DL, writes, "Total log file I/O writes"),
	GR(DL, overflow_writes, "Total log file I/O writes due to overflow"),
	GR(DL, flushes, "Total log file flushes"),
	GR(DL, reads, "Total log file I/O reads"),
	GR(NUM, cur_file, "Current log file number"),
	GR(NUM, cur_offset, "Current log file offset"),
	GR(NUM, disk_file, "On-disk log file number"),
	GR(NUM, disk_offset, "On-disk log file offset"),
	GR(DL, max_commits_per_flush, "Maximum commits in a log flush"),
	GR(DL, min_commits_per_flush, "Minimum commits in a log flush"),
	GR(SIZE, region_size, "Log region size"),
	DB_STAT_ROW2_OF(WAITS, DB_LOG_STAT, region_waits, region_nowaits,
	    "The number of region locks that required waiting"),
};

static int
__log_print_summary(ENV *env, uint32_t flags)
{
	DB_LOG_STAT *sp;
	int ret;

	// The flags go through unchanged, so with DB_STATS_RESET the lines show the counts from before
	// the clearing.
	if ((ret = __log_stat_collect(env, &sp, flags)) != 0)
		return (ret);
	if (flags & DB_STATS_EVERYTHING)
		__db_msg(env, "Default logging region information:");
	__db_stat_print_rows(env, sp, __log_summary_rows,
	    DB_STAT_NROWS(__log_summary_rows));
	__os_ufree(env, sp);
	return (0);
}

// The region mutex is held across all the printing so that the fields agree with each other. Other
// threads needing that mutex wait until the listing ends.
static int
__log_print_all(ENV *env, uint32_t flags)
{
	DB_LOG *dblp;
	LOG *lp;
	int ret;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
		return (ret);
	__env_reginfo_print(env, &dblp->reginfo, "Log", flags);
	__db_msg(env, "%s", LOG_SEPARATOR);
	__db_msg(env, "DB_LOG handle information:");
	__mutex_print_one(env, "DB_LOG handle mutex", dblp->mutex, flags);
	__db_msg(env, "%lu\t%s", (unsigned long)dblp->open_file,
	    "Log file name");
	__db_fh_print(env, "Log file handle", dblp->file_handle, flags);
	__db_msg(env, "%s", LOG_SEPARATOR);
	__db_msg(env, "LOG handle information:");
	__mutex_print_one(env, "LOG region mutex", lp->region_mutex, flags);
	__mutex_print_one(env, "File name list mutex", lp->fname_list_mutex,
	    flags);
	__db_msg(env, "%#lx\t%s", (unsigned long)lp->persist.magic,
	    "persist.magic");
	__db_msg(env, "%lu\t%s", (unsigned long)lp->persist.version,
	    "persist.version");
	__db_dl_size(env, "persist.log_size", 0, 0, lp->persist.log_size);
	// Printed in octal with a leading zero: a mode of 384 appears as 0600.
	__db_msg(env, "%#lo\t%s", (unsigned long)lp->filemode,
	    "log file permissions mode");
	// An LSN is shown as file/offset, so file 3 at offset 28 prints as 3/28.
	__db_msg(env, "%lu/%lu\t%s", (unsigned long)lp->lsn.file,
	    (unsigned long)lp->lsn.offset, "current file offset LSN");
	__db_msg(env, "%lu/%lu\t%s", (unsigned long)lp->f_lsn.file,
	    (unsigned long)lp->f_lsn.offset, "first buffer byte LSN");
	__db_msg(env, "%lu\t%s", (unsigned long)lp->b_off,
	    "current buffer offset");
	__db_msg(env, "%lu\t%s", (unsigned long)lp->w_off,
	    "current file write offset");
	__db_msg(env, "%lu\t%s", (unsigned long)lp->len,
	    "length of last record");
	__db_msg(env, "%ld\t%s", (long)lp->in_flush, "log flush in progress");
	__mutex_print_one(env, "Log flush mutex", lp->flush_mutex, flags);
	__db_msg(env, "%lu/%lu\t%s", (unsigned long)lp->s_lsn.file,
	    (unsigned long)lp->s_lsn.offset, "last sync LSN");
	__db_msg(env, "%lu/%lu\t%s", (unsigned long)lp->cached_ckp_lsn.file,
	    (unsigned long)lp->cached_ckp_lsn.offset, "cached checkpoint LSN");
	__db_dl_size(env, "log buffer size", 0, 0, lp->buffer_size);
	__db_dl_size(env, "log file size", 0, 0, lp->log_size);
	__db_dl_size(env, "next log file size", 0, 0, lp->next_log_size);
	__db_msg(env, "%lu\t%s", (unsigned long)lp->commit_waiters,
	    "transactions waiting to commit");
	__db_msg(env, "%lu/%lu\t%s", (unsigned long)lp->commit_lsn.file,
	    (unsigned long)lp->commit_lsn.offset, "LSN of first commit");
	// Every path that took the mutex ends here, and an unlock failure becomes the result of the
	// listing.
	return (MUTEX_UNLOCK(env, lp->region_mutex));
}

int
__log_print_stats(ENV *env, uint32_t flags)
{
	return (__env_stat_print_parts(env, env->lg_handle, flags,
	    __log_print_summary, __log_print_all));
}

int
__log_stat_print_pp(DB_ENV *dbenv, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int rep;

	env = dbenv->env;
	DB_RET(__env_requires_config(env, env->lg_handle,
	    "DB_ENV->log_stat_print", DB_INIT_LOG));
	// Unlike the statistics call, this one also names DB_STATS_EVERYTHING in the flags given to
	// the enter call.
	DB_RET(__env_stat_enter(env, "DB_ENV->log_stat_print", flags,
	    DB_STATS_RESET | DB_STATS_EVERYTHING, 0, &ip, &rep));
	return (__env_stat_leave(env, ip, rep,
	    __log_print_stats(env, flags)));
}
