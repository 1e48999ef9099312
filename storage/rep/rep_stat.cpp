/*
 * rep/rep_stat.cpp --
 *	Replication's output: the text of a statistics record, the verbose
 *	line prefix (time, thread, role) every replication message goes out
 *	with, and the printer of one message's control header in words.
 *
 *	The statistics text is row tables of the common statistics printer
 *	in print order, with the few lines between them whose text depends
 *	on the record: the role, the "none" lines of an LSN, page or id not
 *	set, the startup state, the election block and the lease.
 */
#include "kdb_int.h"
#include "rep/rep_int.h"

// Binds a row to DB_REP_STAT, so a table entry gives just the kind, the member and the label. The
// kind must fit the member's type: an LSN such as election_winner_lsn needs LSN, the phase and the
// winner's environment id use INT, and the plain counts use DL. Rows print in table order, so
// moving one moves its line in the output. The macro is undefined after the last table, so a new
// table belongs above that point.
#define	ROW(kind, m, label)	DB_STAT_ROW_OF(kind, DB_REP_STAT, m, label)

/* After the LSNs: the next page. */
static const DB_STAT_ROW __rep_stat_next_pgno_rows[] = {
	ROW(DL, next_pgno, "Next page number expected"),
};

/* After the waiting page: the duplicate masters. */
static const DB_STAT_ROW __rep_stat_dupmaster_rows[] = {
	ROW(DL, dupmaster_count, "Number of duplicate master conditions "
	    "originally detected at this site"),
};

/* After this site's id: its priority, the generations, the log counts. */
static const DB_STAT_ROW __rep_stat_log_rows[] = {
	ROW(DL, env_priority, "Current environment priority"),
	ROW(DL, gen, "Current generation number"),
	ROW(DL, egen,
	    "Election generation number for the current or next election"),
	ROW(DL, log_duplicates, "Number of duplicate log records received"),
	ROW(DL, queued_now, "Number of log records currently queued"),
	ROW(DL, queued_max,
	    "Maximum number of log records ever queued at once"),
	ROW(DL, queued_total, "Total number of log records queued"),
	ROW(DL, log_records,
	    "Number of log records received and appended to the log"),
	ROW(DL, log_requested, "Number of log records missed and requested"),
};

/* After the master's id: messages and pages. */
static const DB_STAT_ROW __rep_stat_message_rows[] = {
	ROW(DL, master_changes, "Number of times the master has changed"),
	ROW(DL, bad_gen_msgs,
	    "Number of messages received with a bad generation number"),
	ROW(DL, msgs_processed, "Number of messages received and processed"),
	ROW(DL, msgs_ignored_recovery,
	    "Number of messages ignored due to pending recovery"),
	ROW(DL, send_failures, "Number of failed message sends"),
	ROW(DL, msgs_sent, "Number of messages sent"),
	ROW(DL, newsite_msgs, "Number of new site messages received"),
	ROW(DL, nsites,
	    "Number of environments believed to be in the replication group"),
	ROW(DL, throttled, "Transmission limited"),
	ROW(DL, outdated, "Number of outdated conditions detected"),
	ROW(DL, page_duplicates, "Number of duplicate page records received"),
	ROW(DL, page_records,
	    "Number of page records received and added to databases"),
	ROW(DL, page_requested,
	    "Number of page records missed and requested"),
};

/* After the startup state: transactions and elections. */
static const DB_STAT_ROW __rep_stat_election_count_rows[] = {
	ROW(DL, txns_applied, "Number of transactions applied"),
	ROW(DL, startsync_delayed, "Number of startsync messages delayed"),
	ROW(DL, elections, "Number of elections held"),
	ROW(DL, elections_won, "Number of elections won"),
};

