// Replication's output: the statistics text of a record in the order and
// words the application sees, and the verbose line of one message header
// with its prefix and flag words.
#include "kdb_int.h"
#include "rep/rep_wire.h"

#include "../support/scratch_env.h"

#include <regex>
#include <string>
#include <vector>

namespace {

using kvtest::Captured;

// A handle not yet opened, its errors and messages captured.
struct Handle {
	kvtest::ScratchEnv scratch;
	Captured &cap = scratch.cap;
	DB_ENV *dbenv = nullptr;
	Handle()
	{
		EXPECT_EQ(scratch.create(), 0);
		dbenv = scratch.get();
	}
	ENV *env() { return dbenv->env; }
};

DB_REP_STAT
empty_stat()
{
	DB_REP_STAT st;
	memset(&st, 0, sizeof(st));
	st.env_id = DB_EID_INVALID;
	st.master_id = DB_EID_INVALID;
	return st;
}

// The printed lines against the wanted ones, line by line, so that a
// failure names the line.
void
expect_lines(const std::vector<std::string> &got,
    const std::vector<std::string> &want)
{
	for (size_t i = 0; i < got.size() || i < want.size(); ++i)
		EXPECT_EQ(i < got.size() ? got[i] : "(none)",
		    i < want.size() ? want[i] : "(none)") << "line " << i;
}

// A site with no role and nothing counted: every line, in order.
TEST(RepStat, RecordOfASiteWithoutRole)
{
	Handle h;
	DB_REP_STAT st = empty_stat();
	__rep_stat_print_record(h.env(), &st, 0);
	std::vector<std::string> want = {
		"Environment not configured for replication",
		"0/0\tNext LSN to be used",
		"Not waiting for any missed log records",
		"No maximum permanent LSN",
		"0\tNext page number expected",
		"Not waiting for any missed pages",
		"0\tNumber of duplicate master conditions originally detected "
		    "at this site",
		"No current environment ID",
		"0\tCurrent environment priority",
		"0\tCurrent generation number",
		"0\tElection generation number for the current or next "
		    "election",
		"0\tNumber of duplicate log records received",
		"0\tNumber of log records currently queued",
		"0\tMaximum number of log records ever queued at once",
		"0\tTotal number of log records queued",
		"0\tNumber of log records received and appended to the log",
		"0\tNumber of log records missed and requested",
		"No current master ID",
		"0\tNumber of times the master has changed",
		"0\tNumber of messages received with a bad generation number",
		"0\tNumber of messages received and processed",
		"0\tNumber of messages ignored due to pending recovery",
		"0\tNumber of failed message sends",
		"0\tNumber of messages sent",
		"0\tNumber of new site messages received",
		"0\tNumber of environments believed to be in the replication "
		    "group",
		"0\tTransmission limited",
		"0\tNumber of outdated conditions detected",
		"0\tNumber of duplicate page records received",
		"0\tNumber of page records received and added to databases",
		"0\tNumber of page records missed and requested",
		"Startup incomplete",
		"0\tNumber of transactions applied",
		"0\tNumber of startsync messages delayed",
		"0\tNumber of elections held",
		"0\tNumber of elections won",
		"No election in progress",
		"0\tNumber of bulk buffer sends triggered by full buffer",
		"0\tNumber of single records exceeding bulk buffer size",
		"0\tNumber of records added to a bulk buffer",
		"0\tNumber of bulk buffers sent",
		"0\tNumber of re-request messages received",
		"0\tNumber of request messages this client failed to process",
		"0\tNumber of request messages received by this client",
	};
	expect_lines(h.cap.messages, want);
}

// Every counter of a record set to a value of its own, so that a line
// showing another member's value is seen.
void
fill_counters(DB_REP_STAT *s)
{
	s->next_pgno = 101;
	s->dupmaster_count = 102;
	s->env_priority = 103;
	s->gen = 104;
	s->egen = 105;
	s->log_duplicates = 106;
	s->queued_now = 107;
	s->queued_max = 108;
	s->queued_total = 109;
	s->log_records = 23456789;
	s->log_requested = 111;
	s->master_changes = 112;
	s->bad_gen_msgs = 113;
	s->msgs_processed = 114;
	s->msgs_ignored_recovery = 115;
	s->send_failures = 116;
	s->msgs_sent = 117;
	s->newsite_msgs = 118;
	s->nsites = 119;
	s->throttled = 120;
	s->outdated = 121;
	s->page_duplicates = 122;
	s->page_records = 123;
	s->page_requested = 124;
	s->txns_applied = 125;
	s->startsync_delayed = 126;
	s->elections = 127;
	s->elections_won = 128;
	s->bulk_full_sends = 129;
	s->bulk_oversize = 130;
	s->bulk_records = 131;
	s->bulk_sends = 132;
	s->rerequests_received = 133;
	s->requests_missed = 134;
	s->requests_received = 135;
}

// The counter lines from "Current environment priority" on, up to the
// startup line, with the values fill_counters gives.
const std::vector<std::string> counter_lines_to_startup = {
	"103\tCurrent environment priority",
	"104\tCurrent generation number",
	"105\tElection generation number for the current or next election",
	"106\tNumber of duplicate log records received",
	"107\tNumber of log records currently queued",
	"108\tMaximum number of log records ever queued at once",
	"109\tTotal number of log records queued",
	"23M\tNumber of log records received and appended to the log "
	    "(23456789)",
	"111\tNumber of log records missed and requested",
};

const std::vector<std::string> counter_lines_messages = {
	"112\tNumber of times the master has changed",
	"113\tNumber of messages received with a bad generation number",
	"114\tNumber of messages received and processed",
	"115\tNumber of messages ignored due to pending recovery",
	"116\tNumber of failed message sends",
	"117\tNumber of messages sent",
	"118\tNumber of new site messages received",
	"119\tNumber of environments believed to be in the replication group",
	"120\tTransmission limited",
	"121\tNumber of outdated conditions detected",
	"122\tNumber of duplicate page records received",
	"123\tNumber of page records received and added to databases",
	"124\tNumber of page records missed and requested",
};

const std::vector<std::string> counter_lines_elections = {
	"125\tNumber of transactions applied",
	"126\tNumber of startsync messages delayed",
	"127\tNumber of elections held",
	"128\tNumber of elections won",
};

const std::vector<std::string> counter_lines_bulk = {
	"129\tNumber of bulk buffer sends triggered by full buffer",
	"130\tNumber of single records exceeding bulk buffer size",
	"131\tNumber of records added to a bulk buffer",
	"132\tNumber of bulk buffers sent",
	"133\tNumber of re-request messages received",
	"134\tNumber of request messages this client failed to process",
	"135\tNumber of request messages received by this client",
};

std::vector<std::string>
joined(std::initializer_list<std::vector<std::string>> parts)
{
	std::vector<std::string> all;
	for (const auto &p : parts)
		all.insert(all.end(), p.begin(), p.end());
	return all;
}

// The whole text of a client that waits for records and pages, after an
// election, holding a lease: every line, in order.
TEST(RepStat, WholeRecordOfAClient)
{
	Handle h;
	DB_REP_STAT st = empty_stat();
	fill_counters(&st);
	st.role = 1;
	st.next_lsn = { 3, 400 };
	st.waiting_lsn = { 3, 1200 };
	st.max_perm_lsn = { 3, 90 };
	st.waiting_pgno = 17;
	st.env_id = 2;
	st.master_id = 1;
	st.startup_complete = 1;
	st.election_sec = 2;
	st.election_usec = 5;
	st.max_lease_sec = 1;
	st.max_lease_usec = 250000;
	__rep_stat_print_record(h.env(), &st, 0);
	std::vector<std::string> want = joined({
		{ "Environment configured as a replication client",
		  "3/400\tNext LSN expected",
		  "3/1200\tLSN of first log record we have after missed log "
		      "records",
		  "3/90\tMaximum permanent LSN",
		  "101\tNext page number expected",
		  "17\tPage number of first page we have after missed pages",
		  "102\tNumber of duplicate master conditions originally "
		      "detected at this site",
		  "2\tCurrent environment ID" },
		counter_lines_to_startup,
		{ "1\tCurrent master ID" },
		counter_lines_messages,
		{ "Startup complete" },
		counter_lines_elections,
		{ "No election in progress",
		  "2.000005\tDuration of last election (seconds)" },
		counter_lines_bulk,
		{ "1.250000\tDuration of maximum lease (seconds)" },
	});
	expect_lines(h.cap.messages, want);
}

// The whole print-all text of a master in an election whose winner is
// not known yet: every line, in order.
TEST(RepStat, WholeRecordOfAMasterInAnElection)
{
	Handle h;
	DB_REP_STAT st = empty_stat();
	fill_counters(&st);
	st.role = 2;
	st.next_lsn = { 5, 64 };
	st.env_id = 1;
	st.master_id = 1;
	st.election_phase = 1;
	st.election_winner = DB_EID_INVALID;
	st.election_winner_gen = 7;
	st.election_winner_lsn = { 5, 28 };
	st.election_sites = 3;
	st.election_votes_needed = 2;
	st.election_winner_priority = 100;
	st.election_winner_tiebreaker = 4000000000U;
	st.election_votes = 1;
	st.election_sec = 9;	// Not shown during an election.
	__rep_stat_print_record(h.env(), &st, DB_STAT_EVERYTHING);
	std::vector<std::string> want = joined({
		{ "Default replication region information:",
		  "Environment configured as a replication master",
		  "5/64\tNext LSN to be used",
		  "Not waiting for any missed log records",
		  "No maximum permanent LSN",
		  "101\tNext page number expected",
		  "Not waiting for any missed pages",
		  "102\tNumber of duplicate master conditions originally "
		      "detected at this site",
		  "1\tCurrent environment ID" },
		counter_lines_to_startup,
		{ "1\tCurrent master ID" },
		counter_lines_messages,
		{ "Startup incomplete" },
		counter_lines_elections,
		{ "1\tCurrent election phase",
		  std::to_string(DB_EID_INVALID) + "\tEnvironment ID of the "
		      "winner of the current or last election",
		  "7\tMaster generation number of the winner of the current "
		      "or last election",
		  "5/28\tMaximum LSN of the winner of the current or last "
		      "election",
		  "3\tNumber of sites responding to this site during the "
		      "current election",
		  "2\tNumber of votes required in the current or last election",
		  "100\tPriority of the winner of the current or last election",
		  "4000M\tTiebreaker value of the winner of the current or last "
		      "election (4000000000)",
		  "1\tNumber of votes received during the current election" },
		counter_lines_bulk,
	});
	expect_lines(h.cap.messages, want);
}

// The lines whose words depend on the record, one case each.
TEST(RepStat, LinesThatDependOnTheRecord)
{
	struct {
		const char *what;
		void (*fill)(DB_REP_STAT *);
		uint32_t flags;
		std::vector<std::string> lines;	// Each printed.
		std::vector<std::string> absent;
	} cases[] = {
		{ "client waiting for records and pages",
		  [](DB_REP_STAT *s) {
			s->role = 1;
			s->next_lsn = { 2, 300 };
			s->waiting_lsn = { 2, 900 };
			s->max_perm_lsn = { 2, 100 };
			s->waiting_pgno = 17;
			s->env_id = 3;
			s->master_id = 0;
			s->startup_complete = 1;
			s->msgs_sent = 12345678;
		  }, 0,
		  { "Environment configured as a replication client",
		    "2/300\tNext LSN expected",
		    "2/900\tLSN of first log record we have after missed log "
		    "records", "2/100\tMaximum permanent LSN",
		    "17\tPage number of first page we have after missed pages",
		    "3\tCurrent environment ID", "0\tCurrent master ID",
		    "Startup complete",
		    "12M\tNumber of messages sent (12345678)" },
		  { "Default replication region information:" } },
		{ "master in an election, with a lease and print-all",
		  [](DB_REP_STAT *s) {
			s->role = 2;
			s->next_lsn = { 4, 28 };
			s->election_phase = 2;
			s->election_winner = 1;
			s->election_winner_lsn = { 4, 12 };
			s->election_votes_needed = 2;
			s->max_lease_sec = 3;
			s->max_lease_usec = 4500;
		  }, DB_STAT_EVERYTHING,
		  { "Default replication region information:",
		    "Environment configured as a replication master",
		    "4/28\tNext LSN to be used", "2\tCurrent election phase",
		    "1\tEnvironment ID of the winner of the current or last "
		    "election",
		    "4/12\tMaximum LSN of the winner of the current or last "
		    "election",
		    "2\tNumber of votes required in the current or last "
		    "election",
		    "3.004500\tDuration of maximum lease (seconds)" },
		  { "No election in progress" } },
		{ "a finished election's duration",
		  [](DB_REP_STAT *s) {
			s->election_sec = 1;
			s->election_usec = 20;
		  }, 0,
		  { "No election in progress",
		    "1.000020\tDuration of last election (seconds)" },
		  { "Current election phase" } },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		Handle h;
		DB_REP_STAT st = empty_stat();
		c.fill(&st);
		__rep_stat_print_record(h.env(), &st, c.flags);
		for (const auto &l : c.lines)
			EXPECT_TRUE(h.cap.has_message(l)) << l;
		for (const auto &l : c.absent)
			EXPECT_FALSE(h.cap.message_contains(l)) << l;
	}
}

// One message header in words: the prefix, the type name after the
// translation of an old version, and the flag words in their order.
TEST(RepStat, MessageHeaderInWords)
{
	struct {
		const char *what;
		uint32_t version, type, ctl, send;
		const char *tail;	// The line after the prefix and home.
	} cases[] = {
		{ "no flags: only nogroup", 5, REP_LOG, 0, 0,
		  "rep_send_message: msgv = 5 logv 16 gen = 4 eid 2, type log, "
		  "LSN [1][28]  nogroup" },
		{ "every word in order", 5, REP_LOG,
		  REPCTL_FLUSH | REPCTL_LEASE | REPCTL_PERM | REPCTL_RESEND |
		  REPCTL_LOGEND,
		  DB_REP_ANYWHERE | DB_REP_NOBUFFER | DB_REP_REREQUEST,
		  "rep_send_message: msgv = 5 logv 16 gen = 4 eid 2, type log, "
		  "LSN [1][28]  any flush nogroup lease nobuf perm rereq resend "
		  "logend" },
		{ "group established", 5, REP_VOTE1, REPCTL_GROUP_ESTD, 0,
		  "rep_send_message: msgv = 5 logv 16 gen = 4 eid 2, "
		  "type vote1, LSN [1][28] " },
		{ "version 3 numbers", 3, 29, REPCTL_GROUP_ESTD, 0,
		  "rep_send_message: msgv = 3 logv 16 gen = 4 eid 2, "
		  "type vote2, LSN [1][28] " },
		{ "a version no peer speaks", 99, REP_LOG, REPCTL_GROUP_ESTD, 0,
		  "rep_send_message: msgv = 99 logv 16 gen = 4 eid 2, "
		  "type NOTYPE, LSN [1][28] " },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		Handle h;
		ASSERT_EQ(h.dbenv->set_verbose(h.dbenv, DB_VERB_REP_MSGS, 1), 0);
		__rep_control_args ctl = { c.version, 16, { 1, 28 }, c.type, 4,
		    0, 0, c.ctl };
		__rep_message_print(h.env(), 2, &ctl, "rep_send_message",
		    c.send);
		ASSERT_EQ(h.cap.messages.size(), 1u);
		const std::string &line = h.cap.messages[0];
		EXPECT_TRUE(std::regex_search(line,
		    std::regex("^\\[[0-9]+:[0-9]+\\]\\[[^\\]]+\\] REP_UNDEF:  ")))
		    << line;
		EXPECT_EQ(line.substr(line.find("rep_send_message")), c.tail);
	}
}

// Verbose output follows the categories: the message category or the
// whole of replication; the error prefix takes the role's place.
TEST(RepStat, VerboseCategories)
{
	struct {
		uint32_t verbose;
		bool printed;
	} cases[] = {
		{ 0, false }, { DB_VERB_REP_ELECT, false },
		{ DB_VERB_REP_MSGS, true }, { DB_VERB_REPLICATION, true },
	};
	__rep_control_args ctl = { 5, 16, { 1, 28 }, REP_ALIVE, 1, 0, 0, 0 };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.verbose);
		Handle h;
		if (c.verbose != 0) {
			ASSERT_EQ(h.dbenv->set_verbose(h.dbenv, c.verbose, 1), 0);
		}
		h.dbenv->set_errpfx(h.dbenv, "site-a");
		__rep_message_print(h.env(), 0, &ctl, "rep_process_message", 0);
		ASSERT_EQ(h.cap.messages.size(), c.printed ? 1u : 0u);
		if (c.printed) {
			EXPECT_NE(h.cap.messages[0].find("] site-a: "),
			    std::string::npos) << h.cap.messages[0];
		}
	}
}

} // namespace