/* The election block, printed while an election is in progress. */
static const DB_STAT_ROW __rep_stat_election_rows[] = {
	ROW(INT, election_phase, "Current election phase"),
	ROW(INT, election_winner,
	    "Environment ID of the winner of the current or last election"),
	ROW(DL, election_winner_gen, "Master generation number of the winner "
	    "of the current or last election"),
	ROW(LSN, election_winner_lsn,
	    "Maximum LSN of the winner of the current or last election"),
	ROW(DL, election_sites, "Number of sites responding to this site "
	    "during the current election"),
	ROW(DL, election_votes_needed,
	    "Number of votes required in the current or last election"),
	ROW(DL, election_winner_priority,
	    "Priority of the winner of the current or last election"),
	ROW(DL, election_winner_tiebreaker,
	    "Tiebreaker value of the winner of the current or last election"),
	ROW(DL, election_votes,
	    "Number of votes received during the current election"),
};

/* After the election: bulk transfer and requests. */
static const DB_STAT_ROW __rep_stat_bulk_rows[] = {
	ROW(DL, bulk_full_sends,
	    "Number of bulk buffer sends triggered by full buffer"),
	ROW(DL, bulk_oversize,
	    "Number of single records exceeding bulk buffer size"),
	ROW(DL, bulk_records, "Number of records added to a bulk buffer"),
	ROW(DL, bulk_sends, "Number of bulk buffers sent"),
	ROW(DL, rerequests_received, "Number of re-request messages received"),
	ROW(DL, requests_missed,
	    "Number of request messages this client failed to process"),
	ROW(DL, requests_received,
	    "Number of request messages received by this client"),
};

#undef	ROW

// Takes the row count from the table itself, so adding or dropping a row needs no change at the
// call. Pass the array by name: a pointer to its first row would not carry the count.
#define	REP_STAT_ROWS(env, sp, rows)					\
	__db_stat_print_rows(env, sp, rows, DB_STAT_NROWS(rows))

/* An LSN line, or the none line when the LSN is not set (file 0). */
static void
__rep_stat_lsn_or(ENV *env, const DB_LSN *lsn, const char *label,
    const char *none)
{
	// The file number alone decides; the offset is not looked at. An LSN of file 3, offset 28
	// prints as "3/28" and the label, while a zeroed LSN gives the none line.
	if (lsn->file == 0)
		__db_msg(env, "%s", none);
	else
		__db_msg(env, "%lu/%lu\t%s", (unsigned long)lsn->file,
		    (unsigned long)lsn->offset, label);
}

/* An environment id line, or the none line for DB_EID_INVALID. */
static void
__rep_stat_id_or(ENV *env, int id, const char *label, const char *none)
{
	// The id is signed and printed as such. The test is for the one value DB_EID_INVALID, so other
	// negative ids would still appear as numbers.
	if (id == DB_EID_INVALID)
		__db_msg(env, "%s", none);
	else
		__db_msg(env, "%ld\t%s", (long)id, label);
}

/* The election block, or the line that there is none and how long. */
static void
__rep_stat_election(ENV *env, const DB_REP_STAT *sp)
{
	// __rep_stat_fill derives the phase from the region flags: 1 or 2 during an election and 0
	// otherwise. The winner and vote members are filled in either way, but their rows are printed
	// for a nonzero phase alone.
	if (sp->election_phase != 0) {
		REP_STAT_ROWS(env, sp, __rep_stat_election_rows);
		return;
	}
	__db_msg(env, "No election in progress");
	// Both parts zero means there is no duration to report, so the line is left out. The
	// microseconds are padded to six digits to read as a decimal fraction: 2 seconds and 5000
	// microseconds print as "2.005000", where an unpadded "2.5000" would mislead.
	if (sp->election_sec != 0 || sp->election_usec != 0)
		__db_msg(env,
		    "%lu.%.6lu\tDuration of last election (seconds)",
		    (unsigned long)sp->election_sec,
		    (unsigned long)sp->election_usec);
}

/*
 * __rep_stat_print_record --
 *	The statistics text of a record, with the heading of the print-all
 *	form when DB_STAT_EVERYTHING is in flags.
 */
void
__rep_stat_print_record(ENV *env, const DB_REP_STAT *sp, uint32_t flags)
{
	if (flags & DB_STAT_EVERYTHING)
		__db_msg(env, "Default replication region information:");
	// Role values are those set by __rep_stat_fill: 1 for a client, 2 for a master, 0 for neither.
	// A value outside 1 and 2 prints as not configured.
	__db_msg(env, "%s", sp->role == 1 ?
	    "Environment configured as a replication client" :
	    sp->role == 2 ?
	    "Environment configured as a replication master" :
	    "Environment not configured for replication");
	// Unlike the two LSNs after it, this one has no none line. When __rep_stat_fill leaves it
	// zeroed, as it does for a site that is neither client nor master, the text shows "0/0". The
	// label follows the role because the value has two sources: the client's ready_lsn or the
	// master's own log position.
	__db_msg(env, "%lu/%lu\t%s", (unsigned long)sp->next_lsn.file,
	    (unsigned long)sp->next_lsn.offset,
	    sp->role == 1 ? "Next LSN expected" : "Next LSN to be used");
	__rep_stat_lsn_or(env, &sp->waiting_lsn,
	    "LSN of first log record we have after missed log records",
	    "Not waiting for any missed log records");
	__rep_stat_lsn_or(env, &sp->max_perm_lsn, "Maximum permanent LSN",
	    "No maximum permanent LSN");
	REP_STAT_ROWS(env, sp, __rep_stat_next_pgno_rows);
	// Page 0 serves as the "not waiting" mark here, so a wait on page number 0 cannot be told
	// apart from no wait.
	if (sp->waiting_pgno == 0)
		__db_msg(env, "Not waiting for any missed pages");
	else
		__db_msg(env, "%lu\t%s", (unsigned long)sp->waiting_pgno,
		    "Page number of first page we have after missed pages");
	REP_STAT_ROWS(env, sp, __rep_stat_dupmaster_rows);
	__rep_stat_id_or(env, sp->env_id, "Current environment ID",
	    "No current environment ID");
	REP_STAT_ROWS(env, sp, __rep_stat_log_rows);
	__rep_stat_id_or(env, sp->master_id, "Current master ID",
	    "No current master ID");
	REP_STAT_ROWS(env, sp, __rep_stat_message_rows);
	__db_msg(env, "%s", sp->startup_complete ?
	    "Startup complete" : "Startup incomplete");
	REP_STAT_ROWS(env, sp, __rep_stat_election_count_rows);
	__rep_stat_election(env, sp);
	REP_STAT_ROWS(env, sp, __rep_stat_bulk_rows);
	// __rep_stat_fill zeroes the lease and then sets it for clients, so a record it made for a
	// master prints no lease line. The fraction is padded to six digits as in the election
	// duration.
	if (sp->max_lease_sec != 0 || sp->max_lease_usec != 0)
		__db_msg(env, "%lu.%.6lu\tDuration of maximum lease (seconds)",
		    (unsigned long)sp->max_lease_sec,
		    (unsigned long)sp->max_lease_usec);
}

/* Whether verbose output of a replication category is on. */
int
__rep_verbose_on(const ENV *env, uint32_t category)
{
	// DB_VERB_REPLICATION acts as a master switch: with it set, the result is 1 whatever the
	// category. Otherwise a bit of the category itself must be on, and a category of 0 gives 0.
	return ((env->dbenv->verbose & (DB_VERB_REPLICATION | category)) != 0);
}

/*
 * The role a verbose line names: the error prefix when the application
 * set one, else the site's role.  Without a replication region a site
 * has no role.
 */
static const char *
__rep_role_text(const ENV *env)
{
	const REP *rep;

	// A set prefix hides the role altogether, even on a site that has one. The pointer returned is
	// the handle's own string, not a copy, so it is for immediate printing.
	if (env->dbenv->errpfx != NULL)
		return (env->dbenv->errpfx);
	// The handle is tested before its region is read, which lets a verbose line be written in an
	// environment where replication was not set up. The flags are read without taking the region
	// lock, so the role is a momentary view.
	rep = env->rep_handle == NULL ? NULL : env->rep_handle->region;
	if (rep != NULL && F_ISSET(rep, REP_F_CLIENT))
		return ("CLIENT");
	if (rep != NULL && F_ISSET(rep, REP_F_MASTER))
		return ("MASTER");
	return ("REP_UNDEF");
}

/*
 * __rep_verbose_cat --
 *	A verbose line of one category: nothing unless it is on.
 */
void
__rep_verbose_cat(ENV *env, uint32_t category, const char *fmt, ...)
{
	va_list ap;
	char text[DB_ERROR_LINE_LEN];

	// Testing before formatting spares the cost of building text that would be dropped.
	if (!__rep_verbose_on(env, category))
		return;
	// The arguments are turned into text here because a variadic list cannot be handed on to
	// another "..." function. Text longer than the buffer is cut, not overrun.
	va_start(ap, fmt);
	(void)vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	// The finished text goes through "%s", so a percent sign that came from an argument is not
	// read as a conversion a second time.
	__rep_verbose_msg(env, "%s", text);
}

/*
 * __rep_verbose_msg --
 *	One verbose line: "[seconds:microseconds][thread] role: " and the
 *	caller's text.  Callers test __rep_verbose_on first.
 */
void
__rep_verbose_msg(ENV *env, const char *fmt, ...)
{
	DB_ENV *dbenv;
	db_timespec ts;
	va_list ap;
	char text[DB_ERROR_LINE_LEN], tid[DB_THREADID_STRLEN];
	uint32_t thread;
	int pid;

	dbenv = env->dbenv;
	__os_gettime(env, &ts, 1);
	__os_id(dbenv, &pid, &thread);
	// The caller's text is formatted into its own buffer first, so that the prefix and the text go
	// out in a single __db_msg call and stay on one line. Overlong text is cut at the buffer size.
	va_start(ap, fmt);
	(void)vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	// The second number is whole microseconds without padding: 1500000 nanoseconds print as 1500.
	// It follows a colon and is a separate count, not a decimal fraction. The thread text comes
	// from the handle's thread_id_string callback, which gets tid as room to write in, so tid must
	// stay in scope until the line is out.
	__db_msg(env, "[%lu:%lu][%s] %s: %s", (unsigned long)ts.tv_sec,
	    (unsigned long)ts.tv_nsec / 1000,
	    dbenv->thread_id_string(dbenv, (db_pid_t)pid,
	    (db_threadid_t)thread, tid), __rep_role_text(env), text);
}

/*
 * __rep_message_print --
 *	Print one message's control header in words under DB_VERB_REP_MSGS.
 *	The header may come from a peer and may be of any version: nothing
 *	here depends on its values being sane.
 */
void
__rep_message_print(ENV *env, int eid, const struct __rep_control *rp,
    const char *label, uint32_t send_flags)
{
	char words[128];
	uint32_t ctl, type;

	if (!__rep_verbose_on(env, DB_VERB_REP_MSGS))
		return;
	// Message type numbers depend on the sender's version, so a header of another version has its
	// type translated before it is named. The printed msgv stays the version as received. The
	// control flags are not translated: they are tested as they arrived.
	type = rp->rectype;
	if (rp->rep_version != DB_REPVERSION)
		type = __rep_type_from_old(rp->rep_version, type);
	ctl = rp->ctlflags;
	// The buffer must start as an empty string because the words are appended with strcat. Each
	// word is added at most once, and all nine together take 55 characters plus the terminator,
	// well within 128. A new word has to keep that sum below the size.
	words[0] = '\0';
	if (send_flags & DB_REP_ANYWHERE)
		(void)strcat(words, " any");
	if (ctl & REPCTL_FLUSH)
		(void)strcat(words, " flush");
	// The one word printed for a missing flag. With DB_REP_ANYWHERE in send_flags and just
	// REPCTL_PERM in the header, the words come out as " any nogroup perm".
	if (!(ctl & REPCTL_GROUP_ESTD))
		(void)strcat(words, " nogroup");
	if (ctl & REPCTL_LEASE)
		(void)strcat(words, " lease");
	if (send_flags & DB_REP_NOBUFFER)
		(void)strcat(words, " nobuf");
	if (ctl & REPCTL_PERM)
		(void)strcat(words, " perm");
	if (send_flags & DB_REP_REREQUEST)
		(void)strcat(words, " rereq");
	if (ctl & REPCTL_RESEND)
		(void)strcat(words, " resend");
	if (ctl & REPCTL_LOGEND)
		(void)strcat(words, " logend");
	// The home directory may be unset, and a NULL must not reach "%s", so an empty string stands
	// in for it.
	__rep_verbose_msg(env,
	    "%s %s: msgv = %lu logv %lu gen = %lu eid %d, type %s, "
	    "LSN [%lu][%lu] %s", env->db_home == NULL ? "" : env->db_home,
	    label, (unsigned long)rp->rep_version,
	    (unsigned long)rp->log_version, (unsigned long)rp->gen, eid,
	    __rep_type_name(type), (unsigned long)rp->lsn.file,
	    (unsigned long)rp->lsn.offset, words);
}

/* ---- DB_ENV->rep_stat and DB_ENV->rep_stat_print from the region. ---- */

/* Fill a statistics record from the region; reset the counters. */
static int
__rep_stat_fill(ENV *env, DB_REP_STAT *sp, uint32_t flags)
{
	LOG *lp;
	REP *rep;
	uint64_t queued;
	uint32_t startup;

	rep = env->rep_handle->region;
	lp = LOG_PRIMARY(env->lg_handle);
	// The region lock covers the copy, the election and identity members and the reset, so they
	// describe one moment and no count is lost between copying and clearing. Replication must be
	// configured before the call, as the handle's region is used without a test.
	DB_RET(__rep_region_lock(env, rep));
	*sp = rep->stat;
	// The stored statistics were copied whole just above; from here on the members that live
	// elsewhere in the region overwrite their copies. This order matters, since a later whole copy
	// would undo them.
	sp->election_phase = F_ISSET(rep, REP_F_EPHASE1) ? 1 :
	    F_ISSET(rep, REP_F_EPHASE2) ? 2 : 0;
	sp->election_sites = rep->elect.sites_heard;
	sp->election_winner = rep->elect.winner;
	sp->election_winner_priority = rep->elect.winner_priority;
	sp->election_winner_gen = rep->elect.winner_gen;
	sp->election_winner_lsn = rep->elect.winner_lsn;
	sp->election_winner_tiebreaker = rep->elect.winner_tiebreaker;
	sp->election_votes = rep->elect.votes;
	sp->election_votes_needed = rep->elect.nvotes;
	sp->env_id = rep->eid;
	sp->env_priority = (uint32_t)rep->priority;
	sp->nsites = rep->elect.nsites;
	sp->master_id = rep->master_id;
	sp->gen = rep->gen;
	sp->egen = rep->egen;
	sp->role = F_ISSET(rep, REP_F_MASTER) ? 2 :
	    F_ISSET(rep, REP_F_CLIENT) ? 1 : 0;
	// The caller's record was copied first and so still holds the values from before the reset.
	// Records now queued and the startup state describe the present and are not history, so they
	// survive. With 7 records queued, the current, maximum and total counts all restart at 7,
	// which keeps the maximum and total from falling below the current count.
	if (flags & DB_STAT_RESET) {
		queued = rep->stat.queued_now;
		startup = rep->stat.startup_complete;
		memset(&rep->stat, 0, sizeof(rep->stat));
		rep->stat.queued_now = rep->stat.queued_max =
		    rep->stat.queued_total = queued;
		rep->stat.startup_complete = startup;
	}
	DB_RET(__rep_region_unlock(env, rep));

	// Cleared so that the record does not carry over whatever the stored statistics held when the
	// code below leaves these unset. The page numbers and the maximum permanent LSN are not
	// cleared and keep their copied values unless overwritten below.
	ZERO_LSN(sp->next_lsn);
	ZERO_LSN(sp->waiting_lsn);
	sp->max_lease_sec = sp->max_lease_usec = 0;
	// While a REP_F_SYNC_MASK flag is set the log and page positions are not gathered, and the
	// call succeeds without taking the bookkeeping mutex. The record then shows a next LSN of 0/0,
	// no missed log records and no lease.
	if (F_ISSET(rep, REP_F_SYNC_MASK))
		return (0);
	// Taken after the region lock has been given up, so this function does not hold the two at
	// once. It guards the gap, page and lease values read below.
	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	if (F_ISSET(rep, REP_F_CLIENT)) {
		sp->next_lsn = lp->ready_lsn;
		sp->waiting_lsn = rep->waiting_lsn;
		sp->next_pgno = rep->ready_pg;
		sp->waiting_pgno = rep->waiting_pg;
		sp->max_lease_sec = (uint32_t)rep->max_lease_ts.tv_sec;
		// Nanoseconds are cut down to whole microseconds: 250000000 becomes 250000, which the
		// printer shows as ".250000".
		sp->max_lease_usec = (uint32_t)(rep->max_lease_ts.tv_nsec / 1000);
	} else if (F_ISSET(rep, REP_F_MASTER)) {
		// The master's next LSN is the end of its own log, which is read under the log region's
		// mutex. That mutex is taken inside the bookkeeping mutex; code needing both should keep
		// this order to avoid a deadlock.
		DB_RET(MUTEX_LOCK(env, lp->region_mutex));
		sp->next_lsn = lp->lsn;
		DB_RET(MUTEX_UNLOCK(env, lp->region_mutex));
	}
	sp->max_perm_lsn = lp->max_perm_lsn;
	return (MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
}

// Returns a newly allocated statistics record through statp. On success the caller owns the
// record; on failure *statp stays NULL and nothing is left allocated. DB_STAT_RESET is the one
// flag accepted.
int
__rep_stat_int(ENV *env, DB_REP_STAT **statp, uint32_t flags)
{
	DB_REP_STAT *sp;
	DB_THREAD_INFO *ip;
	int ret;

	*statp = NULL;
	DB_RET(__db_flags_check(env, "DB_ENV->rep_stat", flags,
	    DB_STAT_RESET));
	DB_RET(__env_enter(env, &ip));
	// After __env_enter each outcome has to pass ENV_LEAVE, so errors are gathered in ret here and
	// not returned at once.
	if ((ret = __os_umalloc(env, sizeof(*sp), &sp)) == 0) {
		memset(sp, 0, sizeof(*sp));
		if ((ret = __rep_stat_fill(env, sp, flags)) == 0)
			*statp = sp;
		else
			__os_ufree(env, sp);
	}
	ENV_LEAVE(env, ip);
	return (ret);
}

#define	REP_STAT_SEPARATOR "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-="

// Names for the bits of the process's own DB_REP handle flags. The zero row marks the end of the
// table and must stay last.
static const FN __rep_handle_fn[] = {
	{ DBREP_APP_BASEAPI, "DBREP_APP_BASEAPI" },
	{ DBREP_APP_REPMGR, "DBREP_APP_REPMGR" },
	{ DBREP_OPENFILES, "DBREP_OPENFILES" },
	{ 0, NULL }
};

// Builds one table row for each entry of REP_STATE_FLAGS, using the flag's own spelling as its
// text, so the names follow that list without a second copy to maintain. The comma is part of the
// macro, which lets the terminating row come directly after the expansion.
#define	REP_STATE_FN(bit, c)	{ bit, #c },
static const FN __rep_state_fn[] = {
	REP_STATE_FLAGS(REP_STATE_FN)
	{ 0, NULL }
};
#undef	REP_STATE_FN

// Prints the LSN as it is, with no none line: an unset one shows as "0/0". The state text uses
// this to show raw region values, unlike __rep_stat_lsn_or in the statistics text.
static void
__rep_print_lsn(ENV *env, const DB_LSN *lsnp, const char *label)
{
	__db_msg(env, "%lu/%lu\t%s", (unsigned long)lsnp->file,
	    (unsigned long)lsnp->offset, label);
}

/* The state text of the print-all form. */
static int
__rep_print_state(ENV *env)
{
	DB_REP *db_rep;
	LOG *lp;
	REGENV *renv;
	REP *rep;
	time_t t;
	char tbuf[64];

	db_rep = env->rep_handle;
	rep = db_rep->region;
	lp = LOG_PRIMARY(env->lg_handle);
	renv = (REGENV *)env->reginfo->primary;
	// Tested before the first line is printed, so an environment that has panicked yields an error
	// and no partial state text.
	DB_RET(__env_panic_check(env));

	__db_msg(env, "%s", REP_STAT_SEPARATOR);
	__db_msg(env, "DB_REP handle information:");
	// An open bookkeeping database prints "Set" and a missing one "!Set".
	__db_msg(env, "%sSet\t%s", db_rep->bookkeeping_db == NULL ? "!" : "",
	    "Bookkeeping database");
	__db_print_flags(env, NULL, db_rep->flags, __rep_handle_fn, NULL,
	    "\tFlags");

	// Values from the shared region, read without the region lock. They may change between two
	// lines, so this part is not a consistent snapshot as the record from __rep_stat_fill is. The
	// mutexes themselves are among the things printed.
	__db_msg(env, "%s", REP_STAT_SEPARATOR);
	__db_msg(env, "REP handle information:");
	__mutex_print_one(env, "Replication region mutex", rep->region_mtx, 0);
	__mutex_print_one(env, "Bookkeeping database mutex",
	    rep->bookkeeping_mtx, 0);
	__db_msg(env, "%ld\t%s", (long)rep->eid, "Environment ID");
	__db_msg(env, "%ld\t%s", (long)rep->master_id,
	    "Master environment ID");
	__db_msg(env, "%lu\t%s", (unsigned long)rep->egen,
	    "Election generation");
	__db_msg(env, "%lu\t%s", (unsigned long)rep->gen,
	    "Election generation number");
	__db_msg(env, "%ld\t%s", (long)rep->elect.sites_allocated,
	    "Space allocated for sites");
	__db_msg(env, "%ld\t%s", (long)rep->elect.nsites, "Sites in group");
	__db_msg(env, "%ld\t%s", (long)rep->elect.nvotes,
	    "Votes needed for election");
	__db_msg(env, "%ld\t%s", (long)rep->priority, "Priority in election");
	// The limit is kept as gigabytes plus a remainder in bytes, so the middle size argument is 0.
	__db_dl_size(env, "Limit on data sent in a single call",
	    rep->limit_gbytes, 0, rep->limit_bytes);
	__db_msg(env, "%ld\t%s", (long)rep->request_min.tv_sec,
	    "Request gap seconds");
	__db_msg(env, "%ld\t%s", (long)(rep->request_min.tv_nsec / 1000),
	    "Request gap microseconds");
	__db_msg(env, "%ld\t%s", (long)rep->request_max.tv_sec,
	    "Maximum gap seconds");
	__db_msg(env, "%ld\t%s", (long)(rep->request_max.tv_nsec / 1000),
	    "Maximum gap microseconds");
	__db_msg(env, "%lu\t%s", (unsigned long)rep->msg_th,
	    "Callers in rep_proc_msg");
	__db_msg(env, "%lu\t%s", (unsigned long)rep->handle_cnt,
	    "Library handle count");
	__db_msg(env, "%lu\t%s", (unsigned long)rep->op_cnt,
	    "Multi-step operation count");
	// Copied into a time_t because the conversion takes a pointer to one. A timestamp of 0 means
	// none and prints as "0", not as the epoch date. The precision of 24 keeps the date text and
	// drops the newline that ctime-style text ends with.
	t = (time_t)renv->rep_timestamp;
	__db_msg(env, "%.24s\tRecovery timestamp",
	    renv->rep_timestamp == 0 ? "0" : __os_ctime(&t, tbuf));
	__db_msg(env, "%ld\t%s", (long)rep->elect.sites_heard,
	    "Sites heard from");
	__db_msg(env, "%ld\t%s", (long)rep->elect.winner, "Current winner");
	__db_msg(env, "%ld\t%s", (long)rep->elect.winner_priority,
	    "Winner priority");
	__db_msg(env, "%lu\t%s", (unsigned long)rep->elect.winner_gen,
	    "Winner generation");
	__rep_print_lsn(env, &rep->elect.winner_lsn, "Winner LSN");
	__db_msg(env, "%ld\t%s", (long)rep->elect.winner_tiebreaker,
	    "Winner tiebreaker");
	__db_msg(env, "%ld\t%s", (long)rep->elect.votes,
	    "Votes for this site");
	__db_print_flags(env, NULL, rep->flags, __rep_state_fn, NULL,
	    "\tFlags");

	__db_msg(env, "%s", REP_STAT_SEPARATOR);
	__db_msg(env, "LOG replication information:");
	// From here the values are read under the bookkeeping mutex, the same one __rep_stat_fill
	// holds for the waiting LSN, ready LSN and lease. No return may be added before the unlock at
	// the end, or the mutex would stay held.
	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	__rep_print_lsn(env, &rep->waiting_lsn, "First log record after a gap");
	__rep_print_lsn(env, &lp->max_perm_lsn,
	    "Maximum permanent LSN processed");
	__rep_print_lsn(env, &rep->verify_lsn, "LSN waiting to verify");
	__rep_print_lsn(env, &rep->max_wait_lsn, "Maximum LSN requested");
	__db_msg(env, "%ld\t%s", (long)rep->wait_ts.tv_sec,
	    "Time to wait before requesting seconds");
	__db_msg(env, "%ld\t%s", (long)(rep->wait_ts.tv_nsec / 1000),
	    "Time to wait before requesting microseconds");
	__rep_print_lsn(env, &lp->ready_lsn, "Next LSN expected");
	__db_msg(env, "%ld\t%s", (long)rep->max_lease_ts.tv_sec,
	    "Maximum lease timestamp seconds");
	__db_msg(env, "%ld\t%s", (long)(rep->max_lease_ts.tv_nsec / 1000),
	    "Maximum lease timestamp microseconds");
	return (MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
}

// Prints the statistics text, followed by the state text when DB_STAT_EVERYTHING is given. The
// record lives on the stack, so there is nothing to free.
int
__rep_stat_print_int(ENV *env, uint32_t flags)
{
	DB_REP_STAT st;
	DB_THREAD_INFO *ip;
	int ret;

	DB_RET(__db_flags_check(env, "DB_ENV->rep_stat_print", flags,
	    DB_STAT_RESET | DB_STAT_SUBSYSTEMS | DB_STAT_EVERYTHING));
	DB_RET(__env_enter(env, &ip));
	memset(&st, 0, sizeof(st));
	// Just the reset bit is passed on, as the other flags concern printing. With a reset, the text
	// still shows the counts from before it, because the record was copied first. If filling
	// fails, nothing is printed.
	if ((ret = __rep_stat_fill(env, &st, flags & DB_STAT_RESET)) == 0) {
		__rep_stat_print_record(env, &st, flags);
		if (flags & DB_STAT_EVERYTHING)
			ret = __rep_print_state(env);
	}
	ENV_LEAVE(env, ip);
	return (ret);
}
